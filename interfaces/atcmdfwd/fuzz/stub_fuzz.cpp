// Random requests to the AT-command forwarding stub.
#include <hidltest/StubFuzz.h>
#include <vendor/orv/hardware/radio/atcmdfwd/1.0/BnHwAtCmdFwd.h>

#include <string>

namespace {

using ::android::hardware::Return;
using ::android::hardware::Void;
using namespace ::vendor::orv::hardware::radio::atcmdfwd::V1_0;

// Reads every member, so that a bad read shows up under the sanitizers.
struct FuzzAtCmdFwd : public IAtCmdFwd {
    Return<void> processAtCmd(const AtCmd& cmd, processAtCmd_cb cb) override {
        AtCmdResponse r;
        r.result = static_cast<AtCmdResult>(cmd.opCode % 3);
        std::string all = std::string(cmd.name) + std::to_string(cmd.token.num);
        for (size_t i = 0; i < 44; ++i)
            all += cmd.token.items[i];
        r.response = all;
        cb(r);
        return Void();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static ::android::sp<BnHwAtCmdFwd> stub = new BnHwAtCmdFwd(new FuzzAtCmdFwd);
    static const std::vector<uint32_t> codes = ::hidltest::fuzzCodes(1);
    ::hidltest::fuzzStub(*stub, codes, data, size);
    return 0;
}
