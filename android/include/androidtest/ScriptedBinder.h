#pragma once

#include <atomic>
#include <functional>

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

}  // namespace test
}  // namespace android
