#include "hidltest/WireRecorder.h"

#include <cstdio>
#include <set>
#include <utility>

namespace hidltest {

using ::android::hardware::Parcel;

WireImage imageOf(const Parcel& parcel) {
    WireImage image;
    image.stream.assign(parcel.data(), parcel.data() + parcel.dataSize());
    for (size_t i = 0; i < parcel.objectCount(); ++i) {
        Parcel::ObjectInfo info = parcel.objectAt(i);
        WireObject o;
        o.kind = info.kind;
        o.position = info.position;
        o.isNull = info.isNull;
        o.hasParent = info.hasParent;
        o.parent = info.parent;
        o.parentOffset = info.parentOffset;
        if (info.kind == Parcel::ObjectKind::kBuffer && info.data != nullptr) {
            const auto* b = static_cast<const uint8_t*>(info.data);
            o.bytes.assign(b, b + info.size);
        }
        image.objects.push_back(std::move(o));
    }
    return image;
}

namespace {

std::string hex(const std::vector<uint8_t>& bytes, const std::set<size_t>& masked) {
    std::string out;
    char two[3];
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (masked.count(i)) {
            out += "..";
            continue;
        }
        std::snprintf(two, sizeof two, "%02x", bytes[i]);
        out += two;
    }
    return out;
}

}  // namespace

std::string wireText(const WireImage& image) {
    std::vector<std::set<size_t>> masks(image.objects.size());
    for (const auto& o : image.objects) {
        if (o.hasParent && o.parent < masks.size()) {
            for (size_t i = 0; i < 8; ++i)
                masks[o.parent].insert(o.parentOffset + i);
        }
    }
    std::string out = "stream " + hex(image.stream, {}) + "\n";
    for (size_t i = 0; i < image.objects.size(); ++i) {
        const WireObject& o = image.objects[i];
        switch (o.kind) {
            case Parcel::ObjectKind::kBuffer:
                out += "buffer " + std::to_string(i);
                break;
            case Parcel::ObjectKind::kNativeHandle:
                out += "handle " + std::to_string(i);
                break;
            case Parcel::ObjectKind::kBinder:
                out += "binder " + std::to_string(i);
                break;
        }
        out += " at " + std::to_string(o.position);
        if (o.hasParent)
            out += " in " + std::to_string(o.parent) + "@" + std::to_string(o.parentOffset);
        if (o.isNull)
            out += " null";
        if (o.kind == Parcel::ObjectKind::kBuffer)
            out += " size " + std::to_string(o.bytes.size()) + " " + hex(o.bytes, masks[i]);
        out += "\n";
    }
    return out;
}

RecordingBinder::RecordingBinder(::android::sp<::android::hardware::IBinder> target)
    : mTarget(std::move(target)) {}

::android::status_t RecordingBinder::transact(uint32_t code, const Parcel& data, Parcel* reply,
                                              uint32_t flags, TransactCallback callback) {
    Call call;
    call.code = code;
    call.flags = flags;
    call.request = imageOf(data);
    bool replied = false;
    call.result = mTarget->transact(code, data, reply, flags, [&](Parcel& r) {
        replied = true;
        call.reply = imageOf(r);
        if (callback)
            callback(r);
    });
    if (!replied && reply != nullptr)
        call.reply = imageOf(*reply);
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.push_back(std::move(call));
    return mCalls.back().result;
}

::android::status_t RecordingBinder::linkToDeath(const ::android::sp<DeathRecipient>& recipient,
                                                 void* cookie, uint32_t flags) {
    return mTarget->linkToDeath(recipient, cookie, flags);
}

::android::status_t RecordingBinder::unlinkToDeath(const ::android::wp<DeathRecipient>& recipient,
                                                   void* cookie, uint32_t flags,
                                                   ::android::wp<DeathRecipient>* outRecipient) {
    return mTarget->unlinkToDeath(recipient, cookie, flags, outRecipient);
}

std::vector<RecordingBinder::Call> RecordingBinder::calls() const {
    std::lock_guard<std::mutex> lock(mMutex);
    return mCalls;
}

void RecordingBinder::clear() {
    std::lock_guard<std::mutex> lock(mMutex);
    mCalls.clear();
}

}  // namespace hidltest
