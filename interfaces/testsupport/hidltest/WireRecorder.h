// Test support for the interface packages: a binder that records what each call puts on the wire,
// and the text of a parcel with its objects, for tests that check layouts byte by byte.
#pragma once

#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace hidltest {

// A parcel as it stands: the scalar stream and each object with its place.
struct WireObject {
    ::android::hardware::Parcel::ObjectKind kind;
    size_t position = 0;  // where it stands in the stream
    bool isNull = false;
    bool hasParent = false;
    size_t parent = 0;
    size_t parentOffset = 0;
    std::vector<uint8_t> bytes;  // buffers only
};
struct WireImage {
    std::vector<uint8_t> stream;
    std::vector<WireObject> objects;
};
WireImage imageOf(const ::android::hardware::Parcel& parcel);

// One line for the stream, one per object; the 8 bytes at which a child buffer is linked in its
// parent (the pointer the sender's process put there) read "........", so that the text is the
// same from processes of any word size.
std::string wireText(const WireImage& image);

// Forwards every call to target and keeps the request and the reply of each.
class RecordingBinder : public ::android::hardware::IBinder {
  public:
    struct Call {
        uint32_t code = 0;
        uint32_t flags = 0;
        WireImage request;
        WireImage reply;
        ::android::status_t result = ::android::OK;
    };
    explicit RecordingBinder(::android::sp<::android::hardware::IBinder> target);

    ::android::status_t transact(uint32_t code, const ::android::hardware::Parcel& data,
                                 ::android::hardware::Parcel* reply, uint32_t flags,
                                 TransactCallback callback) override;
    ::android::status_t linkToDeath(const ::android::sp<DeathRecipient>& recipient, void* cookie,
                                    uint32_t flags) override;
    ::android::status_t unlinkToDeath(const ::android::wp<DeathRecipient>& recipient, void* cookie,
                                      uint32_t flags,
                                      ::android::wp<DeathRecipient>* outRecipient) override;

    std::vector<Call> calls() const;
    void clear();

  private:
    ::android::sp<::android::hardware::IBinder> mTarget;
    mutable std::mutex mMutex;
    std::vector<Call> mCalls;
};

}  // namespace hidltest
