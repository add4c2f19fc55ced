// An IZelCameraDeviceCallback that keeps a line per call with everything it received, so that
// a test can tell that each argument crossed intact; and a plain parent callback beside it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include <android/hardware/camera/device/1.0/ICameraDeviceCallback.h>
#include <vendor/orv/hardware/camera/device/1.0/IZelCameraDeviceCallback.h>

namespace cameratest {

using ::android::sp;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::android::hardware::camera::device::V1_0::CameraFrameMetadata;
using ::android::hardware::camera::device::V1_0::DataCallbackMsg;
using ::android::hardware::camera::device::V1_0::HandleTimestampMessage;
using ::android::hardware::camera::device::V1_0::ICameraDeviceCallback;
using ::android::hardware::camera::device::V1_0::NotifyCallbackMsg;
using ::vendor::orv::hardware::camera::device::V1_0::CameraFace;
using ::vendor::orv::hardware::camera::device::V1_0::IZelCameraDeviceCallback;
using ::vendor::orv::hardware::camera::device::V1_0::ZelCameraFrameMetadata;

// A face whose every field differs: field k holds seed * 100 + k.
inline CameraFace faceFrom(int32_t seed) {
    CameraFace f;
    // Writes the face as a plain array, which relies on CameraFace being 24 consecutive int32_t
    // values without padding. A change to that struct has to be matched by the loop's count.
    int32_t* fields = reinterpret_cast<int32_t*>(&f);
    for (int k = 0; k < 24; ++k)
        fields[k] = seed * 100 + k;
    return f;
}

// One face per seed, in the order given: {1, 2, 3} gives three faces whose first fields are 100,
// 200 and 300. No seeds give an empty vector.
inline ZelCameraFrameMetadata facesFrom(std::vector<int32_t> seeds) {
    ZelCameraFrameMetadata m;
    std::vector<CameraFace> faces;
    for (int32_t s : seeds)
        faces.push_back(faceFrom(s));
    // The assignment copies the elements, so the result doesn't depend on the local vector, which
    // ends with this function.
    m.faces = faces;
    return m;
}

// Descriptors are counted but not printed, because a descriptor usually gets another number in the
// receiving process. The ints must cross unchanged and are written out.
inline std::string handleText(const hidl_handle& h) {
    const native_handle_t* nh = h.getNativeHandle();
    if (nh == nullptr)
        return "null";
    std::string s = "fds " + std::to_string(nh->numFds) + " ints";
    // The ints start after the descriptors, so with one descriptor the first int is data[1].
    for (int i = 0; i < nh->numInts; ++i)
        s += " " + std::to_string(nh->data[nh->numFds + i]);
    return s;
}

// Base is the interface to implement. As a template parameter it lets the same overrides serve
// both the platform callback and the vendor one that extends it. Each override turns its arguments
// into one line and hands it to note, which does the locking and gives the result.
template <typename Base>
struct Recorder : public Base {
    Return<void> notifyCallback(NotifyCallbackMsg msg, int32_t ext1, int32_t ext2) override {
        // Scoped enums have no std::to_string, so the message is cast and appears as its number:
        // ERROR is written as 1.
        return note("notifyCallback " + std::to_string(uint32_t(msg)) + " " + std::to_string(ext1) +
                    " " + std::to_string(ext2));
    }
    Return<void> registerMemory(const hidl_handle& descriptor, uint32_t size,
                                uint32_t count) override {
        // Only text made from the handle is kept, so nothing here refers to the caller's
        // descriptors once the call returns.
        return note("registerMemory " + handleText(descriptor) + " " + std::to_string(size) + " " +
                    std::to_string(count));
    }
    Return<void> unregisterMemory(uint32_t memoryId) override {
        return note("unregisterMemory " + std::to_string(memoryId));
    }
    Return<void> dataCallback(DataCallbackMsg msg, uint32_t memoryId, uint32_t index,
                              const CameraFrameMetadata& metadata) override {
        return note("dataCallback " + std::to_string(uint32_t(msg)) + " " +
                    std::to_string(memoryId) + " " + std::to_string(index) + " " +
                    toString(metadata));
    }
    Return<void> dataCallbackTimestamp(DataCallbackMsg msg, uint32_t memoryId, uint32_t index,
                                       int64_t timestamp) override {
        return note("dataCallbackTimestamp " + std::to_string(uint32_t(msg)) + " " +
                    std::to_string(memoryId) + " " + std::to_string(index) + " " +
                    std::to_string(timestamp));
    }
    Return<void> handleCallbackTimestamp(DataCallbackMsg msg, const hidl_handle& frame,
                                         uint32_t memoryId, uint32_t index,
                                         int64_t timestamp) override {
        return note("handleCallbackTimestamp " + std::to_string(uint32_t(msg)) + " " +
                    handleText(frame) + " " + std::to_string(memoryId) + " " +
                    std::to_string(index) + " " + std::to_string(timestamp));
    }
    Return<void> handleCallbackTimestampBatch(
        DataCallbackMsg msg, const hidl_vec<HandleTimestampMessage>& batch) override {
        std::string s = "handleCallbackTimestampBatch " + std::to_string(uint32_t(msg));
        // The whole batch makes a single line, with the entries appended in order; an empty batch
        // leaves just the name and the message number.
        for (const auto& m : batch)
            s += " " + toString(m);
        return note(s);
    }

    // Returns a copy made under the lock, so a test can compare it while calls still arrive on
    // other threads.
    std::vector<std::string> received() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
    // note reads this under the lock, but it is set without one, so set it before the object is
    // shared with a stub or registered.
    bool keepLines = true;  // a fuzz run builds every line but keeps none

  protected:
    // The common end of every callback. Calls may come on several binder threads at once, so the
    // list is extended under the lock. The result is OK whether or not the line was kept.
    Return<void> note(const std::string& line) {
        std::lock_guard<std::mutex> lock(mutex);
        if (keepLines)
            calls.push_back(line);
        return Void();
    }
    // Guards calls.
    std::mutex mutex;
    std::vector<std::string> calls;
};

// The platform's callback and nothing more.
using TestParentCallback = Recorder<ICameraDeviceCallback>;

// Adds just the vendor method; the inherited ones come from Recorder and write to the same list,
// so the order across both kinds is kept.
struct TestZelCallback : public Recorder<IZelCameraDeviceCallback> {
    Return<void> ZelDataCallback(DataCallbackMsg msg, uint32_t memoryId, uint32_t index,
                                 const ZelCameraFrameMetadata& metadata) override {
        // The face count is written apart from the full text, so a wrong size is easy to see in a
        // failed comparison. Empty metadata gives "faces 0 {.faces = [0]{}}".
        return note("ZelDataCallback " + std::to_string(uint32_t(msg)) + " " +
                    std::to_string(memoryId) + " " + std::to_string(index) + " faces " +
                    std::to_string(metadata.faces.size()) + " " + toString(metadata));
    }
};

}  // namespace cameratest
