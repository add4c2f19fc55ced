// The fingerprint service and client-callback interfaces in one process: every method on the
// wire, setNotify's ways of sending and receiving a callback, the checks of each request, the
// passthrough wrappers, and what never reaches a log or a trace.
#include <androidtest/ChildProcess.h>
#include <androidtest/LogRecorder.h>
#include <androidtest/ScriptedBinder.h>
#include <androidtest/TraceRecorder.h>
#include <gtest/gtest.h>
#include <hidl/HidlTransportSupport.h>
#include <hwbinder/ProcessState.h>
#include <sys/wait.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BnHwFerroxBiometricsFingerprintClientCallback.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BpHwFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BpHwFerroxBiometricsFingerprintClientCallback.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BsFerroxBiometricsFingerprint.h>
#include <vendor/ferrox/hardware/fingerprint/hwbinder/2.1/BsFerroxBiometricsFingerprintClientCallback.h>
#include <vendor/orv/testing/child/1.0/BnHwChild.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#ifdef HIDLTEST_OPENSSL
#include <openssl/sha.h>
#endif

#include "../testing/test/TestChild.h"
#include "test/TestFingerprint.h"
#include "test/Wire.h"

namespace fingerprinttest {
namespace {

using namespace ::vendor::ferrox::hardware::fingerprint::hwbinder::V2_1;

constexpr uint64_t kOlderTag = uint64_t(1) << 13;

// Checks that a request carries the code, the flags, the token and then the arguments in the
// form that `args` writes by hand.
InspectingBinder::Inspect expectRequest(uint32_t code, uint32_t flags, const char* token,
                                        std::function<void(Parcel&)> args) {
    return [=](uint32_t sentCode, const Parcel& data, uint32_t sentFlags) {
        EXPECT_EQ(sentCode, code);
        EXPECT_EQ(sentFlags, flags) << code;
        Parcel want;
        want.writeInterfaceToken(token);
        args(want);
        std::string why;
        EXPECT_TRUE(sameWire(data, want, &why)) << code << ": " << why;
    };
}

// One method: its request written by hand, the same call through the proxy, what the
// implementation receives, and what the caller gets back.
struct WireCase {
    uint32_t code;
    std::function<void(Parcel&)> args;
    std::function<std::string(Fp&)> call;
    std::string arrived;
    std::string answer;
};

std::vector<WireCase> serviceCases() {
    const hidl_vec<int32_t> ids{3, -4, 5};
    const hidl_vec<int32_t> none;
    const hidl_vec<int8_t> bytes{1, -2, 127, -128};
    const hidl_vec<int8_t> more{9, 8};
    const hidl_string name("thumb");
    const hidl_string empty("");
    const hidl_string old("old-pass"), fresh("new-pass");
    auto i32 = [](int32_t v) { return [v](Parcel& p) { p.writeInt32(v); }; };
    auto nothing = [](Parcel&) {};
    auto vecResult = [](std::string* out) {
        return [out](const hidl_vec<int8_t>& v) { *out = text(v); };
    };
    auto strResult = [](std::string* out) {
        return [out](const hidl_string& s) { *out = text(s); };
    };
    // A call with a result callback gives the callback's result, or "failed".
    auto viaCb = [](auto invoke) {
        return [invoke](Fp& fp) {
            std::string out = "not called";
            Return<void> r = invoke(fp, &out);
            return r.isOk() ? out : "failed";
        };
    };
    return {
        {1,
         [](Parcel& p) {
             p.writeStrongBinder(nullptr);
             p.writeInt32(7);
         },
         [](Fp& fp) { return result(fp.setNotify(nullptr, 7)); }, "setNotify(null,7)", "1000"},
        {2, i32(-5), [](Fp& fp) { return result(fp.setMode(-5)); }, "setMode(-5)", "2000"},
        {3, nothing, [](Fp& fp) { return result(fp.query()); }, "query()", "3000"},
        {4, i32(1), [](Fp& fp) { return result(fp.sendScreenState(1)); }, "sendScreenState(1)",
         "4000"},
        {5, nothing, [](Fp& fp) { return result(fp.regiest()); }, "regiest()", "5000"},
        {6, nothing, [](Fp& fp) { return result(fp.cancelRegist()); }, "cancelRegist()", "6000"},
        {7, nothing, [](Fp& fp) { return result(fp.registRollback()); }, "registRollback()",
         "7000"},
        {8, nothing, [](Fp& fp) { return result(fp.resetRegist()); }, "resetRegist()", "8000"},
        {9, i32(42), [](Fp& fp) { return result(fp.unRegist(42)); }, "unRegist(42)", "9000"},
        {10, i32(43), [](Fp& fp) { return result(fp.saveRegist(43)); }, "saveRegist(43)", "10000"},
        {11, nothing, [](Fp& fp) { return result(fp.recognize()); }, "recognize()", "11000"},
        {12,
         [ids](Parcel& p) {
             putVec(p, ids);
             p.writeInt32(-1);
         },
         [ids](Fp& fp) { return result(fp.recognizeWithRestrict(ids, -1)); },
         "recognizeWithRestrict([3,-4,5],-1)", "12000"},
        {13, nothing, [](Fp& fp) { return result(fp.cancelRecognize()); }, "cancelRecognize()",
         "13000"},
        {14, i32(2), [](Fp& fp) { return result(fp.setPauseRegisterState(2)); },
         "setPauseRegisterState(2)", "14000"},
        {15, nothing, [](Fp& fp) { return result(fp.driverTest()); }, "driverTest()", "15000"},
        {16, i32(0), [](Fp& fp) { return result(fp.enableGsc(0)); }, "enableGsc(0)", "16000"},
        {17, nothing, [](Fp& fp) { return result(fp.enableHbRetrieve()); }, "enableHbRetrieve()",
         "17000"},
        {18, nothing, [](Fp& fp) { return result(fp.disableHbRetrieve()); }, "disableHbRetrieve()",
         "18000"},
        {19,
         [](Parcel& p) {
             p.writeInt32(6);
             p.writeInt32(-7);
         },
         [](Fp& fp) { return result(fp.enableKeyMode(6, -7)); }, "enableKeyMode(6,-7)", "19000"},
        {20, [none](Parcel& p) { putVec(p, none); },
         [none](Fp& fp) { return result(fp.delFpTemplates(none)); }, "delFpTemplates([])", "20000"},
        {21, nothing,
         viaCb([=](Fp& fp, std::string* out) { return fp.getTemplateList(vecResult(out)); }),
         "getTemplateList()", "[7,-8,9]"},
        {22, [ids](Parcel& p) { putVec(p, ids); },
         [ids](Fp& fp) { return result(fp.getFpTemplateIdList(ids)); },
         "getFpTemplateIdList([3,-4,5])", "22000"},
        {23, [](Parcel& p) { p.writeInt8(-1); },
         viaCb([=](Fp& fp, std::string* out) { return fp.getFpNameById(-1, strResult(out)); }),
         "getFpNameById(-1)", "\"finger-1\""},
        {24,
         [bytes](Parcel& p) {
             p.writeInt32(300);
             putVec(p, bytes);
         },
         viaCb([=](Fp& fp, std::string* out) {
             return fp.alipayTzInvokeCommand(300, bytes, vecResult(out));
         }),
         "alipayTzInvokeCommand(300,[1,-2,127,-128])", "[-128,127,-2,1,44]"},
        {25,
         [more](Parcel& p) {
             p.writeInt32(-3);
             putVec(p, more);
         },
         viaCb([=](Fp& fp, std::string* out) { return fp.sendCmd(-3, more, vecResult(out)); }),
         "sendCmd(-3,[9,8])", "[-3,9,8]"},
        {26, nothing, viaCb([=](Fp& fp, std::string* out) { return fp.getInfo(strResult(out)); }),
         "getInfo()", "\"sensor:ok\""},
        {27, [name](Parcel& p) { putString(p, name); },
         [name](Fp& fp) { return result(fp.requestPermission(name)); },
         "requestPermission(\"thumb\")", "27000"},
        {28, [empty](Parcel& p) { putString(p, empty); },
         [empty](Fp& fp) { return result(fp.saveRegister(empty)); }, "saveRegister(\"\")", "28000"},
        {29,
         [old, fresh](Parcel& p) {
             putString(p, old);
             putString(p, fresh);
         },
         [old, fresh](Fp& fp) { return result(fp.setPasswd(old, fresh)); },
         "setPasswd(\"old-pass\",\"new-pass\")", "29000"},
        {30, [old](Parcel& p) { putString(p, old); },
         [old](Fp& fp) { return result(fp.checkPasswd(old)); }, "checkPasswd(\"old-pass\")",
         "30000"},
        {31,
         [name](Parcel& p) {
             p.writeInt32(8);
             putString(p, name);
         },
         [name](Fp& fp) { return result(fp.modifyFpName(8, name)); }, "modifyFpName(8,\"thumb\")",
         "31000"},
        {32,
         [bytes, more](Parcel& p) {
             putVec(p, bytes);
             putVec(p, more);
         },
         [bytes, more](Fp& fp) { return result(fp.recognizeFido(bytes, more)); },
         "recognizeFido([1,-2,127,-128],[9,8])", "32000"},
    };
}

// The proxy sends each method's request in the hand-written form, with its code and flags 0; the
// stub reads it in that form and the result comes back.
TEST(FingerprintWire, EveryServiceMethodByCodeArgumentsAndResult) {
    sp<TestFingerprint> impl = new TestFingerprint;
    const auto cases = serviceCases();
    ASSERT_EQ(cases.size(), 32u);
    for (const auto& c : cases) {
        sp<InspectingBinder> binder = new InspectingBinder(
            new BnHwFerroxBiometricsFingerprint(impl), expectRequest(c.code, 0, kService, c.args));
        sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(binder);
        EXPECT_EQ(c.call(*proxy), c.answer) << c.code;
        EXPECT_EQ(impl->lastCall(), c.arrived) << c.code;
        EXPECT_EQ(binder->transactions, 1) << c.code;
    }
    EXPECT_EQ(impl->calls, 32);
}

TEST(FingerprintWire, BothCallbackMethodsAreOneway) {
    sp<TestCallback> impl = new TestCallback;
    const hidl_vec<int8_t> data{-1, 0, 1};
    const hidl_vec<int8_t> empty;
    struct Case {
        uint32_t code;
        std::function<void(Parcel&)> args;
        std::function<Return<void>(Callback&)> call;
        std::string arrived;
    };
    const Case cases[] = {
        {1,
         [](Parcel& p) {
             p.writeInt32(1);
             p.writeInt32(-2);
             p.writeInt32(3);
         },
         [](Callback& cb) { return cb.notifyCallback(1, -2, 3); }, "notifyCallback(1,-2,3)"},
        {2,
         [data](Parcel& p) {
             p.writeInt32(4);
             putVec(p, data);
         },
         [data](Callback& cb) { return cb.dataCallback(4, data); }, "dataCallback(4,[-1,0,1])"},
        {2,
         [empty](Parcel& p) {
             p.writeInt32(5);
             putVec(p, empty);
         },
         [empty](Callback& cb) { return cb.dataCallback(5, empty); }, "dataCallback(5,[])"},
    };
    size_t n = 0;
    for (const auto& c : cases) {
        sp<InspectingBinder> binder =
            new InspectingBinder(new BnHwFerroxBiometricsFingerprintClientCallback(impl),
                                 expectRequest(c.code, IBinder::FLAG_ONEWAY, kCallback, c.args));
        sp<Callback> proxy = new BpHwFerroxBiometricsFingerprintClientCallback(binder);
        EXPECT_TRUE(c.call(*proxy).isOk());
        ASSERT_TRUE(impl->waitFor(++n));
        EXPECT_EQ(impl->all().back().what, c.arrived);
    }
}

// The base methods through the proxy and the stub, with the library's own bodies on both sides.
TEST(FingerprintBase, ChainsDescriptorDebugInfoAndPing) {
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<IBase> service =
        new BpHwFerroxBiometricsFingerprint(new BnHwFerroxBiometricsFingerprint(impl));
    sp<IBase> callback = new BpHwFerroxBiometricsFingerprintClientCallback(
        new BnHwFerroxBiometricsFingerprintClientCallback(new TestCallback));
    for (auto [descriptor, proxy] :
         {std::pair{kService, service}, std::pair{kCallback, callback}}) {
        std::vector<std::string> chain;
        ASSERT_TRUE(proxy
                        ->interfaceChain([&](const hidl_vec<hidl_string>& c) {
                            for (const auto& d : c)
                                chain.push_back(d);
                        })
                        .isOk());
        EXPECT_EQ(chain, (std::vector<std::string>{descriptor, "android.hidl.base@1.0::IBase"}));
        std::string own;
        ASSERT_TRUE(proxy->interfaceDescriptor([&](const hidl_string& d) { own = d; }).isOk());
        EXPECT_EQ(own, descriptor);
        bool baseLast = false;
        ASSERT_TRUE(proxy
                        ->getHashChain([&](const auto& h) {
                            baseLast = h.size() == 2 && h[0] != h[1] &&
                                       h[1] == ::android::hardware::hidl_array<uint8_t, 32>(
                                                   ::android::hidl::base::V1_0::kIBaseHash);
                        })
                        .isOk());
        EXPECT_TRUE(baseLast) << descriptor;
        ::android::hidl::base::V1_0::DebugInfo info{};
        ASSERT_TRUE(proxy->getDebugInfo([&](const auto& i) { info = i; }).isOk());
        EXPECT_EQ(info.pid, -1);  // not a debuggable build
        EXPECT_EQ(info.ptr, 0u);
        EXPECT_EQ(info.arch, ::android::hidl::base::V1_0::DebugInfo::Architecture::IS_64BIT);
        EXPECT_TRUE(proxy->setHALInstrumentation().isOk());
        EXPECT_TRUE(proxy->notifySyspropsChanged().isOk());
    }
    // ping is the stub's own; debug reaches the implementation with its options.
    EXPECT_TRUE(service->ping().isOk());
    EXPECT_EQ(impl->calls, 0);
    EXPECT_TRUE(service->debug(nullptr, hidl_vec<hidl_string>{"-a", "-b"}).isOk());
    EXPECT_EQ(impl->lastCall(), "debug(2)");
}

#ifdef HIDLTEST_OPENSSL
// The first link of each hash chain is the digest of the interface's definition file.
TEST(FingerprintBase, HashChainStartsWithTheDigestOfTheDefinition) {
    for (auto [file, object] :
         {std::pair<const char*, sp<IBase>>{
              FINGERPRINT_TEST_HAL_DIR "/IFerroxBiometricsFingerprint.hal", new TestFingerprint},
          std::pair<const char*, sp<IBase>>{FINGERPRINT_TEST_HAL_DIR
                                            "/IFerroxBiometricsFingerprintClientCallback.hal",
                                            new TestCallback}}) {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream content;
        content << in.rdbuf();
        const std::string hal = content.str();
        ASSERT_FALSE(hal.empty()) << file;
        ::android::hardware::hidl_array<uint8_t, 32> want;
        SHA256(reinterpret_cast<const unsigned char*>(hal.data()), hal.size(), want.data());
        bool matched = false;
        object->getHashChain([&](const auto& h) { matched = h.size() == 2 && h[0] == want; });
        EXPECT_TRUE(matched) << file;
    }
}
#endif

// Requests written by hand, sent to a stub as the transport would deliver them.
class FingerprintStub : public ::testing::Test {
  protected:
    void SetUp() override {
        impl = new TestFingerprint;
        stub = new BnHwFerroxBiometricsFingerprint(impl);
    }
    status_t send(uint32_t code, const Parcel& data) {
        reply.freeData();
        replies = 0;
        return stub->transact(code, data, &reply, 0, [this](Parcel&) { ++replies; });
    }
    static Parcel& request(Parcel& p) {
        p.writeInterfaceToken(kService);
        return p;
    }
    Status readStatus() {
        Status status;
        EXPECT_EQ(::android::hardware::readFromParcel(&status, reply), OK);
        return status;
    }
    sp<TestFingerprint> impl;
    sp<BnHwFerroxBiometricsFingerprint> stub;
    Parcel reply;
    int replies = 0;
};

TEST_F(FingerprintStub, ResultsFollowTheStatusInTheirWireForm) {
    Parcel mode;
    request(mode).writeInt32(1);
    ASSERT_EQ(send(2, mode), OK);
    EXPECT_TRUE(readStatus().isOk());
    int32_t value = 0;
    ASSERT_EQ(reply.readInt32(&value), OK);
    EXPECT_EQ(value, 2000);
    EXPECT_EQ(reply.dataAvail(), 0u);
    EXPECT_EQ(replies, 1);

    Parcel list;
    ASSERT_EQ(send(21, request(list)), OK);  // getTemplateList
    EXPECT_TRUE(readStatus().isOk());
    size_t handle = 0, child = 0;
    const void* record = nullptr;
    const void* elements = nullptr;
    ASSERT_EQ(reply.readBuffer(sizeof(hidl_vec<int8_t>), &handle, &record), OK);
    ASSERT_EQ(static_cast<const hidl_vec<int8_t>*>(record)->size(), 3u);
    ASSERT_EQ(reply.readNullableEmbeddedBuffer(3, &child, handle, 0, &elements), OK);
    EXPECT_EQ(std::memcmp(elements, "\x07\xf8\x09", 3), 0);

    Parcel info;
    ASSERT_EQ(send(26, request(info)), OK);  // getInfo
    EXPECT_TRUE(readStatus().isOk());
    ASSERT_EQ(reply.readBuffer(sizeof(hidl_string), &handle, &record), OK);
    const auto* s = static_cast<const hidl_string*>(record);
    ASSERT_EQ(::android::hardware::readEmbeddedFromParcel(*s, reply, handle, 0), OK);
    EXPECT_EQ(std::string(s->c_str()), "sensor:ok");
}

TEST_F(FingerprintStub, WrongTokenIsRefusedBeforeAnyArgumentIsRead) {
    for (uint32_t code = 1; code <= 32; ++code) {
        Parcel data;
        data.writeInterfaceToken(kCallback);
        data.writeInt32(1);
        EXPECT_EQ(send(code, data), ::android::BAD_TYPE) << code;
    }
    sp<TestCallback> heard = new TestCallback;
    sp<BnHwFerroxBiometricsFingerprintClientCallback> cbStub =
        new BnHwFerroxBiometricsFingerprintClientCallback(heard);
    for (uint32_t code : {1u, 2u}) {
        Parcel data;
        data.writeInterfaceToken(kService);
        Parcel out;
        EXPECT_EQ(cbStub->onTransact(code, data, &out, IBinder::FLAG_ONEWAY, nullptr),
                  ::android::BAD_TYPE);
    }
    EXPECT_EQ(impl->calls, 0);
    EXPECT_TRUE(heard->all().empty());
}

// Vectors and strings from another process are taken only when their child buffer is exactly
// what the record announces.
TEST_F(FingerprintStub, ChildBuffersMustMatchTheirRecords) {
    hidl_vec<int32_t> ids{1, 2, 3};
    hidl_vec<int8_t> bytes{1, 2, 3};
    hidl_string word("secret");
    struct Case {
        const char* what;
        uint32_t code;
        std::function<void(Parcel&)> write;
    };
    const Case cases[] = {
        {"int32 elements one short", 20,
         [&](Parcel& p) {
             size_t h = 0, c = 0;
             p.writeBuffer(&ids, sizeof ids, &h);
             p.writeEmbeddedBuffer(ids.data(), 2 * sizeof(int32_t), &c, h, 0);
         }},
        {"int32 elements counted as bytes", 20,
         [&](Parcel& p) {
             size_t h = 0, c = 0;
             p.writeBuffer(&ids, sizeof ids, &h);
             p.writeEmbeddedBuffer(ids.data(), 3, &c, h, 0);
         }},
        {"int8 elements one over", 25,
         [&](Parcel& p) {
             p.writeInt32(1);
             size_t h = 0, c = 0;
             p.writeBuffer(&bytes, sizeof bytes, &h);
             p.writeEmbeddedBuffer(ids.data(), 4, &c, h, 0);
         }},
        {"int8 elements absent", 32,
         [&](Parcel& p) {
             size_t h = 0, c = 0;
             p.writeBuffer(&bytes, sizeof bytes, &h);
             p.writeEmbeddedBuffer(nullptr, 0, &c, h, 0);
         }},
        {"string without its zero byte", 30,
         [&](Parcel& p) {
             size_t h = 0, c = 0;
             p.writeBuffer(&word, sizeof word, &h);
             p.writeEmbeddedBuffer(word.c_str(), word.size(), &c, h, 0);
         }},
        {"string child shorter than its length", 27,
         [&](Parcel& p) {
             size_t h = 0, c = 0;
             p.writeBuffer(&word, sizeof word, &h);
             p.writeEmbeddedBuffer("se", 3, &c, h, 0);
         }},
    };
    for (const auto& c : cases) {
        Parcel data;
        c.write(request(data));
        EXPECT_NE(send(c.code, data), OK) << c.what;
        EXPECT_EQ(replies, 0) << c.what;
    }
    EXPECT_EQ(impl->calls, 0);
}

TEST_F(FingerprintStub, EmptyVectorArrivesEmpty) {
    const hidl_vec<int32_t> none;
    Parcel data;
    putVec(request(data), none);
    data.writeInt32(9);
    ASSERT_EQ(send(12, data), OK);
    EXPECT_EQ(impl->lastCall(), "recognizeWithRestrict([],9)");
}

// The stub's result is the first read or write that failed; a reply that could not be written
// whole is still passed on, but never reported as success.
TEST_F(FingerprintStub, FirstFailingReadOrWriteIsTheResult) {
    Parcel probe;
    int32_t unused = 0;
    const status_t readError = probe.readInt32(&unused);
    ASSERT_NE(readError, OK);
    Parcel nothing;
    EXPECT_EQ(send(31, request(nothing)), readError);  // modifyFpName: its int32 fails first
    const hidl_vec<int32_t> one{1};
    Parcel truncated;
    putVec(request(truncated), one);  // recognizeWithRestrict without its int32
    EXPECT_NE(send(12, truncated), OK);
    Parcel halfPassword;
    const hidl_string only("only-one");
    putString(request(halfPassword), only);  // setPasswd wants two strings
    EXPECT_NE(send(29, halfPassword), OK);
    EXPECT_EQ(impl->calls, 0);
    EXPECT_EQ(replies, 0);

    impl->sendCmdSize = ::android::hardware::details::kMaxParcelBytes + 1;
    const hidl_vec<int8_t> none;
    Parcel cmd;
    request(cmd).writeInt32(1);
    putVec(cmd, none);
    int passedOn = 0;
    EXPECT_EQ(stub->onTransact(25, cmd, &reply, 0, [&](Parcel&) { ++passedOn; }),
              ::android::BAD_VALUE);
    EXPECT_EQ(passedOn, 1);
}

TEST_F(FingerprintStub, UnknownCodeGoesToTheBase) {
    Parcel data;
    EXPECT_EQ(send(33, request(data)), ::android::UNKNOWN_TRANSACTION);
    EXPECT_EQ(impl->calls, 0);
}

using FingerprintStubDeathTest = FingerprintStub;

TEST_F(FingerprintStubDeathTest, ResultCallbackMustRunExactlyOnce) {
    GTEST_FLAG_SET(death_test_style, "fast");
    struct Case {
        uint32_t code;
        const char* method;
        std::function<void(Parcel&)> args;
    };
    hidl_vec<int8_t> bytes{1};
    const Case cases[] = {
        {21, "getTemplateList", [](Parcel&) {}},
        {23, "getFpNameById", [](Parcel& p) { p.writeInt8(1); }},
        {24, "alipayTzInvokeCommand",
         [&](Parcel& p) {
             p.writeInt32(1);
             putVec(p, bytes);
         }},
        {25, "sendCmd",
         [&](Parcel& p) {
             p.writeInt32(1);
             putVec(p, bytes);
         }},
        {26, "getInfo", [](Parcel&) {}},
    };
    for (const auto& c : cases) {
        Parcel data;
        c.args(request(data));
        impl->replies = TestFingerprint::Replies::Twice;
        EXPECT_DEATH(
            send(c.code, data),
            std::string(c.method) + ": _hidl_cb called a second time, but must be called once\\.");
        impl->replies = TestFingerprint::Replies::Never;
        EXPECT_DEATH(send(c.code, data),
                     std::string(c.method) + ": _hidl_cb not called, but must be called once\\.");
        impl->replies = TestFingerprint::Replies::Once;
        EXPECT_EQ(send(c.code, data), OK) << c.method;
    }
}

// setNotify's callback, as the proxy sends it and as the stub receives it.
struct UnsendableCallback : public TestCallback {
    Return<void> interfaceDescriptor(interfaceDescriptor_cb cb) override {
        cb("vendor.ferrox.hardware.fingerprint.hwbinder@2.1::IUnknown");
        return Void();
    }
};

TEST(FingerprintSetNotify, ProxySendsNullTheRemoteBinderOrANewStub) {
    sp<IBinder> seen;
    size_t binders = 0;
    sp<InspectingBinder> binder =
        new InspectingBinder(new BnHwFerroxBiometricsFingerprint(new TestFingerprint),
                             [&](uint32_t, const Parcel& data, uint32_t) {
                                 binders = 0;
                                 seen = nullptr;
                                 for (size_t k = 0; k < data.objectCount(); ++k) {
                                     if (data.objectAt(k).kind == Parcel::ObjectKind::kBinder) {
                                         ++binders;
                                         seen = data.objectAt(k).binder;
                                     }
                                 }
                             });
    sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(binder);

    EXPECT_EQ(result(proxy->setNotify(nullptr, 0)), "1000");
    EXPECT_EQ(binders, 1u);
    EXPECT_EQ(seen, nullptr);

    sp<IBinder> elsewhere = new ::android::test::ScriptedBinder;
    sp<Callback> remote = new BpHwFerroxBiometricsFingerprintClientCallback(elsewhere);
    proxy->setNotify(remote, 0);
    EXPECT_EQ(seen, elsewhere);

    sp<TestCallback> local = new TestCallback;
    proxy->setNotify(local, 0);
    auto* stub = dynamic_cast<BnHwFerroxBiometricsFingerprintClientCallback*>(seen.get());
    ASSERT_NE(stub, nullptr);
    EXPECT_EQ(stub->getImpl().get(), local.get());

    // No stub factory for the object's descriptor: nothing is sent.
    int before = binder->transactions;
    Return<int32_t> refused = proxy->setNotify(new UnsendableCallback, 0);
    EXPECT_FALSE(refused.isOk());
    EXPECT_EQ(refused.getStatus().transactionError(), ::android::UNKNOWN_ERROR);
    EXPECT_EQ(binder->transactions, before);
}

TEST(FingerprintSetNotify, StubHandsOverNullAProxyOrTheLocalCallback) {
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<BnHwFerroxBiometricsFingerprint> stub = new BnHwFerroxBiometricsFingerprint(impl);
    sp<TestCallback> local = new TestCallback;
    sp<IBinder> otherInterface =
        new ::vendor::orv::testing::child::V1_0::BnHwChild(new ::childtest::TestChild);
    struct Case {
        const char* what;
        sp<IBinder> binder;
        std::string arrived;
    };
    const Case cases[] = {
        {"null", nullptr, "setNotify(null,3)"},
        {"another process's", new ::android::test::ScriptedBinder, "setNotify(remote,3)"},
        {"a local callback's", new BnHwFerroxBiometricsFingerprintClientCallback(local),
         "setNotify(local,3)"},
        {"a local object of another interface", otherInterface, "setNotify(null,3)"},
    };
    for (const auto& c : cases) {
        Parcel data, reply;
        data.writeInterfaceToken(kService);
        data.writeStrongBinder(c.binder);
        data.writeInt32(3);
        ASSERT_EQ(stub->transact(1, data, &reply, 0, [](Parcel&) {}), OK) << c.what;
        EXPECT_EQ(impl->lastCall(), c.arrived) << c.what;
    }
    EXPECT_EQ(impl->calls, 4);
    // The local callback arrived as the object itself.
    Parcel data, reply;
    data.writeInterfaceToken(kService);
    data.writeStrongBinder(new BnHwFerroxBiometricsFingerprintClientCallback(local));
    data.writeInt32(0);
    ASSERT_EQ(stub->transact(1, data, &reply, 0, [](Parcel&) {}), OK);
    EXPECT_EQ(impl->currentCallback().get(), static_cast<Callback*>(local.get()));
}

TEST(FingerprintSetNotify, WrapperWrapsOnlyALocalCallback) {
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<Fp> wrapper = new BsFerroxBiometricsFingerprint(impl);

    sp<TestCallback> local = new TestCallback;
    EXPECT_EQ(result(wrapper->setNotify(local, 1)), "1000");
    sp<Callback> given = impl->currentCallback();
    EXPECT_NE(dynamic_cast<BsFerroxBiometricsFingerprintClientCallback*>(given.get()), nullptr);
    EXPECT_NE(given.get(), static_cast<Callback*>(local.get()));
    // The wrapper delivers on its own worker.
    EXPECT_TRUE(given->notifyCallback(1, 2, 3).isOk());
    ASSERT_TRUE(local->waitFor(1));
    EXPECT_NE(local->all()[0].tid, threadId());

    sp<Callback> remote =
        new BpHwFerroxBiometricsFingerprintClientCallback(new ::android::test::ScriptedBinder);
    wrapper->setNotify(remote, 1);
    EXPECT_EQ(impl->currentCallback().get(), remote.get());
    wrapper->setNotify(nullptr, 1);
    EXPECT_EQ(impl->currentCallback(), nullptr);

    int before = impl->calls;
    Return<int32_t> refused = wrapper->setNotify(new UnsendableCallback, 1);
    EXPECT_EQ(refused.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(refused.getStatus().exceptionMessage(), "Cannot wrap passthrough interface.");
    EXPECT_EQ(impl->calls, before);
}

TEST(FingerprintSetNotify, ProxyStartsTheThreadPoolEvenForANullCallback) {
    // A fresh process, whose thread pool nothing has started yet.
    ::android::test::ChildProcess child([] {
        if (::android::hardware::ProcessState::self()->isThreadPoolStarted())
            return 2;
        sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(new ::android::test::ScriptedBinder);
        proxy->setNotify(nullptr, 0);
        return ::android::hardware::ProcessState::self()->isThreadPoolStarted() ? 0 : 1;
    });
    int status = child.wait(std::chrono::seconds(60));
    ASSERT_TRUE(WIFEXITED(status)) << status;
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(FingerprintEmptyCallback, RefusedWithTheCodeAloneAndNothingSent) {
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<InspectingBinder> binder =
        new InspectingBinder(new BnHwFerroxBiometricsFingerprint(impl), nullptr);
    sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(binder);
    sp<Fp> wrapper = new BsFerroxBiometricsFingerprint(impl);
    for (Fp* fp : {proxy.get(), wrapper.get()}) {
        const Return<void> rets[] = {
            fp->getTemplateList(nullptr),
            fp->getFpNameById(1, nullptr),
            fp->alipayTzInvokeCommand(1, hidl_vec<int8_t>{1}, nullptr),
            fp->sendCmd(1, hidl_vec<int8_t>{1}, nullptr),
            fp->getInfo(nullptr),
            fp->interfaceChain(nullptr),
            fp->getDebugInfo(nullptr),
        };
        for (const auto& r : rets) {
            EXPECT_EQ(r.getStatus().exceptionCode(), Status::EX_ILLEGAL_ARGUMENT);
            EXPECT_EQ(r.getStatus().exceptionMessage(), "");
        }
    }
    EXPECT_EQ(binder->transactions, 0);
    EXPECT_EQ(impl->calls, 0);
}

TEST(FingerprintPassthrough, ServiceMethodsRunOnTheCallersThread) {
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<Fp> wrapper = new BsFerroxBiometricsFingerprint(impl);
    EXPECT_FALSE(wrapper->isRemote());
    ::android::test::TraceRecorder traces(kOlderTag);
    EXPECT_EQ(result(wrapper->unRegist(5)), "9000");
    std::string name;
    ASSERT_TRUE(wrapper->getFpNameById(-2, [&](const hidl_string& n) { name = n; }).isOk());
    EXPECT_EQ(name, "finger-2");
    EXPECT_EQ(traces.begins(), (std::vector<std::string>{
                                   "HIDL::IFerroxBiometricsFingerprint::unRegist::passthrough",
                                   "HIDL::IFerroxBiometricsFingerprint::getFpNameById::passthrough",
                               }));
    EXPECT_EQ(traces.endCount(), 2u);
}

// The callback wrapper queues both methods on its one worker, with copies of their arguments.
TEST(FingerprintPassthrough, CallbackQueueHoldsThreeThousandCopiedCalls) {
    sp<TestCallback> impl = new TestCallback;
    impl->gate.hold();
    sp<Callback> wrapper = new BsFerroxBiometricsFingerprintClientCallback(impl);
    ASSERT_TRUE(wrapper->notifyCallback(0, 0, 0).isOk());
    ASSERT_TRUE(impl->waitFor(1));  // the worker holds the first call
    for (int i = 1; i <= 3000; ++i) {
        hidl_vec<int8_t> data{static_cast<int8_t>(i), static_cast<int8_t>(i >> 8)};
        ASSERT_TRUE(wrapper->dataCallback(i, data).isOk()) << i;
        // The caller may change or free its vector once the call returns.
        data[0] = 0;
        data.resize(0);
    }
    Return<void> full = wrapper->dataCallback(-1, hidl_vec<int8_t>{1});
    EXPECT_EQ(full.getStatus().exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(full.getStatus().exceptionMessage(), "");
    EXPECT_EQ(wrapper->notifyCallback(-1, -1, -1).getStatus().exceptionCode(),
              Status::EX_TRANSACTION_FAILED);
    impl->gate.release();
    ASSERT_TRUE(impl->waitFor(3001));
    // A later call runs next: nothing refused ran in between.
    ASSERT_TRUE(wrapper->notifyCallback(9, 9, 9).isOk());
    ASSERT_TRUE(impl->waitFor(3002));
    auto heard = impl->all();
    ASSERT_EQ(heard.size(), 3002u);
    for (int i = 1; i <= 3000; ++i) {
        hidl_vec<int8_t> want{static_cast<int8_t>(i), static_cast<int8_t>(i >> 8)};
        ASSERT_EQ(heard[i].what, call("dataCallback", i, want)) << i;
    }
    EXPECT_EQ(heard.back().what, "notifyCallback(9,9,9)");
}

// Passwords, permission tokens, trusted-application commands and FIDO payloads never reach a log
// or a trace: traces carry the method names alone.
TEST(FingerprintSecrets, NeverLoggedOrTraced) {
    const std::string secret = "s3cr3t-P4ss";
    const hidl_string s(secret);
    const hidl_vec<int8_t> payload(secret.begin(), secret.end());
    sp<TestFingerprint> impl = new TestFingerprint;
    sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(new BnHwFerroxBiometricsFingerprint(impl));
    sp<Fp> wrapper = new BsFerroxBiometricsFingerprint(impl);
    ::android::test::LogRecorder logs;
    ::android::test::TraceRecorder traces(~uint64_t(0));
    auto ignore = [](const hidl_vec<int8_t>&) {};
    for (Fp* fp : {proxy.get(), wrapper.get()}) {
        EXPECT_TRUE(fp->alipayTzInvokeCommand(7, payload, ignore).isOk());
        EXPECT_TRUE(fp->sendCmd(7, payload, ignore).isOk());
        EXPECT_TRUE(fp->requestPermission(s).isOk());
        EXPECT_TRUE(fp->setPasswd(s, s).isOk());
        EXPECT_TRUE(fp->checkPasswd(s).isOk());
        EXPECT_TRUE(fp->recognizeFido(payload, payload).isOk());
    }
    std::set<std::string> names;
    for (const auto& n : traces.begins())
        names.insert(n);
    std::set<std::string> want;
    for (const char* m : {"alipayTzInvokeCommand", "sendCmd", "requestPermission", "setPasswd",
                          "checkPasswd", "recognizeFido"}) {
        for (const char* side : {"client", "server", "passthrough"})
            want.insert(std::string("HIDL::IFerroxBiometricsFingerprint::") + m + "::" + side);
    }
    EXPECT_EQ(names, want);
    EXPECT_EQ(traces.begins().size(), 18u);
    for (const auto& e : logs.entries()) {
        EXPECT_EQ(e.message.find("s3cr3t"), std::string::npos) << e.message;
        EXPECT_EQ(e.tag.find("s3cr3t"), std::string::npos) << e.tag;
    }
}

// Whatever the reply, every call ends the client trace it began; a failed call hands no results
// to its callback.
TEST(FingerprintProxy, EveryPathEndsTheClientTrace) {
    for (const auto& c : ::android::test::badReplies()) {
        sp<::android::test::ScriptedBinder> binder = new ::android::test::ScriptedBinder(c.script);
        sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(binder);
        sp<Callback> cbProxy = new BpHwFerroxBiometricsFingerprintClientCallback(binder);
        ::android::test::TraceRecorder traces(kOlderTag);
        int results = 0;
        EXPECT_FALSE(proxy->setNotify(nullptr, 0).isOk()) << c.what;
        EXPECT_FALSE(proxy->checkPasswd("x").isOk()) << c.what;
        EXPECT_FALSE(proxy->getInfo([&](const hidl_string&) { ++results; }).isOk()) << c.what;
        EXPECT_FALSE(
            proxy->sendCmd(1, hidl_vec<int8_t>{1}, [&](const hidl_vec<int8_t>&) { ++results; })
                .isOk())
            << c.what;
        EXPECT_FALSE(proxy->interfaceChain([&](const hidl_vec<hidl_string>&) { ++results; }).isOk())
            << c.what;
        // Oneway: only a failed transaction fails it.
        EXPECT_EQ(cbProxy->notifyCallback(1, 2, 3).isOk(), c.what != "transaction failed")
            << c.what;
        EXPECT_EQ(results, 0) << c.what;
        EXPECT_EQ(traces.begins().size(), 6u) << c.what;
        EXPECT_EQ(traces.endCount(), 6u) << c.what;
    }
    sp<::android::test::ScriptedBinder> binder = new ::android::test::ScriptedBinder;
    sp<Fp> proxy = new BpHwFerroxBiometricsFingerprint(binder);
    ::android::test::TraceRecorder traces(kOlderTag);
    EXPECT_FALSE(proxy->setNotify(new UnsendableCallback, 0).isOk());
    EXPECT_EQ(binder->transactions, 0);
    EXPECT_EQ(traces.begins(),
              std::vector<std::string>{"HIDL::IFerroxBiometricsFingerprint::setNotify::client"});
    EXPECT_EQ(traces.endCount(), 1u);
}

}  // namespace
}  // namespace fingerprinttest
