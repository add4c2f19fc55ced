// The parameter service forwards each call to the memory service and converts its caches.
#include <Ruv.h>
#include <SorelMemoryServiceScript.h>
#include <androidtest/LogRecorder.h>
#include <gtest/gtest.h>
#include <log/log.h>
#include <sorel/MevParamCache.h>

#include <cstring>

namespace {

using ::android::sp;
using ::android::wp;
using ::android::hardware::hidl_vec;
using ::android::testing::resetSorelScript;
using ::android::testing::sorelScript;
using namespace ::vendor::sorel::hardware::ruv::V1_0;
using ::vendor::sorel::hardware::ruv::V1_0::implementation::Ruv;
using ::vendor::sorel::hardware::ruv::V1_0::implementation::RuvCallbacks;

// Runs a Ruv object through the IRuv interface against a scripted memory service. A test fills in
// fields of sorelScript(), calls the interface, then compares the results with the calls the
// script recorded and, in some tests, with the captured log. The script is state shared outside
// the fixture, so what one test sets would reach the next without the reset in the fixture.
// Results handed to a callback are lent for its duration, so the tests copy them into locals
// before checking them.
constexpr const char* kTag = "RUVService";

class RuvTest : public ::testing::Test {
  protected:
    // Member initializers run before this body, so the Ruv object already exists when the script
    // is reset. TheMemoryServiceLivesWithTheObject still expects an instance count of 1 after it.
    RuvTest() { resetSorelScript(); }
    std::vector<std::string>& calls() { return sorelScript().calls; }

