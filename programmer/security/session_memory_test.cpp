// Every host session begins with a signed table that the device authenticates on the emulated
// chip. Whatever one authentication allocates, in the security code or in the models of the
// blocks it drives, must be released: the device serves session after session for as long as it
// runs. This executable counts the heap bytes in use, so it replaces the global allocation
// functions and has no other tests.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "programmer/security/boot_auth.h"
#include "programmer/security/testing/sec_chip.h"

namespace {

// Bytes handed out and not yet returned, counted from a header before each block.
size_t g_live_bytes = 0;
constexpr size_t kHeader = alignof(std::max_align_t);

void* counted_alloc(size_t n) {
    void* raw = std::malloc(n + kHeader);
    if (raw == nullptr) {
        throw std::bad_alloc();
    }
    *static_cast<size_t*>(raw) = n;
    g_live_bytes += n;
    return static_cast<char*>(raw) + kHeader;
}

void counted_free(void* p) {
    if (p == nullptr) {
        return;
    }
    void* raw = static_cast<char*>(p) - kHeader;
    g_live_bytes -= *static_cast<size_t*>(raw);
    std::free(raw);
}

}  // namespace

void* operator new(size_t n) {
    return counted_alloc(n);
}
void* operator new[](size_t n) {
    return counted_alloc(n);
}
void operator delete(void* p) noexcept {
    counted_free(p);
}
void operator delete[](void* p) noexcept {
    counted_free(p);
}
void operator delete(void* p, size_t) noexcept {
    counted_free(p);
}
void operator delete[](void* p, size_t) noexcept {
    counted_free(p);
}

namespace {

using sectest::authority;
using sectest::log_lines;
using sectest::read_file;
using sectest::sec_chip;

uint32_t authenticate(const std::vector<uint8_t>& table) {
    const uint8_t* code = nullptr;
    uint64_t code_len = 0;
    log_lines().clear();
    return boot_auth_hash_segment(table.data(), 0, static_cast<uint32_t>(table.size()), 0, &code,
                                  &code_len);
}

TEST(SessionMemory, AuthenticatingTableAfterTableHoldsNoMoreHeap) {
    sec_chip chip;
    chip.profile("auth_on");
    const std::vector<uint8_t> table = read_file(authority("table80.bin"));
    // The first ones settle what is made once and then reused (buffers, the capacity of the
    // models' bounded logs).
    for (int i = 0; i < 100; ++i) {
        ASSERT_EQ(authenticate(table), 1u);
    }
    const size_t settled = g_live_bytes;
    for (int i = 0; i < 500; ++i) {
        ASSERT_EQ(authenticate(table), 1u);
    }
    EXPECT_EQ(g_live_bytes, settled) << "bytes held after 500 more authentications";
}

}  // namespace
