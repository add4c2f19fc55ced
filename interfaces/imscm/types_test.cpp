// The types of version 1.1: layouts (and the version 1.0 layouts they rest on), text forms,
// comparisons, and the embedded parcel routines with the wire layout of the 360-byte
// configuration record.
#include <androidtest/ParcelFaults.h>
#include <gtest/gtest.h>
#include <hidlgen/Marshal.h>

#include <cstddef>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include <com/velmarin/orv/imscmservice/1.1/hwtypes.h>

#include "test/TestImsCm.h"

namespace imscmtest {
namespace {

using ::android::OK;
using ::android::status_t;
using ::android::hardware::Parcel;
using V1_1::IMSCM_AUTOCONFIG_REQUEST_STATUS;
using V1_1::IMSCM_AUTOCONFIG_TRIGGER_REASON;
using V1_1::IMSCM_CONFIG_DATA;
using V1_1::VIMS_CM_DEVICE_CONFIG;

// Every string of the 1.1 configuration record, with its offset in the record, in the order the
// embedded routines visit them.
std::vector<std::pair<size_t, hidl_string*>> stringsOf(IMSCM_CONFIG_DATA& c) {
    auto& u = c.userConfig;
    auto& d = c.deviceConfig;
    return {
        {8, &u.pAssociatedUri},
        {24, &u.pUEPublicIPAddress},
        {48, &u.pSipPublicUserId},
        {64, &u.pSipPrivateUserId},
        {80, &u.pSipHomeDomain},
        {96, &u.pUEPubGruu},
        {112, &u.pLocalHostIPAddress},
        {136, &u.pImei},
        {160 + 8, &d.pStrSipOutBoundProxyName},
        {160 + 40, &d.pArrAuthChallenge},
        {160 + 56, &d.pArrNC},
        {160 + 72, &d.pServiceRoute},
        {160 + 88, &d.pSecurityVerify},
        {160 + 112, &d.sPANI},
        {160 + 128, &d.sPATH},
        {160 + 144, &d.sUriUserPart},
        {160 + 160, &d.sPLANI},
        {336 + 8, &c.autoConfig.autoConfigXml},
    };
}

TEST(ImsCmTypes, LayoutsOfBothVersions) {
    struct Case {
        const char* what;
        size_t got;
        size_t want;
    };
    const Case cases[] = {
        {"1.1 configuration", sizeof(IMSCM_CONFIG_DATA), 360},
        {"1.1 userConfig", offsetof(IMSCM_CONFIG_DATA, userConfig), 0},
        {"1.1 deviceConfig", offsetof(IMSCM_CONFIG_DATA, deviceConfig), 160},
        {"1.1 autoConfig", offsetof(IMSCM_CONFIG_DATA, autoConfig), 336},
        {"1.1 device configuration", sizeof(VIMS_CM_DEVICE_CONFIG), 176},
        {"1.1 device alignment", alignof(VIMS_CM_DEVICE_CONFIG), 8},
        {"bGruuEnabled", offsetof(VIMS_CM_DEVICE_CONFIG, bGruuEnabled), 4},
        {"iSipOutBoundProxyPort", offsetof(VIMS_CM_DEVICE_CONFIG, iSipOutBoundProxyPort), 24},
        {"iPCSCFServerPort", offsetof(VIMS_CM_DEVICE_CONFIG, iPCSCFServerPort), 32},
        {"iPCSCFOldSAClientPort", offsetof(VIMS_CM_DEVICE_CONFIG, iPCSCFOldSAClientPort), 104},
        {"iTCPThresholdValue", offsetof(VIMS_CM_DEVICE_CONFIG, iTCPThresholdValue), 108},
        {"1.0 configuration", sizeof(V1_0::IMSCM_CONFIG_DATA), 328},
        {"1.0 deviceConfig", offsetof(V1_0::IMSCM_CONFIG_DATA, deviceConfig), 160},
        {"1.0 autoConfig", offsetof(V1_0::IMSCM_CONFIG_DATA, autoConfig), 304},
        {"1.0 device configuration", sizeof(V1_0::VIMS_CM_DEVICE_CONFIG), 144},
        {"1.0 sPATH", offsetof(V1_0::VIMS_CM_DEVICE_CONFIG, sPATH), 128},
        {"1.0 user configuration", sizeof(V1_0::VIMSCM_USER_CONFIG), 160},
        {"1.0 iUEPublicPort", offsetof(V1_0::VIMSCM_USER_CONFIG, iUEPublicPort), 40},
        {"1.0 iIpType", offsetof(V1_0::VIMSCM_USER_CONFIG, iIpType), 128},
        {"1.0 iUEOldSAClientPort", offsetof(V1_0::VIMSCM_USER_CONFIG, iUEOldSAClientPort), 152},
        {"1.0 auto-configuration", sizeof(V1_0::IMSCM_AUTOCONFIG_DATA), 24},
        {"1.0 event", sizeof(V1_0::IMSCM_CONNECTION_EVENT_DATA), 24},
        {"1.0 event string", offsetof(V1_0::IMSCM_CONNECTION_EVENT_DATA, featureTag), 8},
        {"1.0 incoming message", sizeof(V1_0::IMSCM_CONN_INCOMING_MESSAGE), 32},
        {"1.0 incoming address", offsetof(V1_0::IMSCM_CONN_INCOMING_MESSAGE, recvdAddr), 16},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.got, c.want) << c.what;
    }
    // The record's strings lie at the offsets the wire links them to.
    IMSCM_CONFIG_DATA c{};
    for (auto [offset, field] : stringsOf(c)) {
        EXPECT_EQ(reinterpret_cast<const char*>(field) - reinterpret_cast<const char*>(&c),
                  static_cast<ptrdiff_t>(offset));
    }
}

TEST(ImsCmTypes, EnumerationText) {
    struct Case {
        uint32_t value;
        const char* reason;  // a single trigger reason
        const char* reasons;  // a bit set of trigger reasons
        const char* states;   // a bit set of request states
    };
    const Case cases[] = {
        {0, "IMSCM_AUTOCONFIG_USER_REQUEST", "IMSCM_AUTOCONFIG_USER_REQUEST (0)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF (0)"},
        {1, "IMSCM_AUTOCONFIG_REFRESH_TOKEN",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_REFRESH_TOKEN (0x1)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | IMSCM_AUTOCONFIG_CONNECTION_ON (0x1)"},
        {2, "IMSCM_AUTOCONFIG_INVALID_TOKEN",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_INVALID_TOKEN (0x2)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | 0x2 (0x2)"},
        {3, "IMSCM_AUTOCONFIG_INVALID_CREDENTIAL",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_REFRESH_TOKEN | "
         "IMSCM_AUTOCONFIG_INVALID_TOKEN | IMSCM_AUTOCONFIG_INVALID_CREDENTIAL (0x3)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | IMSCM_AUTOCONFIG_CONNECTION_ON | 0x2 (0x3)"},
        {6, "IMSCM_AUTOCONFIG_FACTORY_RESET",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_INVALID_TOKEN | "
         "IMSCM_AUTOCONFIG_CLIENT_CHANGE | IMSCM_AUTOCONFIG_FACTORY_RESET (0x6)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | 0x6 (0x6)"},
        {7, "0x7",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_REFRESH_TOKEN | "
         "IMSCM_AUTOCONFIG_INVALID_TOKEN | IMSCM_AUTOCONFIG_INVALID_CREDENTIAL | "
         "IMSCM_AUTOCONFIG_CLIENT_CHANGE | IMSCM_AUTOCONFIG_DEVICE_UPGRADE | "
         "IMSCM_AUTOCONFIG_FACTORY_RESET (0x7)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | IMSCM_AUTOCONFIG_CONNECTION_ON | 0x6 (0x7)"},
        {8, "0x8", "IMSCM_AUTOCONFIG_USER_REQUEST | 0x8 (0x8)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | 0x8 (0x8)"},
        {9, "0x9",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_REFRESH_TOKEN | 0x8 (0x9)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | IMSCM_AUTOCONFIG_CONNECTION_ON | 0x8 (0x9)"},
        {0xffffffffu, "0xffffffff",
         "IMSCM_AUTOCONFIG_USER_REQUEST | IMSCM_AUTOCONFIG_REFRESH_TOKEN | "
         "IMSCM_AUTOCONFIG_INVALID_TOKEN | IMSCM_AUTOCONFIG_INVALID_CREDENTIAL | "
         "IMSCM_AUTOCONFIG_CLIENT_CHANGE | IMSCM_AUTOCONFIG_DEVICE_UPGRADE | "
         "IMSCM_AUTOCONFIG_FACTORY_RESET | 0xfffffff8 (0xffffffff)",
         "IMSCM_AUTOCONFIG_CONNECTION_OFF | IMSCM_AUTOCONFIG_CONNECTION_ON | 0xfffffffe "
         "(0xffffffff)"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(V1_1::toString(static_cast<IMSCM_AUTOCONFIG_TRIGGER_REASON>(c.value)), c.reason)
            << c.value;
        EXPECT_EQ(V1_1::toString<IMSCM_AUTOCONFIG_TRIGGER_REASON>(c.value), c.reasons) << c.value;
        EXPECT_EQ(V1_1::toString<IMSCM_AUTOCONFIG_REQUEST_STATUS>(c.value), c.states) << c.value;
    }
    EXPECT_EQ(V1_1::toString(IMSCM_AUTOCONFIG_REQUEST_STATUS::IMSCM_AUTOCONFIG_CONNECTION_ON),
              "IMSCM_AUTOCONFIG_CONNECTION_ON");
    EXPECT_EQ(V1_1::toString(static_cast<IMSCM_AUTOCONFIG_REQUEST_STATUS>(2)), "0x2");
}

TEST(ImsCmTypes, DeviceConfigurationText) {
    VIMS_CM_DEVICE_CONFIG d = sampleConfig11("m").deviceConfig;
    d.pArrNC = "";
    d.sPATH = hidl_string("pa\0th", 5);  // printed up to its first zero byte
    EXPECT_EQ(V1_1::toString(d),
              "{.bUEBehindNAT = 1, .bIpSecEnabled = 0, .bCompactFormEnabled = 1, "
              ".bKeepAliveEnableStatus = 1, .bGruuEnabled = 0, "
              ".pStrSipOutBoundProxyName = \"proxy-m\", .iSipOutBoundProxyPort = 5062, "
              ".iPCSCFClientPort = 5063, .iPCSCFServerPort = 5064, "
              ".pArrAuthChallenge = \"challenge-m\", .pArrNC = \"\", "
              ".pServiceRoute = \"route-m\", .pSecurityVerify = \"verify-m\", "
              ".iPCSCFOldSAClientPort = 5065, .iTCPThresholdValue = 1300, .sPANI = \"pani-m\", "
              ".sPATH = \"pa\", .sUriUserPart = \"user-part-m\", .sPLANI = \"plani-m\"}");
    d.iTCPThresholdValue = 0xffffffffu;  // unsigned
    EXPECT_NE(V1_1::toString(d).find(".iTCPThresholdValue = 4294967295,"), std::string::npos);
}

TEST(ImsCmTypes, ConfigurationTextJoinsTheThreeParts) {
    IMSCM_CONFIG_DATA c = sampleConfig11("j");
    EXPECT_EQ(V1_1::toString(c), "{.userConfig = " + V1_0::toString(c.userConfig) +
                                     ", .deviceConfig = " + V1_1::toString(c.deviceConfig) +
                                     ", .autoConfig = " + V1_0::toString(c.autoConfig) + "}");
    EXPECT_EQ(V1_0::toString(c.autoConfig),
              "{.autoConfigRequestType = IMSCM_AUTOCONFIG_ERROR, .autoConfigXml = \"xml-j\"}");
}

TEST(ImsCmTypes, Equality) {
    using Change = void (*)(IMSCM_CONFIG_DATA&);
    struct Case {
        const char* what;
        Change change;
        bool equal;
    };
    const Case cases[] = {
        {"nothing", [](IMSCM_CONFIG_DATA&) {}, true},
        {"a bool", [](IMSCM_CONFIG_DATA& c) { c.deviceConfig.bGruuEnabled = true; }, false},
        {"a port", [](IMSCM_CONFIG_DATA& c) { c.deviceConfig.iPCSCFServerPort++; }, false},
        {"the last string", [](IMSCM_CONFIG_DATA& c) { c.deviceConfig.sPLANI = "x"; }, false},
        {"text after a zero byte",
         [](IMSCM_CONFIG_DATA& c) {
             c.deviceConfig.pArrNC = hidl_string(std::string("nc-e\0tail", 9));
         },
         true},
        {"a user string", [](IMSCM_CONFIG_DATA& c) { c.userConfig.pImei = "other"; }, false},
        {"a user port", [](IMSCM_CONFIG_DATA& c) { c.userConfig.iUEOldSAClientPort = 1; }, false},
        {"the auto-configuration",
         [](IMSCM_CONFIG_DATA& c) { c.autoConfig.autoConfigXml = "<other/>"; }, false},
        {"the auto-configuration type",
         [](IMSCM_CONFIG_DATA& c) {
             c.autoConfig.autoConfigRequestType =
                 V1_0::IMSCM_AUTOCONFIG_TYPE::IMSCM_AUTOCONFIG_SERVER_XML;
         },
         false},
    };
    for (const auto& c : cases) {
        IMSCM_CONFIG_DATA a = sampleConfig11("e"), b = sampleConfig11("e");
        c.change(b);
        EXPECT_EQ(a == b, c.equal) << c.what;
        EXPECT_EQ(a != b, !c.equal) << c.what;
    }
}

// The record written as a method argument is: one 360-byte buffer, then its 18 strings as
// children of it at their offsets, in declaration order.
TEST(ImsCmTypes, ConfigurationWireLayout) {
    IMSCM_CONFIG_DATA c = sampleConfig11("w");
    c.deviceConfig.pSecurityVerify = "";
    Parcel p;
    ASSERT_EQ(::hidlgen::writeTop(p, c), OK);
    std::vector<std::pair<size_t, hidl_string*>> strings = stringsOf(c);
    ASSERT_EQ(p.objectCount(), 1 + strings.size());
    Parcel::ObjectInfo top = p.objectAt(0);
    EXPECT_EQ(top.kind, Parcel::ObjectKind::kBuffer);
    EXPECT_FALSE(top.hasParent);
    EXPECT_EQ(top.size, 360u);
    for (size_t k = 0; k < strings.size(); ++k) {
        Parcel::ObjectInfo o = p.objectAt(1 + k);
        const hidl_string& s = *strings[k].second;
        EXPECT_EQ(o.kind, Parcel::ObjectKind::kBuffer) << k;
        EXPECT_TRUE(o.hasParent) << k;
        EXPECT_EQ(o.parent, 0u) << k;
        EXPECT_EQ(o.parentOffset, strings[k].first) << k;
        ASSERT_EQ(o.size, s.size() + 1) << k;
        EXPECT_EQ(std::memcmp(o.data, s.c_str(), s.size() + 1), 0) << k;
    }

    p.setDataPosition(0);
    const IMSCM_CONFIG_DATA* back = nullptr;
    ASSERT_EQ(::hidlgen::readTop(p, back), OK);
    ASSERT_NE(back, nullptr);
    EXPECT_TRUE(*back == c);
}

// Writes the record as its buffer and the given children, one per string, in order.
void writeWithChildren(Parcel& p, const IMSCM_CONFIG_DATA& c,
                       const std::vector<std::string>& children) {
    size_t handle = 0;
    ASSERT_EQ(p.writeBuffer(&c, sizeof c, &handle), OK);
    IMSCM_CONFIG_DATA copy = c;
    auto strings = stringsOf(copy);
    for (size_t k = 0; k < strings.size(); ++k) {
        ASSERT_EQ(p.writeEmbeddedBuffer(children[k].data(), children[k].size(), nullptr, handle,
                                        strings[k].first),
                  OK);
    }
}

// A string whose characters lack their closing zero byte is refused, and the reading stops
// there: the next child is never taken from the parcel.
TEST(ImsCmTypes, FirstFailingStringReadStopsTheRoutine) {
    IMSCM_CONFIG_DATA c = sampleConfig11("f");
    auto strings = stringsOf(c);
    for (size_t bad = 0; bad < strings.size(); ++bad) {
        std::vector<std::string> children;
        for (size_t k = 0; k < strings.size(); ++k) {
            std::string s(strings[k].second->c_str(), strings[k].second->size() + 1);
            if (k == bad)
                s.back() = 'X';
            children.push_back(s);
        }
        Parcel p;
        writeWithChildren(p, c, children);
        p.setDataPosition(0);
        const IMSCM_CONFIG_DATA* back = nullptr;
        EXPECT_NE(::hidlgen::readTop(p, back), OK) << bad;
        EXPECT_EQ(back, nullptr) << bad;
        size_t next = bad + 2;  // the buffer is object 0
        size_t stop = next < p.objectCount() ? p.objectAt(next).position : p.dataSize();
        EXPECT_EQ(p.dataPosition(), stop) << bad;
    }
}

// The statuses a failing child read gives, one per child in turn, so that the status returned
// shows which read failed.
const status_t kChildFailures[] = {::android::NO_MEMORY, ::android::BAD_TYPE,
                                   ::android::FAILED_TRANSACTION, ::android::NOT_ENOUGH_DATA};

// Makes each child read of the record fail in turn: the routine returns that status and gives
// nothing out, no later child is read, and the parcel stands at the failed child. With no
// failure, every child is read once.
template <typename T>
void expectEachChildFailureStopsTheRoutine(const T& value, size_t children, const char* what) {
    using ::android::test::ParcelFaults;
    Parcel p;
    ASSERT_EQ(::hidlgen::writeTop(p, value), OK) << what;
    ASSERT_EQ(p.objectCount(), 1 + children) << what;
    for (size_t k = 0; k < children; ++k) {
        status_t err = kChildFailures[k % std::size(kChildFailures)];
        p.setDataPosition(0);
        ParcelFaults::failChildRead(p, k, err);
        const T* back = nullptr;
        EXPECT_EQ(::hidlgen::readTop(p, back), err) << what << " " << k;
        EXPECT_EQ(back, nullptr) << what << " " << k;
        EXPECT_EQ(ParcelFaults::childReads(p), k + 1) << what << " " << k;
        EXPECT_EQ(p.dataPosition(), p.objectAt(1 + k).position) << what << " " << k;
    }
    p.setDataPosition(0);
    ParcelFaults::failChildRead(p, children, ::android::NO_MEMORY);
    const T* back = nullptr;
    ASSERT_EQ(::hidlgen::readTop(p, back), OK) << what;
    EXPECT_EQ(ParcelFaults::childReads(p), children) << what;
    EXPECT_TRUE(*back == value) << what;
}

TEST(ImsCmTypes, InjectedChildFailureStopsEachEmbeddedRoutine) {
    expectEachChildFailureStopsTheRoutine(sampleConfig11("i"), 18, "1.1 configuration");
    expectEachChildFailureStopsTheRoutine(sampleConfig10("i"), 16, "1.0 configuration");
    expectEachChildFailureStopsTheRoutine(sampleUserConfig("i"), 8, "1.0 user configuration");
    expectEachChildFailureStopsTheRoutine(sampleConfig11("i").autoConfig, 1,
                                          "1.0 automatic configuration");
}

TEST(ImsCmTypes, EmptyStringsTravelAsEmptyChildren) {
    IMSCM_CONFIG_DATA c{};
    Parcel p;
    ASSERT_EQ(::hidlgen::writeTop(p, c), OK);
    ASSERT_EQ(p.objectCount(), 19u);
    p.setDataPosition(0);
    const IMSCM_CONFIG_DATA* back = nullptr;
    ASSERT_EQ(::hidlgen::readTop(p, back), OK);
    IMSCM_CONFIG_DATA copy = *back;
    for (auto [offset, s] : stringsOf(copy)) {
        EXPECT_EQ(s->size(), 0u) << offset;
        EXPECT_STREQ(s->c_str(), "") << offset;
    }
}

// Each of the five flags of the device configuration must arrive as 0 or 1.
TEST(ImsCmTypes, BoolOtherThanZeroOrOneIsRefused) {
    for (size_t flag = 0; flag < 5; ++flag) {
        for (uint8_t value : {uint8_t(2), uint8_t(0xff)}) {
            IMSCM_CONFIG_DATA c = sampleConfig11("b");
            Parcel p;
            ASSERT_EQ(::hidlgen::writeTop(p, c), OK);
            // The written buffer is the record itself: change the byte in place.
            std::memcpy(reinterpret_cast<uint8_t*>(&c) + 160 + flag, &value, 1);
            p.setDataPosition(0);
            const IMSCM_CONFIG_DATA* back = nullptr;
            EXPECT_NE(::hidlgen::readTop(p, back), OK) << flag << " " << int(value);
        }
    }
    IMSCM_CONFIG_DATA c = sampleConfig11("b");
    Parcel p;
    ASSERT_EQ(::hidlgen::writeTop(p, c), OK);
    p.setDataPosition(0);
    const IMSCM_CONFIG_DATA* back = nullptr;
    EXPECT_EQ(::hidlgen::readTop(p, back), OK);
}

}  // namespace
}  // namespace imscmtest