    ::android::test::LogRecorder log;
    sp<IRuv> ruv = new Ruv;
};

TEST_F(RuvTest, EachCallReachesTheMemoryServiceWithItsArguments) {
    sp<IRuvCallbacks> cb = new RuvCallbacks;
    auto& s = sorelScript();
    s.hasDecCP = true;
    s.getMevEnabled = true;
    s.isSharedParam = true;
    // A negative status shows that the number is handed back as it is, not reduced to success or
    // failure.
    s.setMevParam = -7;
    s.getAvailableTuningDevicesLen = 12;
    s.getActiveDevice = 0x40000;

    ruv->registerClient(cb, SorelClientType::SOREL_CLIENT_APP, 0x2710);
    ruv->unregisterClient(nullptr, SorelClientType::SOREL_CLIENT_AUDIO_HAL, 1000);
    EXPECT_TRUE(ruv->hasDecCP());
    // This answer is not scripted above, so it shows the script's value after a reset.
    EXPECT_FALSE(ruv->isMonoInternalSpeaker());
    EXPECT_TRUE(ruv->getMevEnabled());
    EXPECT_TRUE(ruv->isSharedParam(-3));
    EXPECT_EQ(ruv->setMevParam({1, 2, 0xff}), -7);
    EXPECT_EQ(ruv->getAvailableTuningDevicesLen(2), 12);
    ruv->setSelectedTuningDevice(3, {'s', 'p', 'k'});
    ruv->setActiveDevice(0x2);
    EXPECT_EQ(ruv->getActiveDevice(), 0x40000);
    // The lists are compared whole, so a call that is missing, repeated, extra or out of order
    // fails here. Byte arguments are recorded as two-digit hex: 's', 'p', 'k' become 73 70 6b.
    EXPECT_EQ(calls(), (std::vector<std::string>{
                           "registerClient callback type=1 uid=10000",
                           "unregisterClient null type=0 uid=1000",
                           "hasDecCP",
                           "isMonoInternalSpeaker",
                           "getMevEnabled",
                           "isSharedParam -3",
                           "setMevParam 01 02 ff",
                           "getAvailableTuningDevicesLen 2",
                           "setSelectedTuningDevice 3 73 70 6b",
                           "setActiveDevice 2",
                           "getActiveDevice",
                       }));
    // The log prints the uid in hex without a prefix while the script records it in decimal: 10000
    // appears as 2710 here, and 1000 as 3e8 below.
    EXPECT_TRUE(log.contains(ANDROID_LOG_INFO, kTag, "registerClient type = 1, uid = 2710"));
    EXPECT_TRUE(log.contains(ANDROID_LOG_INFO, kTag, "unregisterClient type = 0, uid = 3e8"));
    EXPECT_TRUE(log.contains(ANDROID_LOG_DEBUG, kTag, "setActiveDevice called with device = 0x2"));
    // Calls the callback object directly; the memory service takes no part in this check.
    EXPECT_TRUE(cb->onMevParamUpdate({1}).isOk());
}

TEST_F(RuvTest, GetMevParamGivesTheServiceAReplyAsLongAsTheRequest) {
    // Plays the service: it adds one to each request byte, bounded by both lengths so that a short
    // reply buffer is not overrun.
    sorelScript().getMevParam = [](const uint8_t* request, size_t length, uint8_t* reply,
                                   size_t replyLength) {
        for (size_t i = 0; i < replyLength && i < length; ++i)
            reply[i] = static_cast<uint8_t>(request[i] + 1);
        // Comes back as the callback's status, apart from the reply bytes.
        return 5;
    };
    int32_t status = 0;
    std::vector<uint8_t> reply;
    ruv->getMevParam({10, 20, 30}, [&](int32_t st, const hidl_vec<uint8_t>& r) {
        status = st;
        reply.assign(r.begin(), r.end());
    });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(reply, (std::vector<uint8_t>{11, 21, 31}));
    // "into 3" is the size of the reply buffer the service was given, equal to the three request
    // bytes.
    EXPECT_EQ(calls(), std::vector<std::string>{"getMevParam 0a 14 1e into 3"});
}

TEST_F(RuvTest, TuningDevicesAreFilledUpToTheLengthAskedFor) {
    sorelScript().availableTuningDevices = "speaker,earpiece";
    sorelScript().selectedTuningDevice = "earpiece";
    struct Case {
        int32_t length;
        // The full text has 16 characters. Length 7 cuts it after "speaker", 100 yields the 16
        // without padding, and 0 and -4 yield an empty reply.
        std::string devices;
    } cases[] = {{7, "speaker"}, {100, "speaker,earpiece"}, {0, ""}, {-4, ""}};
    for (const auto& c : cases) {
        // A starting text that no case expects, so a callback that never ran is told apart from an
        // empty reply.
        std::string got = "unset";
        ruv->getAvailableTuningDevices(
            c.length, [&](const hidl_vec<uint8_t>& d) { got.assign(d.begin(), d.end()); });
        EXPECT_EQ(got, c.devices) << c.length;
    }
    // A length of 0 or less does not reach the service.
    EXPECT_EQ(calls(), (std::vector<std::string>{"getAvailableTuningDevices 7",
                                                 "getAvailableTuningDevices 100"}));
    std::vector<uint8_t> selected;
    ruv->getSelectedTuningDevice(
        1, [&](const hidl_vec<uint8_t>& d) { selected.assign(d.begin(), d.end()); });
    EXPECT_EQ(std::string(selected.begin(), selected.end()), "earpiece");  // no terminator
    EXPECT_TRUE(
        log.contains(ANDROID_LOG_INFO, kTag, "getSelectedTuningDevice called with port=1."));
}

TEST_F(RuvTest, StoredParamsComeInKeyOrderAndTheirCachesAreDeleted) {
    std::vector<wp<::android::RefBase>> unused;
    sorelScript().getStoredParams =
        [](::android::KeyedVector<::android::audio_devices_t, sorel::MevParamCache*>& caches,
           bool flag, int32_t& value) {
            const int32_t a[] = {1, 2, 3};
            const int32_t b[] = {-4};
            auto* speaker = new sorel::MevParamCache;
            // Parameter 9 is stored before 2, yet the expected text lists 2 first, so the order
            // comes from the key and not from insertion.
            speaker->set(9, a, 3);
            speaker->set(2, b, 1);
            auto* headset = new sorel::MevParamCache;
            headset->set(5, a, 2);
            // The devices go in as 8, 2, 4. KeyedVector keeps its keys sorted, so device 2 becomes
            // the first record and 8 the second.
            caches.add(0x8, headset);
            caches.add(0x2, speaker);
            // A device with a null cache must be skipped without being dereferenced; it yields no
            // record, hence two devices below and not three.
            caches.add(0x4, nullptr);
            // Shows that both arguments arrive and that the changed value returns: with the flag
            // set, 21 becomes 42; with it lost, the result would be -1.
            value = flag ? value * 2 : -1;
            return true;
        };
    bool result = false;
    std::vector<int32_t> values;
    std::vector<KeyValue_AudioDevice_MevParamCache> devices;
    ruv->getStoredParams(true, 21,
                         [&](bool r, const hidl_vec<int32_t>& v,
                             const hidl_vec<KeyValue_AudioDevice_MevParamCache>& d) {
                             result = r;
                             values.assign(v.begin(), v.end());
                             devices.assign(d.begin(), d.end());
                         });
    EXPECT_TRUE(result);
    EXPECT_EQ(values, std::vector<int32_t>{42});
    // Stops the test here on a wrong size, since the checks below index both elements.
    ASSERT_EQ(devices.size(), 2u);
    EXPECT_EQ(toString(devices[0]),
              "{.audioDevice = 2, .caches = [2]{{.parameterId = 2, .values = [1]{-4}}, "
              "{.parameterId = 9, .values = [3]{1, 2, 3}}}}");
    EXPECT_EQ(toString(devices[1]),
              "{.audioDevice = 8, .caches = [1]{{.parameterId = 5, .values = [2]{1, 2}}}}");
    // Holds 21, the value as it was passed in, not the 42 the script made of it.
    EXPECT_EQ(calls(), std::vector<std::string>{"getStoredParams 0 1 21"});
    // The caches were deleted: the sanitizer build reports them otherwise.
}

TEST_F(RuvTest, NoDevicesGiveNoRecordsAndTheValueAlone) {
    // The expectations inside the callback prove nothing if it never runs, so its runs are counted
    // and checked at the end.
    int calledBack = 0;
    ruv->getStoredParams(false, 3,
                         [&](bool r, const hidl_vec<int32_t>& v,
                             const hidl_vec<KeyValue_AudioDevice_MevParamCache>& d) {
                             ++calledBack;
                             EXPECT_FALSE(r);
                             EXPECT_EQ(std::vector<int32_t>(v.begin(), v.end()),
                                       std::vector<int32_t>{3});
                             EXPECT_EQ(d.size(), 0u);
                         });
    EXPECT_EQ(calledBack, 1);
}

TEST_F(RuvTest, TheMemoryServiceLivesWithTheObject) {
    EXPECT_EQ(sorelScript().instances, 1);
    // A weak pointer does not keep the object alive, so clearing ruv drops the last strong
    // reference. That promote() then fails shows the object is gone, and the instance count shows
    // that its service went with it.
    wp<IRuv> weak = ruv;
    ruv.clear();
    EXPECT_EQ(weak.promote(), nullptr);
    EXPECT_EQ(sorelScript().instances, 0);
}

}  // namespace
