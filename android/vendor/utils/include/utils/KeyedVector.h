// A map kept as a sorted array of key-value pairs, reached by key or by index. An index beyond
// the end is a fatal error, as in SortedVector.
#pragma once

#include <sys/types.h>

#include <utils/SortedVector.h>

namespace android {

template <typename KEY, typename VALUE>
struct key_value_pair_t {
    KEY key;
    VALUE value;
    key_value_pair_t() : key(), value() {}
    key_value_pair_t(const KEY& k) : key(k), value() {}
    key_value_pair_t(const KEY& k, const VALUE& v) : key(k), value(v) {}
    bool operator<(const key_value_pair_t& other) const { return key < other.key; }
};

template <typename KEY, typename VALUE>
class KeyedVector {
  public:
    size_t size() const { return mVector.size(); }
    bool isEmpty() const { return mVector.isEmpty(); }
    void clear() { mVector.clear(); }

    ssize_t indexOfKey(const KEY& key) const { return mVector.indexOf(Pair(key)); }
    const KEY& keyAt(size_t index) const { return mVector.itemAt(index).key; }
    const VALUE& valueAt(size_t index) const { return mVector.itemAt(index).value; }
    VALUE& editValueAt(size_t index) { return mVector.editItemAt(index).value; }
    const VALUE& valueFor(const KEY& key) const { return valueAt(indexOfKey(key)); }

    // Adds the pair, or replaces the value of an existing key; gives its index.
    ssize_t add(const KEY& key, const VALUE& value) { return mVector.add(Pair(key, value)); }
    ssize_t replaceValueFor(const KEY& key, const VALUE& value) { return add(key, value); }
    ssize_t removeItem(const KEY& key) { return mVector.remove(Pair(key)); }
    ssize_t removeItemsAt(size_t index) { return mVector.removeAt(index); }

  private:
    using Pair = key_value_pair_t<KEY, VALUE>;
    SortedVector<Pair> mVector;
};

}  // namespace android
