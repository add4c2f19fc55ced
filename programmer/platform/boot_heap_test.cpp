#include "programmer/platform/boot_heap.h"

#include <gtest/gtest.h>

namespace {

class BootHeap : public ::testing::Test {
  protected:
    void SetUp() override { boot_heap = boot_heap_state_defaults(); }
    alignas(64) uint8_t pool_[512] = {};
};

TEST_F(BootHeap, GranulesOf32BytesFromAnAlignedPool) {
    boot_heap_pool_init(0, pool_ + 5, 200);  // start rounds up to +32, size down to 160
    ASSERT_EQ(boot_heap_select(0), 0u);
    uint8_t* a = static_cast<uint8_t*>(boot_malloc(1));
    uint8_t* b = static_cast<uint8_t*>(boot_malloc(33));
    uint8_t* c = static_cast<uint8_t*>(boot_malloc(32));
    EXPECT_EQ(a, pool_ + 32);
    EXPECT_EQ(b, a + 32);
    EXPECT_EQ(c, b + 64);
    EXPECT_EQ(boot_malloc(33), nullptr);  // 32 bytes left
    EXPECT_NE(boot_malloc(32), nullptr);
    EXPECT_EQ(boot_malloc(1), nullptr);
    EXPECT_EQ(boot_malloc(0), nullptr);
    boot_free(a);
    EXPECT_EQ(boot_malloc(1), nullptr);  // freeing gives nothing back
    EXPECT_EQ(boot_heap.frees, 1u);
}

TEST_F(BootHeap, PoolOneTakesOverOnceSetUp) {
    EXPECT_EQ(boot_malloc(1), nullptr);  // nothing set up
    EXPECT_EQ(boot_heap_select(1), 1u);
    boot_heap_pool_init(0, pool_, 256);
    boot_heap_select(0);
    EXPECT_EQ(boot_malloc(1), pool_);
    boot_heap_pool_init(1, pool_ + 256, 256);
    EXPECT_EQ(boot_malloc(1), pool_ + 256);
    EXPECT_EQ(boot_malloc(0xffffffff), nullptr);  // no wrap in the size arithmetic
}

}  // namespace
