/*
 * Defines the debug record, fixes its byte layout at compile time and derives the build's
 * architecture value from the pointer size.
 */
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace android {
namespace hidl {
namespace base {
namespace V1_0 {

struct DebugInfo {
    enum class Architecture : int32_t {
        UNKNOWN = 0,
        IS_64BIT = 1,
        IS_32BIT = 2,
    };

    int32_t pid;
    uint64_t ptr;
    Architecture arch;
};

static_assert(offsetof(DebugInfo, pid) == 0);
// pid ends at byte 4 and padding fills the gap; a target aligning uint64_t to 4 would fail here.
static_assert(offsetof(DebugInfo, ptr) == 8);
static_assert(offsetof(DebugInfo, arch) == 16);
static_assert(sizeof(DebugInfo) == 24 && alignof(DebugInfo) == 8);

// The architecture of this build.
constexpr DebugInfo::Architecture kBuildArchitecture =
    sizeof(void*) == 8 ? DebugInfo::Architecture::IS_64BIT : DebugInfo::Architecture::IS_32BIT;

}  // namespace V1_0
}  // namespace base
}  // namespace hidl
}  // namespace android
