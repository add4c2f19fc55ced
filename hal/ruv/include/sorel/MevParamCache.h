// The cached parameter values of one audio device, filled by the memory service: for each
// parameter identifier, its values. The cache owns its records and their arrays.
#pragma once

#include <cstdint>

#include <utils/KeyedVector.h>
#include <utils/SortedVector.h>

namespace sorel {

typedef int32_t MevParameterId;

// Exported: the memory service fills it.
class __attribute__((visibility("default"))) MevParamCache {
  public:
    struct Cache {
        bool set = false;
        int32_t count = 0;
        int32_t* values = nullptr;  // at least count values
    };

    // A count and its owned values; grows its array only when more values come.
    class Values {
      public:
        Values() = default;
        ~Values();
        Values(const Values&) = delete;
        Values& operator=(const Values&) = delete;
        void set(const int32_t* values, int count);
        // Copies at most max values; gives how many.
        int get(int32_t* out, int max) const;
        int32_t count() const { return mCount; }

      private:
        int32_t mCount = 0;
        int32_t* mValues = nullptr;
    };

    MevParamCache() = default;
    ~MevParamCache();
    MevParamCache(const MevParamCache&) = delete;
    MevParamCache& operator=(const MevParamCache&) = delete;

    // Stores count values (a negative count stores none) under id.
    void set(MevParameterId id, const int32_t* values, int count);
    // The record of id, or null.
    Cache* get(MevParameterId id) const;
    // Copies at most *inOutCount values of id and stores how many: 0, or -2 when id is absent.
    int get(MevParameterId id, int32_t* out, int* inOutCount) const;
    // The first value of id: 0, or the default and -2 when id is absent or has no values.
    int get(MevParameterId id, int32_t* out, int defaultValue) const;

    // The records in identifier order; an index beyond the end is fatal.
    size_t size() const;
    MevParameterId idAt(size_t index) const;
    const Cache* cacheAt(size_t index) const;

  private:
    android::SortedVector<android::key_value_pair_t<MevParameterId, Cache*>> mCaches;
};

}  // namespace sorel
