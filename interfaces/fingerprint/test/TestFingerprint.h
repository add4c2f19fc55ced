// A fingerprint service that records every call it gets and answers with values the caller can
// check, and a client callback that records what it hears and on which thread.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/IFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/IFerroxBiometricsFingerprintClientCallback.h>

namespace fingerprinttest {

using ::android::OK;
using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::android::hidl::base::V1_0::IBase;
using ::vendor::ferrox::hardware::fingerprint::hwbinder::V2_1::IFerroxBiometricsFingerprint;
using ::vendor::ferrox::hardware::fingerprint::hwbinder::V2_1::
    IFerroxBiometricsFingerprintClientCallback;
using Callback = IFerroxBiometricsFingerprintClientCallback;
using Fp = IFerroxBiometricsFingerprint;

inline constexpr const char* kService =
    "vendor.ferrox.hardware.fingerprint.hwbinder@2.1::IFerroxBiometricsFingerprint";
inline constexpr const char* kCallback =
    "vendor.ferrox.hardware.fingerprint.hwbinder@2.1::IFerroxBiometricsFingerprintClientCallback";

inline pid_t threadId() {
    return static_cast<pid_t>(::syscall(SYS_gettid));
}

template <typename T>
std::string text(const hidl_vec<T>& v) {
    std::string out = "[";
    for (size_t i = 0; i < v.size(); ++i)
        out += (i ? "," : "") + std::to_string(v[i]);
    return out + "]";
}
inline std::string text(const hidl_string& s) {
    return "\"" + std::string(s.c_str(), s.size()) + "\"";
}
inline std::string text(int32_t v) {
    return std::to_string(v);
}
inline std::string text(int8_t v) {
    return std::to_string(v);
}
inline std::string text(const sp<Callback>& cb) {
    if (cb == nullptr)
        return "null";
    return cb->isRemote() ? "remote" : "local";
}

// An int32 result as text, or "failed".
inline std::string result(const Return<int32_t>& r) {
    return r.isOk() ? std::to_string(static_cast<int32_t>(r)) : "failed";
}

template <typename... A>
std::string call(const char* name, const A&... args) {
    std::string out = std::string(name) + "(";
    bool first = true;
    ((out += (first ? "" : ",") + text(args), first = false), ...);
    return out + ")";
}

// Every int32 method answers 1000 times its code; the result callbacks answer with values made
// from the arguments. `replies` says how often a result callback is called.
struct TestFingerprint : public IFerroxBiometricsFingerprint {
    enum class Replies { Once, Twice, Never };

    Return<int32_t> setNotify(const sp<Callback>& cb, int32_t flags) override {
        std::lock_guard<std::mutex> lock(mutex);
        record(call("setNotify", cb, flags));
        // Tells whether the callback is a proxy (10) and whether it differs from the one set
        // before (1).
        bool differs = callback != nullptr && cb != nullptr && callback.get() != cb.get();
        callback = cb;
        return 1000 + (cb != nullptr && cb->isRemote() ? 10 : 0) + (differs ? 1 : 0);
    }
    Return<int32_t> setMode(int32_t m) override { return answer(2, call("setMode", m)); }
    Return<int32_t> query() override { return answer(3, call("query")); }
    Return<int32_t> sendScreenState(int32_t s) override {
        return answer(4, call("sendScreenState", s));
    }
    Return<int32_t> regiest() override { return answer(5, call("regiest")); }
    Return<int32_t> cancelRegist() override { return answer(6, call("cancelRegist")); }
    Return<int32_t> registRollback() override { return answer(7, call("registRollback")); }
    Return<int32_t> resetRegist() override { return answer(8, call("resetRegist")); }
    Return<int32_t> unRegist(int32_t id) override { return answer(9, call("unRegist", id)); }
    Return<int32_t> saveRegist(int32_t id) override { return answer(10, call("saveRegist", id)); }
    // Reports to the client through both callback methods.
    Return<int32_t> recognize() override {
        sp<Callback> cb;
        {
            std::lock_guard<std::mutex> lock(mutex);
            cb = callback;
        }
        if (cb != nullptr) {
            cb->notifyCallback(11, 22, 33);
            cb->dataCallback(44, hidl_vec<int8_t>{1, -2, 3});
        }
        return answer(11, call("recognize"));
    }
    Return<int32_t> recognizeWithRestrict(const hidl_vec<int32_t>& ids, int32_t f) override {
        return answer(12, call("recognizeWithRestrict", ids, f));
    }
    Return<int32_t> cancelRecognize() override { return answer(13, call("cancelRecognize")); }
    Return<int32_t> setPauseRegisterState(int32_t s) override {
        return answer(14, call("setPauseRegisterState", s));
    }
    Return<int32_t> driverTest() override { return answer(15, call("driverTest")); }
    Return<int32_t> enableGsc(int32_t e) override { return answer(16, call("enableGsc", e)); }
    Return<int32_t> enableHbRetrieve() override { return answer(17, call("enableHbRetrieve")); }
    Return<int32_t> disableHbRetrieve() override { return answer(18, call("disableHbRetrieve")); }
    Return<int32_t> enableKeyMode(int32_t m, int32_t v) override {
        return answer(19, call("enableKeyMode", m, v));
    }
    Return<int32_t> delFpTemplates(const hidl_vec<int32_t>& ids) override {
        return answer(20, call("delFpTemplates", ids));
    }
    Return<void> getTemplateList(getTemplateList_cb cb) override {
        return reply(call("getTemplateList"), cb, hidl_vec<int8_t>{7, -8, 9});
    }
    Return<int32_t> getFpTemplateIdList(const hidl_vec<int32_t>& ids) override {
        return answer(22, call("getFpTemplateIdList", ids));
    }
    Return<void> getFpNameById(int8_t id, getFpNameById_cb cb) override {
        return reply(call("getFpNameById", id), cb, hidl_string("finger" + std::to_string(id)));
    }
    // The request reversed, then the command's low byte.
    Return<void> alipayTzInvokeCommand(int32_t c, const hidl_vec<int8_t>& req,
                                       alipayTzInvokeCommand_cb cb) override {
        std::vector<int8_t> out(req.begin(), req.end());
        std::reverse(out.begin(), out.end());
        out.push_back(static_cast<int8_t>(c));
        return reply(call("alipayTzInvokeCommand", c, req), cb, hidl_vec<int8_t>(out));
    }
    // The command's low byte, then the request; `sendCmdSize` bytes instead when set.
    Return<void> sendCmd(int32_t c, const hidl_vec<int8_t>& req, sendCmd_cb cb) override {
        std::vector<int8_t> out(sendCmdSize != 0 ? sendCmdSize : req.size() + 1, 1);
        if (sendCmdSize == 0) {
            out[0] = static_cast<int8_t>(c);
            std::copy(req.begin(), req.end(), out.begin() + 1);
        }
        return reply(call("sendCmd", c, req), cb, hidl_vec<int8_t>(out));
    }
    Return<void> getInfo(getInfo_cb cb) override {
        return reply(call("getInfo"), cb, hidl_string("sensor:ok"));
    }
    Return<int32_t> requestPermission(const hidl_string& t) override {
        return answer(27, call("requestPermission", t));
    }
    Return<int32_t> saveRegister(const hidl_string& n) override {
        return answer(28, call("saveRegister", n));
    }
    Return<int32_t> setPasswd(const hidl_string& o, const hidl_string& n) override {
        return answer(29, call("setPasswd", o, n));
    }
    Return<int32_t> checkPasswd(const hidl_string& p) override {
        return answer(30, call("checkPasswd", p));
    }
    Return<int32_t> modifyFpName(int32_t id, const hidl_string& n) override {
        return answer(31, call("modifyFpName", id, n));
    }
    Return<int32_t> recognizeFido(const hidl_vec<int8_t>& c, const hidl_vec<int8_t>& a) override {
        return answer(32, call("recognizeFido", c, a));
    }
    Return<void> debug(const ::android::hardware::hidl_handle&,
                       const hidl_vec<hidl_string>& options) override {
        std::lock_guard<std::mutex> lock(mutex);
        record("debug(" + std::to_string(options.size()) + ")");
        return Void();
    }
    Return<void> ping() override {
        std::lock_guard<std::mutex> lock(mutex);
        record("ping()");
        return Void();
    }

