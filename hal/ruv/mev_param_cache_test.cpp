// The per-device parameter cache that the memory service fills.
#include <gtest/gtest.h>
#include <sorel/MevParamCache.h>

#include <vector>

namespace {

using sorel::MevParamCache;

std::vector<int32_t> valuesOf(const MevParamCache& cache, sorel::MevParameterId id) {
    const MevParamCache::Cache* c = cache.get(id);
    if (c == nullptr)
        return {};
    return std::vector<int32_t>(c->values, c->values + c->count);
}

TEST(MevParamCache, KeepsEachIdentifierOnceInOrder) {
    MevParamCache cache;
    const int32_t a[] = {1, 2, 3};
    const int32_t b[] = {7};
    cache.set(30, a, 3);
    cache.set(10, b, 1);
    cache.set(20, a, 2);
    cache.set(10, a, 3);  // replaces in place
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.idAt(0), 10);
    EXPECT_EQ(cache.idAt(1), 20);
    EXPECT_EQ(cache.idAt(2), 30);
    EXPECT_EQ(valuesOf(cache, 10), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_EQ(valuesOf(cache, 20), (std::vector<int32_t>{1, 2}));
    EXPECT_TRUE(cache.get(10)->set);
    EXPECT_EQ(cache.get(11), nullptr);
}

TEST(MevParamCache, FewerValuesKeepTheArrayAndMoreReplaceIt) {
    MevParamCache cache;
    const int32_t three[] = {1, 2, 3};
    const int32_t two[] = {8, 9};
    const int32_t four[] = {4, 5, 6, 7};
    cache.set(5, three, 3);
    const int32_t* array = cache.get(5)->values;
    cache.set(5, two, 2);
    EXPECT_EQ(cache.get(5)->values, array);
    EXPECT_EQ(valuesOf(cache, 5), (std::vector<int32_t>{8, 9}));
    cache.set(5, four, 4);  // the old array is freed (the sanitizer build sees a leak otherwise)
    EXPECT_EQ(valuesOf(cache, 5), (std::vector<int32_t>{4, 5, 6, 7}));
    cache.set(5, four, -3);
    EXPECT_EQ(cache.get(5)->count, 0);
}

TEST(MevParamCache, GetCopiesAtMostWhatTheCallerHolds) {
    MevParamCache cache;
    const int32_t four[] = {4, 5, 6, 7};
    cache.set(1, four, 4);
    cache.set(2, nullptr, 0);
    struct Case {
        sorel::MevParameterId id;
        int count;
        int result;
        int countAfter;
        std::vector<int32_t> copied;
    } cases[] = {
        {1, 10, 0, 4, {4, 5, 6, 7}}, {1, 2, 0, 2, {4, 5}}, {1, 0, 0, 0, {}},
        {1, -1, 0, 0, {}},           {2, 3, 0, 0, {}},     {3, 3, -2, 3, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "id " << c.id << " count " << c.count);
        int32_t out[10] = {};
        int count = c.count;
        EXPECT_EQ(cache.get(c.id, out, &count), c.result);
        EXPECT_EQ(count, c.countAfter);
        EXPECT_EQ(std::vector<int32_t>(out, out + c.copied.size()), c.copied);
    }
}

TEST(MevParamCache, GetWithADefaultGivesTheFirstValue) {
    MevParamCache cache;
    const int32_t v[] = {-9, 4};
    cache.set(1, v, 2);
    cache.set(2, v, 0);
    int32_t out = 0;
    EXPECT_EQ(cache.get(1, &out, 42), 0);
    EXPECT_EQ(out, -9);
    EXPECT_EQ(cache.get(2, &out, 42), -2);  // present without values
    EXPECT_EQ(out, 42);
    EXPECT_EQ(cache.get(3, &out, 43), -2);
    EXPECT_EQ(out, 43);
}

TEST(MevParamCacheValues, GrowsAsTheCacheDoes) {
    MevParamCache::Values values;
    const int32_t v[] = {1, 2, 3};
    values.set(v, 3);
    values.set(v + 1, 2);
    EXPECT_EQ(values.count(), 2);
    int32_t out[4] = {};
    EXPECT_EQ(values.get(out, 4), 2);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[1], 3);
    EXPECT_EQ(values.get(out, 1), 1);
    EXPECT_EQ(values.get(out, -5), 0);
    values.set(v, -1);
    EXPECT_EQ(values.count(), 0);
}

TEST(MevParamCacheDeathTest, AnIndexBeyondTheEndIsFatal) {
    MevParamCache cache;
    const int32_t v[] = {1};
    cache.set(1, v, 1);
    EXPECT_DEATH(cache.idAt(1), "TynMevParamCache.*index=1 out of range \\(1\\)");
}

}  // namespace
