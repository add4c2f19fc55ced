// An array kept sorted by operator<, with at most one item of each value. An index beyond the end
// is a fatal error, logged under the tag of the code that uses the vector.
#pragma once

#include <sys/types.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include <log/log.h>

namespace android {

template <typename TYPE>
class SortedVector {
  public:
    size_t size() const { return mItems.size(); }
    bool isEmpty() const { return mItems.empty(); }
    void clear() { mItems.clear(); }

    // The item's index, or -1 (NAME_NOT_FOUND) when absent.
    ssize_t indexOf(const TYPE& item) const {
        auto it = std::lower_bound(mItems.begin(), mItems.end(), item);
        if (it == mItems.end() || item < *it)
            return -1;
        return it - mItems.begin();
    }
    // Adds the item, or replaces the equal one; gives its index.
    ssize_t add(const TYPE& item) {
        auto it = std::lower_bound(mItems.begin(), mItems.end(), item);
        if (it != mItems.end() && !(item < *it))
            *it = item;
        else
            it = mItems.insert(it, item);
        return it - mItems.begin();
    }
    ssize_t remove(const TYPE& item) {
        ssize_t i = indexOf(item);
        if (i >= 0)
            mItems.erase(mItems.begin() + i);
        return i;
    }
    ssize_t removeAt(size_t index) {
        checkIndex(index);
        mItems.erase(mItems.begin() + static_cast<ptrdiff_t>(index));
        return static_cast<ssize_t>(index);
    }

    const TYPE& itemAt(size_t index) const {
        checkIndex(index);
        return mItems[index];
    }
    const TYPE& operator[](size_t index) const { return itemAt(index); }
    // The item may change, but not its place in the order.
    TYPE& editItemAt(size_t index) {
        checkIndex(index);
        return mItems[index];
    }

  private:
    void checkIndex(size_t index) const {
        LOG_ALWAYS_FATAL_IF(index >= mItems.size(), "%s: index=%u out of range (%u)",
                            __PRETTY_FUNCTION__, static_cast<unsigned>(index),
                            static_cast<unsigned>(mItems.size()));
    }

    std::vector<TYPE> mItems;
};

}  // namespace android
