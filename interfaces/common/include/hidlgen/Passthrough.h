// What passthrough wrappers share: the oneway queue, traces that may end on another thread, and
// the wrapping of local interface objects.
#pragma once

#include <cstddef>
#include <functional>

#include <hidl/HidlTransportSupport.h>
#include <hidl/Status.h>
#include <hidl/TaskRunner.h>
#include <hidlgen/Trace.h>

namespace hidlgen {

inline constexpr size_t kOnewayQueueLimit = 3000;

using PassthroughTrace = ScopedTrace;

// A trace begun on the caller's thread and ended by the queued task on the worker thread.
class OnewayTrace {
  public:
    explicit OnewayTrace(const char* name, uint64_t tag = kTraceTag)
        : mActive(atrace_is_tag_enabled(tag) != 0) {
        if (mActive)
            atrace_begin_body(name);
    }
    void end() {
        if (mActive) {
            mActive = false;
            atrace_end_body();
        }
    }

  private:
    bool mActive;
};

inline ::android::hardware::Status cannotWrapStatus() {
    return ::android::hardware::Status::fromExceptionCode(
        ::android::hardware::Status::EX_TRANSACTION_FAILED, "Cannot wrap passthrough interface.");
}

inline ::android::hardware::Return<void> addOnewayTask(
    ::android::hardware::details::TaskRunner& queue, std::function<void(void)> task) {
    if (!queue.push(task)) {
        return ::android::hardware::Status::fromExceptionCode(
            ::android::hardware::Status::EX_TRANSACTION_FAILED,
            "Passthrough oneway function queue exceeds maximum size.");
    }
    return ::android::hardware::Status::ok();
}

// The older generation's form of the same refusal: the code alone.
inline ::android::hardware::Return<void> addOnewayTaskWithoutMessage(
    ::android::hardware::details::TaskRunner& queue, std::function<void(void)> task) {
    if (!queue.push(task)) {
        return ::android::hardware::Status::fromExceptionCode(
            ::android::hardware::Status::EX_TRANSACTION_FAILED);
    }
    return ::android::hardware::Status::ok();
}

// Null and remote references pass as they are; a local one gets a passthrough wrapper of its own.
// False when no wrapper can be made.
template <typename I>
bool wrapArgument(const ::android::sp<I>& in, ::android::sp<I>* out) {
    if (in == nullptr || in->isRemote()) {
        *out = in;
        return true;
    }
    ::android::sp<::android::hidl::base::V1_0::IBase> wrapped =
        ::android::hardware::details::wrapPassthrough(in);
    if (wrapped == nullptr)
        return false;
    ::android::hardware::Return<::android::sp<I>> cast = I::castFrom(wrapped, false);
    if (!cast.isOk())
        return false;
    *out = cast;
    return *out != nullptr;
}

}  // namespace hidlgen
