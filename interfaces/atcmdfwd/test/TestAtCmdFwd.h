// An IAtCmdFwd whose response spells out everything it received, so that a test can tell that
// each member of the command crossed intact.
#pragma once

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <string>

#include <vendor/orv/hardware/radio/atcmdfwd/1.0/IAtCmdFwd.h>

namespace atcmdtest {

using ::android::sp;
using ::android::hardware::hidl_string;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::AtCmd;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::AtCmdResponse;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::AtCmdResult;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::AtCmdToken;
using ::vendor::orv::hardware::radio::atcmdfwd::V1_0::IAtCmdFwd;

// name + "/" + opCode + "/" + num, then "/" + each of the 44 items. The name "die" ends the
// serving process in the middle of the call.
inline std::string spell(const AtCmd& cmd) {
    std::string s = std::string(cmd.name) + "/" + std::to_string(cmd.opCode) + "/" +
                    std::to_string(cmd.token.num);
    for (size_t i = 0; i < 44; ++i)
        s += "/" + std::string(cmd.token.items[i]);
    return s;
}

struct TestAtCmdFwd : public IAtCmdFwd {
    enum class Callback { Once, Twice, Never };
    Callback callback = Callback::Once;
    std::atomic<int> calls{0};

    Return<void> processAtCmd(const AtCmd& cmd, processAtCmd_cb cb) override {
        ++calls;
        if (cmd.name == "die")
            ::kill(::getpid(), SIGKILL);
        AtCmdResponse r;
        r.result = cmd.opCode == 0 ? AtCmdResult::ATCMD_RESULT_ERROR : AtCmdResult::ATCMD_RESULT_OK;
        r.response = spell(cmd);
        if (callback != Callback::Never)
            cb(r);
        if (callback == Callback::Twice)
            cb(r);
        return Void();
    }
};

// A command whose every slot holds a different text.
inline AtCmd sampleCommand(uint32_t num) {
    AtCmd cmd;
    cmd.name = "AT+CSQ";
    cmd.opCode = 7;
    cmd.token.num = num;
    for (size_t i = 0; i < 44; ++i)
        cmd.token.items[i] = "t" + std::to_string(i);
    return cmd;
}

}  // namespace atcmdtest
