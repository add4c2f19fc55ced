#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <hidl/HidlBinderSupport.h>
#include <hidl/Status.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

namespace android {
namespace test {

// A remote binder whose every call gets a scripted answer: the script writes the reply and gives
// the transport's result (an error stands for a failed transaction). Without a script a call
// succeeds with an empty reply.
struct ScriptedBinder : public ::android::hardware::IBinder {
    using Script = std::function<status_t(::android::hardware::Parcel* reply)>;

    explicit ScriptedBinder(Script script = nullptr) : script(std::move(script)) {}

    status_t transact(uint32_t, const ::android::hardware::Parcel&,
                      ::android::hardware::Parcel* reply, uint32_t, TransactCallback) override {
        ++transactions;
        return script ? script(reply) : OK;
    }
    status_t linkToDeath(const sp<DeathRecipient>&, void*, uint32_t) override {
        return INVALID_OPERATION;
    }
    status_t unlinkToDeath(const wp<DeathRecipient>&, void*, uint32_t,
                           wp<DeathRecipient>*) override {
        return INVALID_OPERATION;
    }

    Script script;
    std::atomic<int> transactions{0};
};

// Answers that fail a proxy's call: a failed transaction, an error Status, and a good Status
// without the results that should follow it.
struct BadReply {
    std::string what;
    ScriptedBinder::Script script;
    bool resultsMissing;  // only a call that expects results fails
};

inline std::vector<BadReply> badReplies() {
    using ::android::hardware::Status;
    return {
        {"transaction failed", [](::android::hardware::Parcel*) { return status_t(DEAD_OBJECT); },
         false},
        {"error status",
         [](::android::hardware::Parcel* reply) {
             return ::android::hardware::writeToParcel(
                 Status::fromExceptionCode(Status::EX_SECURITY, "denied"), reply);
         },
         false},
        {"results missing",
         [](::android::hardware::Parcel* reply) {
             return ::android::hardware::writeToParcel(Status::ok(), reply);
         },
         true},
    };
}

}  // namespace test
}  // namespace android
