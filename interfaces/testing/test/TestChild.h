// An IChild that echoes what it is given, and an IListener that records what it hears.
#pragma once

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <vendor/orv/testing/child/1.0/IChild.h>
#include <vendor/orv/testing/child/1.0/IListener.h>

namespace childtest {

using ::android::sp;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::testing::base::V1_0::Descriptor;
using ::vendor::orv::testing::base::V1_0::Flags;
using ::vendor::orv::testing::base::V1_0::Point;
using ::vendor::orv::testing::base::V1_0::Record;
using ::vendor::orv::testing::child::V1_0::IChild;
using ::vendor::orv::testing::child::V1_0::IListener;

// Provides the two ends of the interface under test: a service whose methods hand back their
// arguments, some of them transformed, and a listener that turns each event into text. The service
// keeps one listener, which fire and poke notify, so a caller can see a oneway call arrive by
// waiting on the listener's events. Events may come in on another thread, so both objects guard
// their state with a mutex, and a test reading events directly must lock it too.
struct TestListener : public IListener {
    Return<void> onEvent(const hidl_string& what, const Point& where) override {
        std::lock_guard<std::mutex> lock(mutex);
        events.push_back(std::string(what) + "@" + std::to_string(where.x) + "," +
                         std::to_string(where.y));
        changed.notify_all();
        return Void();
    }
    bool waitForEvents(size_t n) {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(10), [&] { return events.size() >= n; });
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
};

struct TestChild : public IChild {
    // Each interface method adds one on entry, so zero means a request was refused before it got
    // here. currentListener does not count.
    std::atomic<int> calls{0};

    Return<int32_t> add(int32_t a, int32_t b) override {
        ++calls;
        return a + b;
    }
    // Tells the listener, so that a oneway call can be observed from the caller's side.
    Return<void> poke(Flags flags) override {
        ++calls;
        sp<IListener> l = currentListener();
        if (l != nullptr)
            l->onEvent("poke", Point{static_cast<int32_t>(flags), 0});
        return Void();
    }
    Return<void> echoRecord(const Record& r, echoRecord_cb cb) override {
        ++calls;
        cb(r);
        return Void();
    }
    Return<void> echoPoints(const hidl_vec<Point>& points, echoPoints_cb cb) override {
        ++calls;
        // The count is sent beside the vector so the caller can check one against the other: two
        // points give 2, an empty vector 0.
        cb(points, static_cast<uint32_t>(points.size()));
        return Void();
    }
    Return<void> echoArray(const hidl_array<int16_t, 3>& values, echoArray_cb cb) override {
        ++calls;
        hidl_array<int16_t, 3> reversed;
        // Reversing shows that each element keeps its place on the way: -1, 300, 7 comes back as
        // 7, 300, -1.
        for (size_t i = 0; i < 3; ++i)
            reversed[i] = values[2 - i];
        cb(reversed);
        return Void();
    }
    Return<void> echoDescriptor(const Descriptor& d, echoDescriptor_cb cb) override {
        ++calls;
        cb(d);
        return Void();
    }
    // The contents of the file behind the handle's first descriptor.
    Return<void> readHandle(const hidl_handle& h, readHandle_cb cb) override {
        ++calls;
        std::string contents;
        // The null check must come first, because the arrow reads through the native handle.
        if (h.getNativeHandle() != nullptr && h->numFds > 0) {
            char buf[256];
            // Reading at offset 0 ignores the shared file position, which a caller that has just
            // written the file leaves at its end. At most 256 bytes are returned, and a failed
            // read gives an empty string.
            ssize_t n = ::pread(h->data[0], buf, sizeof buf, 0);
            if (n > 0)
                contents.assign(buf, size_t(n));
        }
        cb(contents);
        return Void();
    }
    // Null is stored as well, which removes the listener, and is answered with false.
    Return<bool> setListener(const sp<IListener>& l) override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        listener = l;
        return l != nullptr;
    }
    Return<sp<IListener>> getListener() override {
        ++calls;
        return currentListener();
    }
    Return<void> fire(const hidl_string& what, const Point& where) override {
        ++calls;
        sp<IListener> l = currentListener();
        if (l != nullptr)
            l->onEvent(what, where);
        return Void();
    }
    Return<Flags> flags(Flags f) override {
        ++calls;
        // Flips each bit of ALL, so READ (1) against ALL (7) gives 6.
        return static_cast<Flags>(static_cast<uint32_t>(f) ^ static_cast<uint32_t>(Flags::ALL));
    }

    Return<void> echoReading(const Reading& r, echoReading_cb cb) override {
        ++calls;
        cb(r);
        return Void();
    }

    Return<sp<::android::hidl::base::V1_0::IBase>> echoObject(
        const sp<::android::hidl::base::V1_0::IBase>& o) override {
        ++calls;
        return o;
    }

    Return<void> describeListener(describeListener_cb cb) override {
        ++calls;
        // Fetched once, so that the reference and the text agree even if another thread changes
        // the listener meanwhile.
        sp<IListener> l = currentListener();
        cb(l, l == nullptr ? "none" : "set");
        return Void();
    }

    Return<void> echoRows(const hidl_vec<hidl_vec<int32_t>>& rows, echoRows_cb cb) override {
        ++calls;
        cb(rows);
        return Void();
    }

    // Returns a strong reference taken under the lock. Callers notify the listener after the lock
    // is gone, so a listener that calls back into this object does not deadlock.
    sp<IListener> currentListener() {
        std::lock_guard<std::mutex> lock(mutex);
        return listener;
    }
    std::mutex mutex;
    sp<IListener> listener;
};

}  // namespace childtest
