#define LOG_TAG "TynMevParamCache"

#include <sorel/MevParamCache.h>

#include <algorithm>
#include <cstring>

namespace sorel {

namespace {

constexpr int kAbsent = -2;

// Copies count values into *array, growing it when it holds fewer than *held.
void store(int32_t** array, int32_t* held, const int32_t* values, int count) {
    count = std::max(count, 0);
    if (count > *held) {
        delete[] * array;
        *array = new int32_t[count];
    }
    if (count > 0)
        memcpy(*array, values, sizeof(int32_t) * static_cast<size_t>(count));
    *held = count;
}

}  // namespace

MevParamCache::Values::~Values() {
    delete[] mValues;
}

void MevParamCache::Values::set(const int32_t* values, int count) {
    store(&mValues, &mCount, values, count);
}

int MevParamCache::Values::get(int32_t* out, int max) const {
    int n = std::clamp(max, 0, static_cast<int>(mCount));
    if (n > 0)
        memcpy(out, mValues, sizeof(int32_t) * static_cast<size_t>(n));
    return n;
}

MevParamCache::~MevParamCache() {
    for (size_t i = 0; i < mCaches.size(); ++i) {
        Cache* c = mCaches.itemAt(i).value;
        if (c != nullptr)
            delete[] c->values;
        delete c;
    }
}

void MevParamCache::set(MevParameterId id, const int32_t* values, int count) {
    ssize_t index = mCaches.indexOf(android::key_value_pair_t<MevParameterId, Cache*>(id));
    Cache* c = index >= 0 ? mCaches.itemAt(static_cast<size_t>(index)).value : nullptr;
    if (c == nullptr) {
        c = new Cache;
        // Replaces an entry without a record in place.
        mCaches.add(android::key_value_pair_t<MevParameterId, Cache*>(id, c));
    }
    store(&c->values, &c->count, values, count);
    c->set = true;
}

MevParamCache::Cache* MevParamCache::get(MevParameterId id) const {
    ssize_t index = mCaches.indexOf(android::key_value_pair_t<MevParameterId, Cache*>(id));
    return index >= 0 ? mCaches.itemAt(static_cast<size_t>(index)).value : nullptr;
}

int MevParamCache::get(MevParameterId id, int32_t* out, int* inOutCount) const {
    const Cache* c = get(id);
    if (c == nullptr)
        return kAbsent;
    int n = std::clamp(*inOutCount, 0, static_cast<int>(c->count));
    if (n > 0)
        memcpy(out, c->values, sizeof(int32_t) * static_cast<size_t>(n));
    *inOutCount = n;
    return 0;
}

int MevParamCache::get(MevParameterId id, int32_t* out, int defaultValue) const {
    const Cache* c = get(id);
    if (c == nullptr || c->count < 1) {
        *out = defaultValue;
        return kAbsent;
    }
    *out = c->values[0];
    return 0;
}

size_t MevParamCache::size() const {
    return mCaches.size();
}

MevParameterId MevParamCache::idAt(size_t index) const {
    return mCaches.itemAt(index).key;
}

const MevParamCache::Cache* MevParamCache::cacheAt(size_t index) const {
    return mCaches.itemAt(index).value;
}

}  // namespace sorel
