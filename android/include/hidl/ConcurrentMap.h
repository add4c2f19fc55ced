#pragma once

#include <map>
#include <mutex>

namespace android {
namespace hardware {

// A map whose every operation takes its lock; lock() and the *Locked calls serve compound
// operations.
template <typename K, typename V>
class ConcurrentMap {
    using size_type = typename std::map<K, V>::size_type;
    using iterator = typename std::map<K, V>::iterator;

  public:
    void set(K&& k, V&& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        mMap[std::forward<K>(k)] = std::forward<V>(v);
    }
    void set(const K& k, const V& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        mMap[k] = v;
    }
    // A copy of the value, or a default-made one.
    V get(const K& k) const {
        std::unique_lock<std::mutex> _lock(mMutex);
        auto it = mMap.find(k);
        return it == mMap.end() ? V{} : it->second;
    }
    bool contains(const K& k) const {
        std::unique_lock<std::mutex> _lock(mMutex);
        return mMap.find(k) != mMap.end();
    }
    size_type erase(const K& k) {
        std::unique_lock<std::mutex> _lock(mMutex);
        return mMap.erase(k);
    }
    // Removes the entry only while it holds v.
    size_type eraseIfEqual(const K& k, const V& v) {
        std::unique_lock<std::mutex> _lock(mMutex);
        auto it = mMap.find(k);
        if (it == mMap.end() || !(it->second == v))
            return 0;
        mMap.erase(it);
        return 1;
    }
    size_type size() const {
        std::unique_lock<std::mutex> _lock(mMutex);
        return mMap.size();
    }

    std::unique_lock<std::mutex> lock() { return std::unique_lock<std::mutex>(mMutex); }
    void setLocked(const K& k, const V& v) { mMap[k] = v; }
    const V& getLocked(const K& k, const V& def) const {
        auto it = mMap.find(k);
        return it == mMap.end() ? def : it->second;
    }
    iterator findLocked(const K& k) { return mMap.find(k); }
    iterator endLocked() { return mMap.end(); }

  private:
    mutable std::mutex mMutex;
    std::map<K, V> mMap;
};

}  // namespace hardware
}  // namespace android