    std::string lastCall() {
        std::lock_guard<std::mutex> lock(mutex);
        return last;
    }
    sp<Callback> currentCallback() {
        std::lock_guard<std::mutex> lock(mutex);
        return callback;
    }

    std::atomic<int> calls{0};
    Replies replies = Replies::Once;
    size_t sendCmdSize = 0;

  private:
    void record(std::string c) {
        ++calls;
        last = std::move(c);
    }
    int32_t answer(int32_t code, std::string c) {
        std::lock_guard<std::mutex> lock(mutex);
        record(std::move(c));
        return 1000 * code;
    }
    template <typename Cb, typename R>
    Return<void> reply(std::string c, const Cb& cb, const R& result) {
        {
            std::lock_guard<std::mutex> lock(mutex);
            record(std::move(c));
        }
        if (replies != Replies::Never)
            cb(result);
        if (replies == Replies::Twice)
            cb(result);
        return Void();
    }

    std::mutex mutex;
    std::string last;
    sp<Callback> callback;
};

// Calls that arrive one at a time: each is noted and counted and, while the gate holds, waits
// for release(), so that later calls queue up behind it. Waits are bounded.
class Gate {
  public:
    explicit Gate(bool held = false) : mHold(held) {}

    // Runs note under the gate's lock, counts the call, then waits while the gate holds.
    template <typename Note>
    void pass(Note&& note) {
        std::unique_lock<std::mutex> lock(mMutex);
        note();
        ++mPassed;
        mChanged.notify_all();
        mChanged.wait_for(lock, std::chrono::seconds(20), [this] { return !mHold; });
    }
    bool waitFor(size_t n) {
        std::unique_lock<std::mutex> lock(mMutex);
        return mChanged.wait_for(lock, std::chrono::seconds(20), [&] { return mPassed >= n; });
    }
    void hold() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mMutex);
        mHold = false;
        mChanged.notify_all();
    }
    // Runs f under the gate's lock, which also guards what the notes write.
    template <typename F>
    auto locked(F&& f) {
        std::lock_guard<std::mutex> lock(mMutex);
        return f();
    }

  private:
    std::mutex mMutex;
    std::condition_variable mChanged;
    size_t mPassed = 0;
    bool mHold;
};

// Records each call with the thread it ran on.
struct TestCallback : public Callback {
    struct Heard {
        std::string what;
        pid_t tid;
    };

    Return<void> notifyCallback(int32_t m, int32_t a, int32_t b) override {
        hear(call("notifyCallback", m, a, b));
        return Void();
    }
    Return<void> dataCallback(int32_t m, const hidl_vec<int8_t>& data) override {
        hear(call("dataCallback", m, data));
        return Void();
    }

    bool waitFor(size_t n) { return gate.waitFor(n); }
    std::vector<Heard> all() {
        return gate.locked([this] { return heard; });
    }

    Gate gate;

  private:
    void hear(std::string what) {
        gate.pass([&] { heard.push_back({std::move(what), threadId()}); });
    }

    std::vector<Heard> heard;
};

}  // namespace fingerprinttest
