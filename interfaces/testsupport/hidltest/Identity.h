// Checks that every package's tests make of the identity a local implementation reports, and of
// the messages a lookup logs when the service manager hands out an object of another interface.
#pragma once

#include <androidtest/InterfaceChain.h>
#include <androidtest/LogRecorder.h>
#include <androidtest/ScriptedServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <gtest/gtest.h>
#include <log/log.h>

#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#ifdef HIDLTEST_OPENSSL
#include <openssl/sha.h>
#endif

namespace hidltest {

// chain: the descriptors the object must report, its own first and the base interface's last.
// The hash chain has a digest per descriptor, the base interface's last, no two alike.
inline void expectLocalIdentity(::android::hidl::base::V1_0::IBase& impl,
                                const std::vector<std::string>& chain) {
    using ::android::hardware::hidl_array;
    using ::android::hardware::hidl_string;
    using ::android::hardware::hidl_vec;
    using ::android::hidl::base::V1_0::DebugInfo;
    EXPECT_FALSE(impl.isRemote());
    std::vector<std::string> got;
    ASSERT_TRUE(::android::test::interfaceChainOf(impl, &got));
    EXPECT_EQ(got, chain);
    std::string descriptor;
    impl.interfaceDescriptor([&](const hidl_string& d) { descriptor = d; });
    EXPECT_EQ(descriptor, chain.front());
    std::vector<hidl_array<uint8_t, 32>> hashes;
    impl.getHashChain(
        [&](const hidl_vec<hidl_array<uint8_t, 32>>& h) { hashes.assign(h.begin(), h.end()); });
    ASSERT_EQ(hashes.size(), chain.size());
    EXPECT_TRUE(
        (hashes.back() == hidl_array<uint8_t, 32>(::android::hidl::base::V1_0::kIBaseHash)));
    for (size_t i = 0; i < hashes.size(); ++i) {
        for (size_t j = i + 1; j < hashes.size(); ++j)
            EXPECT_TRUE(hashes[i] != hashes[j]) << i << " " << j;
    }
    DebugInfo info{};
    impl.getDebugInfo([&](const DebugInfo& i) { info = i; });
    EXPECT_EQ(info.pid, -1);
    EXPECT_EQ(info.ptr, 0u);
    EXPECT_EQ(info.arch, sizeof(void*) == 8 ? DebugInfo::Architecture::IS_64BIT
                                            : DebugInfo::Architecture::IS_32BIT);
}

// The digest a hash chain holds at `index`, as the object reports it.
inline ::android::hardware::hidl_array<uint8_t, 32> hashAt(::android::hidl::base::V1_0::IBase& obj,
                                                           size_t index) {
    ::android::hardware::hidl_array<uint8_t, 32> out;
    obj.getHashChain(
        [&](const ::android::hardware::hidl_vec<::android::hardware::hidl_array<uint8_t, 32>>& h) {
            if (index < h.size())
                out = h[index];
        });
    return out;
}

#ifdef HIDLTEST_OPENSSL
// The build machine's OpenSSL cross-checks the digest of a definition file (none in ARM builds).
inline ::android::hardware::hidl_array<uint8_t, 32> definitionDigest(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    const std::string hal = text.str();
    EXPECT_FALSE(hal.empty()) << path;
    ::android::hardware::hidl_array<uint8_t, 32> digest;
    SHA256(reinterpret_cast<const unsigned char*>(hal.data()), hal.size(), digest.data());
    return digest;
}
#endif

// Scripted service managers in place of the process's own while it lives.
struct ScriptedManagers {
    ::android::sp<::android::test::ScriptedServiceManager> hw =
        new ::android::test::ScriptedServiceManager;
    ::android::sp<::android::test::ScriptedServiceManager> passthrough =
        new ::android::test::ScriptedServiceManager;
    ::android::test::ServiceManagerOverride override{hw, passthrough};
};

// getService finds the object in-process through the passthrough manager and wraps it in the
// package's passthrough wrapper Bs; asked for the stub itself, it hands out the object.
template <typename I, typename Bs>
void expectPassthroughWrapped(const ::android::sp<I>& impl) {
    using ::android::sp;
    using ::android::hardware::Return;
    using ::android::hidl::base::V1_0::IBase;
    ScriptedManagers managers;
    managers.passthrough->onGet = [&](const std::string&, const std::string&) -> Return<sp<IBase>> {
        return sp<IBase>(impl);
    };
    sp<I> wrapped = I::getService();
    ASSERT_NE(wrapped, nullptr);
    EXPECT_NE(dynamic_cast<Bs*>(wrapped.get()), nullptr);
    EXPECT_FALSE(wrapped->isRemote());
    EXPECT_EQ(I::getService("default", true).get(), impl.get());
}

// tryGetService of the package must ask for descriptor, refuse `other` and log under tag
// name + ": received incompatible service; bug in hwservicemanager?".
inline void expectIncompatibleServiceRefused(
    const std::function<bool()>& tryGetServiceIsNull, const std::string& descriptor,
    const std::string& tag, const std::string& name,
    const ::android::sp<::android::hidl::base::V1_0::IBase>& other) {
    using ::android::sp;
    using ::android::hardware::Return;
    using ::android::hidl::base::V1_0::IBase;
    ScriptedManagers managers;
    ::android::test::LogRecorder logs;
    managers.hw->onGetTransport = [](const std::string&, const std::string&) {
        return ::android::test::ScriptedServiceManager::Transport::HWBINDER;
    };
    std::string asked;
    managers.hw->onGet = [&](const std::string& fq, const std::string&) -> Return<sp<IBase>> {
        asked = fq;
        return other;
    };
    EXPECT_TRUE(tryGetServiceIsNull());
    EXPECT_EQ(asked, descriptor);
    EXPECT_TRUE(logs.contains(ANDROID_LOG_WARN, tag,
                              name + ": received incompatible service; bug in hwservicemanager?"));
}

}  // namespace hidltest
