// Assertions on recorded wire objects.
#pragma once

#include <gtest/gtest.h>

#include "hidltest/WireRecorder.h"

namespace hidltest {

// A buffer of `size` bytes linked into buffer `parent` at `offset`.
inline ::testing::AssertionResult isChild(const WireObject& o, size_t parent, size_t offset,
                                          size_t size) {
    if (o.kind != ::android::hardware::Parcel::ObjectKind::kBuffer)
        return ::testing::AssertionFailure() << "not a buffer";
    if (!o.hasParent || o.parent != parent || o.parentOffset != offset)
        return ::testing::AssertionFailure()
               << "linked " << (o.hasParent ? "" : "to nothing, ") << "in " << o.parent << "@"
               << o.parentOffset << ", not in " << parent << "@" << offset;
    if (o.bytes.size() != size)
        return ::testing::AssertionFailure() << o.bytes.size() << " bytes, not " << size;
    return ::testing::AssertionSuccess();
}

// A buffer of `size` bytes of its own, linked to no other.
inline ::testing::AssertionResult isTopBuffer(const WireObject& o, size_t size) {
    if (o.kind != ::android::hardware::Parcel::ObjectKind::kBuffer || o.hasParent)
        return ::testing::AssertionFailure() << "not a buffer of its own";
    if (o.bytes.size() != size)
        return ::testing::AssertionFailure() << o.bytes.size() << " bytes, not " << size;
    return ::testing::AssertionSuccess();
}

}  // namespace hidltest
