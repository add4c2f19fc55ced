// vendor-flash as its users run it: the executable itself, against the emulated device, its
// output read through a pipe or a pseudo-terminal.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <pty.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>

#include "tools/flash/testing/device_test.h"
#include "tools/flash/testing/test_support.h"

namespace flash {
namespace {

namespace fs = std::filesystem;

using testing::DeviceTest;
using testing::kUserSectors;
using testing::slurp;
using testing::text_of;

// The exit codes the README documents.
constexpr int kUsage = 2, kPlanError = 3, kLinkError = 4, kNak = 5, kMismatch = 6,
              kInterrupted = 130;

struct ToolRun {
    int code = -1;
    std::string out;  // standard output and standard error as they were interleaved
};

// Runs vendor-flash with `args`. `watch` sees the output so far whenever more arrives.
ToolRun run_tool(const std::vector<std::string>& args, bool terminal = false,
                 const std::function<void(const std::string&, pid_t)>& watch = {}) {
    ToolRun r;
    int rd = -1, wr = -1;
    if (terminal) {
        termios raw{};
        cfmakeraw(&raw);  // no newline translation: the bytes arrive as the tool wrote them
        if (::openpty(&rd, &wr, nullptr, &raw, nullptr) != 0) {
            ADD_FAILURE() << "openpty: " << std::strerror(errno);
            return r;
        }
    } else {
        int p[2];
        if (::pipe(p) != 0) {
            ADD_FAILURE() << "pipe: " << std::strerror(errno);
            return r;
        }
        rd = p[0];
        wr = p[1];
    }
    std::vector<std::string> argv_s{FLASH_TOOL};
    argv_s.insert(argv_s.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& s : argv_s) {
        argv.push_back(s.data());
    }
    argv.push_back(nullptr);
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(wr, 1);
        ::dup2(wr, 2);
        ::close(rd);
        ::close(wr);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(wr);
    char buf[4096];
    for (;;) {
        ssize_t n = ::read(rd, buf, sizeof buf);
        if (n > 0) {
            r.out.append(buf, static_cast<size_t>(n));
            if (watch) {
                watch(r.out, pid);
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;  // end of the pipe; EIO on a terminal whose other side is closed
        }
    }
    ::close(rd);
    int status = 0;
    ::waitpid(pid, &status, 0);
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return r;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) {
        out.push_back(l);
    }
    return out;
}

size_t count_lines(const std::string& text, const std::regex& re) {
    auto lines = lines_of(text);
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) {
        return std::regex_search(l, re);
    }));
}

TEST(ToolCommandLine, HelpVersionAndOptionsItDoesNotKnow) {
    ToolRun help = run_tool({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.out.find("usage: vendor-flash"), std::string::npos) << help.out;
    for (const char* command :
         {"flash", "read", "digest", "erase", "info", "bootable", "power", "gpt", "demo"}) {
        SCOPED_TRACE(command);
        ToolRun r = run_tool({command, "--help"});
        EXPECT_EQ(r.code, 0) << r.out;
        EXPECT_NE(r.out.find(std::string("vendor-flash ") + command), std::string::npos) << r.out;
    }
    ToolRun version = run_tool({"--version"});
    EXPECT_EQ(version.code, 0);
    EXPECT_TRUE(std::regex_search(version.out, std::regex("^vendor-flash [0-9]+\\.[0-9]+")))
        << version.out;

    struct Case {
        std::vector<std::string> args;
        std::string named;  // what the message must name
    } cases[] = {
        {{"read", "--strat", "0", "--count", "1", "--out", "x"}, "--strat"},
        {{"flash", "--plan", "plan.xml"}, "--plan"},
        {{"info", "--out", "x"}, "--out"},
        {{"info", "--verfy"}, "--verfy"},
        {{"flash"}, "PLAN"},
        {{"read", "--start", "0", "--count", "4"}, "--out"},
        {{"erase", "--start", "5"}, "--count"},
        {{"power", "sleep"}, "sleep"},
        {{"bootable"}, "N"},
        {{"flahs", "plan.xml"}, "flahs"},
        {{}, "usage"},
    };
    for (const Case& c : cases) {
        std::string joined;
        for (const auto& a : c.args) {
            joined += a + " ";
        }
        SCOPED_TRACE(joined);
        ToolRun r = run_tool(c.args);
        EXPECT_EQ(r.code, kUsage) << r.out;
        EXPECT_NE(r.out.find(c.named), std::string::npos) << r.out;
    }
}

// What the README tells a user is what the tool does.
TEST(ToolCommandLine, ReadmeCommandFormsAndExitCodesAreTheTools) {
    std::string readme = text_of(FLASH_README);
    auto section = readme.find("## The PC flashing tool");
    ASSERT_NE(section, std::string::npos);
    auto commands = readme.find("Commands:", section);
    ASSERT_NE(commands, std::string::npos);
    std::string sentence = readme.substr(commands, readme.find(". ", commands) - commands);
    std::vector<std::string> forms;
    std::regex quoted("`([^`]+)`");
    for (std::sregex_iterator it(sentence.begin(), sentence.end(), quoted), end; it != end; ++it) {
        forms.push_back((*it)[1]);
    }
    ASSERT_GE(forms.size(), 9u) << sentence;
    ToolRun help = run_tool({"--help"});
    for (const auto& form : forms) {
        EXPECT_NE(help.out.find("vendor-flash " + form), std::string::npos)
            << "README form `" << form << "` is not in the usage:\n"
            << help.out;
    }
    std::string tail = readme.substr(section);
    for (int code : {0, kUsage, kPlanError, kLinkError, kNak, kMismatch, kInterrupted}) {
        EXPECT_NE(tail.find("| " + std::to_string(code) + " |"), std::string::npos)
            << "exit code " << code << " is not documented";
    }
}

// The device serves, and the tool is its only host.
#define START_FOR_TOOL(...) \
    do {                    \
        card(__VA_ARGS__);  \
        START_DEVICE();     \
        link = Link();      \
    } while (0)

class ToolTest : public DeviceTest {
  protected:
    ToolRun tool(std::vector<std::string> args, bool terminal = false,
                 const std::function<void(const std::string&, pid_t)>& watch = {}) {
        args.push_back("--link");
        args.push_back(link_path);
        return run_tool(args, terminal, watch);
    }

    // A plan file whose elements are the given lines, one per line from line 2 on.
    std::string plan(const std::vector<std::string>& elements, const std::string& where = "") {
        std::string d = where.empty() ? dir : where;
        fs::create_directories(d);
        std::ofstream out(d + "/plan.xml");
        out << "<data>\n";
        for (const auto& e : elements) {
            out << "  " << e << "\n";
        }
        out << "</data>\n";
        return d + "/plan.xml";
    }

    static std::string program(const std::string& file, uint64_t start, uint64_t sectors = 0,
                               int partition = 0) {
        std::string s = "<program filename=\"" + file + "\" start_sector=\"" +
                        std::to_string(start) + "\" physical_partition_number=\"" +
                        std::to_string(partition) + "\"";
        if (sectors) {
            s += " num_partition_sectors=\"" + std::to_string(sectors) + "\"";
        }
        return s + "/>";
    }
};

TEST_F(ToolTest, NoDeviceOnTheLinkSaysSoAndHowToStartIt) {
    // Nothing at the path, and a socket file left behind by a device that has ended.
    const std::string missing = dir + "/none.sock";
    const std::string stale = dir + "/stale.sock";
    int fd = ::socket(AF_UNIX, SOCK_SEQPACKET, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, stale.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    for (const std::string& path : {missing, stale}) {
        SCOPED_TRACE(path);
        ToolRun r = run_tool({"info", "--link", path});
        EXPECT_EQ(r.code, kLinkError) << r.out;
        EXPECT_NE(r.out.find("no device is running at " + path), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("flash_programmer --emmc DIR --fuses FILE --link " + path),
                  std::string::npos)
            << r.out;
    }
}

TEST_F(ToolTest, ExitCodesTellANakAMismatchAndAPlanError) {
    START_FOR_TOOL();
    std::string img = image("a.bin", 4096, 1);
    ASSERT_EQ(tool({"flash", plan({program("a.bin", 8)})}).code, 0);

    // A NAK is shown with the logs before it, also without --verbose.
    ToolRun nak =
        tool({"read", "--start", "0", "--count", "4", "--out", dir + "/o.bin", "--partition", "5"});
    EXPECT_EQ(nak.code, kNak) << nak.out;
    EXPECT_NE(nak.out.find("Invalid physical partition 5"), std::string::npos) << nak.out;
    EXPECT_NE(nak.out.find("NAK"), std::string::npos) << nak.out;

    std::string other = image("other.bin", 4096, 2);
    ToolRun differs = tool({"digest", "--start", "8", "--count", "8", "--compare", other});
    EXPECT_EQ(differs.code, kMismatch) << differs.out;
    ToolRun same = tool({"digest", "--start", "8", "--count", "8", "--compare", img});
    EXPECT_EQ(same.code, 0) << same.out;

    ToolRun missing = tool({"flash", plan({program("gone.bin", 8)})});
    EXPECT_EQ(missing.code, kPlanError) << missing.out;
    EXPECT_EQ(tool({"flash", dir + "/no-such-plan.xml"}).code, kPlanError);

    // A signed table for another hardware identity: the logs before the NAK and after it.
    ToolRun refused = tool({"info", "--hw-id", "1234"});
    EXPECT_EQ(refused.code, kNak) << refused.out;
    const size_t at = refused.out.find("device: NAK");
    ASSERT_NE(at, std::string::npos) << refused.out;
    EXPECT_LT(refused.out.find("ERROR: Failed to authenticate Digital Signature"), at)
        << refused.out;
    EXPECT_NE(refused.out.find("Reset validation state. Expecting Digital signature", at),
              std::string::npos)
        << refused.out;
}

TEST_F(ToolTest, ProgressNamesTheImageAndShowsBytesRateAndTimeLeft) {
    START_FOR_TOOL();
    image("a.bin", 1024 * 1024, 1);
    image("b.bin", 300 * 1024, 2);
    std::string p = plan({program("a.bin", 0), program("b.bin", 4096)});
    ToolRun r = tool({"flash", p, "--verify"});
    ASSERT_EQ(r.code, 0) << r.out;
    // Periodic lines through a pipe, each with the image, bytes of its total, rate, time left.
    const std::string line = ": [0-9.]+ (bytes|KiB|MiB) of ";
    EXPECT_GE(count_lines(r.out, std::regex("^a\\.bin" + line + "1\\.0 MiB, .*/s, .* left")), 3u)
        << r.out;
    EXPECT_GE(count_lines(r.out, std::regex("^b\\.bin" + line + "300\\.0 KiB")), 1u) << r.out;
    EXPECT_GE(count_lines(r.out, std::regex("^verify a\\.bin" + line + "1\\.0 MiB")), 1u) << r.out;
    // The device's logs are not shown, nor its count of sectors left to hash.
    EXPECT_EQ(r.out.find("device:"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("sectors more to hash"), std::string::npos) << r.out;

    ToolRun read = tool({"read", "--start", "0", "--count", "2048", "--out", dir + "/back.bin"});
    ASSERT_EQ(read.code, 0) << read.out;
    EXPECT_GE(count_lines(read.out, std::regex("^read 0" + line + "1\\.0 MiB")), 2u) << read.out;
    ToolRun digest = tool({"digest", "--start", "0", "--count", "2048"});
    ASSERT_EQ(digest.code, 0) << digest.out;
    EXPECT_GE(count_lines(digest.out, std::regex("^digest 0" + line + "1\\.0 MiB")), 2u)
        << digest.out;
    EXPECT_EQ(digest.out.find("sectors more to hash"), std::string::npos) << digest.out;

    // --verbose shows the device's logs; --log keeps all of them in a file instead.
    ToolRun verbose = tool({"digest", "--start", "0", "--count", "8", "--verbose"});
    ASSERT_EQ(verbose.code, 0) << verbose.out;
    EXPECT_NE(verbose.out.find("device: Hash start sector 0 num sectors 8"), std::string::npos)
        << verbose.out;
    ToolRun logged = tool({"flash", p, "--verify", "--log", dir + "/device-logs.txt"});
    ASSERT_EQ(logged.code, 0) << logged.out;
    EXPECT_EQ(logged.out.find("device:"), std::string::npos) << logged.out;
    std::string logs = text_of(dir + "/device-logs.txt");
    EXPECT_NE(logs.find("Hash start sector 0 num sectors 2048"), std::string::npos) << logs;
    EXPECT_NE(logs.find("sectors more to hash"), std::string::npos) << logs;
}

TEST_F(ToolTest, ProgressOnATerminalIsOneLineRedrawnInPlace) {
    START_FOR_TOOL();
    image("a.bin", 2 * 1024 * 1024, 3);
    ToolRun r = tool({"flash", plan({program("a.bin", 0)})}, true);
    ASSERT_EQ(r.code, 0) << r.out;
    size_t redraws = 0;
    for (size_t at = r.out.find("\ra.bin: "); at != std::string::npos;
         at = r.out.find("\ra.bin: ", at + 1)) {
        ++redraws;
    }
    EXPECT_GE(redraws, 10u) << r.out;
    EXPECT_EQ(count_lines(r.out, std::regex("a\\.bin: ")), 1u) << r.out;
    EXPECT_EQ(count_lines(r.out, std::regex("2\\.0 MiB of 2\\.0 MiB")), 1u) << r.out;
}

TEST_F(ToolTest, CtrlCEndsCleanlySayingWhatWasAndWasNotWritten) {
    START_FOR_TOOL("", 262144);  // 128 MiB
    image("first.bin", 64 * 1024, 1);
    image("big.bin", 48 * 1024 * 1024, 2);
    image("last.bin", 64 * 1024, 3);
    std::string p =
        plan({program("first.bin", 0), program("big.bin", 1024), program("last.bin", 200000)});
    bool sent = false;
    ToolRun r = tool({"flash", p}, false, [&](const std::string& out, pid_t tool_pid) {
        // Once the big image is on its way, the device is held still so that the tool cannot
        // finish before Ctrl-C reaches it.
        if (!sent && out.find("big.bin: ") != std::string::npos) {
            ::kill(pid, SIGSTOP);
            ::kill(tool_pid, SIGINT);
            sent = true;
        }
    });
    ::kill(pid, SIGCONT);
    ASSERT_TRUE(sent) << r.out;
    EXPECT_EQ(r.code, kInterrupted) << r.out;
    EXPECT_TRUE(std::regex_search(r.out, std::regex("written: first\\.bin")) &&
                std::regex_search(r.out, std::regex("partly written: big\\.bin")) &&
                std::regex_search(r.out, std::regex("not written: last\\.bin")))
        << r.out;
    auto card = user_area();
    auto first = slurp(dir + "/first.bin");
    ASSERT_GE(card.size(), first.size());
    EXPECT_TRUE(std::equal(first.begin(), first.end(), card.begin()));
}

TEST_F(ToolTest, PlanIsCheckedBeforeAnythingIsSent) {
    START_FOR_TOOL();
    image("good.bin", 8192, 1);
    image("long.bin", 8192, 2);
    image("short.bin", 1024, 3);
    std::string p = plan({
        program("good.bin", 100),     // line 2
        program("long.bin", 300, 8),  // line 3: 16 sectors of image, 8 of range
        "<patch filename=\"DISK\" start_sector=\"1\" byte_offset=\"16\" size_in_bytes=\"9\" "
        "value=\"0\" physical_partition_number=\"0\"/>",  // line 4
        program("missing.bin", 500),                      // line 5
        program("short.bin", 600, 8),                     // line 6: 2 sectors of image, 8 of range
        program("good.bin", 110),                         // line 7: overlaps line 2
        "<patch filename=\"DISK\" start_sector=\"1\" byte_offset=\"16\" size_in_bytes=\"4\" "
        "value=\"CRC32(1,92\" physical_partition_number=\"0\"/>",  // line 8
    });
    ToolRun r = tool({"flash", p});
    EXPECT_EQ(r.code, kPlanError) << r.out;
    for (const char* want :
         {"plan.xml:3: error: ", "plan.xml:4: error: ", "plan.xml:5: error: ",
          "plan.xml:6: warning: ", "plan.xml:7: warning: ", "plan.xml:8: error: "}) {
        EXPECT_NE(r.out.find(want), std::string::npos) << want << "\n" << r.out;
    }
    EXPECT_NE(r.out.find("missing.bin"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("line 2"), std::string::npos) << "the overlap names both lines\n" << r.out;
    EXPECT_EQ(r.out.find("plan.xml:2:"), std::string::npos) << r.out;
    auto card = user_area();
    EXPECT_TRUE(std::all_of(card.begin(), card.end(), [](uint8_t b) { return b == 0; }))
        << "nothing of the plan reached the card";

    // Warnings alone do not stop the run.
    ToolRun warned = tool({"flash", plan({program("short.bin", 600, 8)})});
    EXPECT_EQ(warned.code, 0) << warned.out;
    EXPECT_NE(warned.out.find("plan.xml:2: warning: "), std::string::npos) << warned.out;
}

TEST_F(ToolTest, ImagesAreFoundBesideThePlanAndOnTheSearchPath) {
    START_FOR_TOOL();
    fs::create_directories(dir + "/plans");
    fs::create_directories(dir + "/images");
    testing::pattern_file(dir + "/plans", "beside.bin", 4096, 4);
    testing::pattern_file(dir + "/images", "away.bin", 4096, 5);
    std::string p = plan({program("beside.bin", 0), program("away.bin", 64)}, dir + "/plans");
    ToolRun without = tool({"flash", p});
    EXPECT_EQ(without.code, kPlanError) << without.out;
    EXPECT_NE(without.out.find("plan.xml:3: error: "), std::string::npos) << without.out;
    EXPECT_NE(without.out.find("away.bin"), std::string::npos) << without.out;

    ToolRun with = tool(
        {"flash", p, "--search-path", dir + "/nothing-here", "--search-path", dir + "/images"});
    ASSERT_EQ(with.code, 0) << with.out;
    auto card = user_area();
    auto away = slurp(dir + "/images/away.bin");
    auto beside = slurp(dir + "/plans/beside.bin");
    EXPECT_TRUE(std::equal(beside.begin(), beside.end(), card.begin()));
    EXPECT_TRUE(std::equal(away.begin(), away.end(), card.begin() + 64 * 512));
}

TEST_F(ToolTest, InfoIsReadableTextAndEraseNamesWhatItErases) {
    START_FOR_TOOL("product_name=CARD42\nserial=123456\n");
    ToolRun info = tool({"info"});
    ASSERT_EQ(info.code, 0) << info.out;
    EXPECT_TRUE(std::regex_search(info.out, std::regex("total blocks +16384")) &&
                std::regex_search(info.out, std::regex("block size +512")) &&
                std::regex_search(info.out, std::regex("physical partitions +4")) &&
                std::regex_search(info.out, std::regex("serial number +123456")) &&
                std::regex_search(info.out, std::regex("product name +CARD42")))
        << info.out;
    EXPECT_EQ(info.out.find("&quot;"), std::string::npos) << info.out;
    EXPECT_EQ(info.out.find('{'), std::string::npos) << info.out;

    image("p1.bin", 8192, 6);
    ASSERT_EQ(tool({"flash", plan({program("p1.bin", 0, 0, 1)})}).code, 0);
    auto before = slurp(dir + "/emmc/part1.img");
    ASSERT_FALSE(std::all_of(before.begin(), before.end(), [](uint8_t b) { return b == 0; }));
    ToolRun range = tool({"erase", "--partition", "1", "--start", "2", "--count", "3"});
    ASSERT_EQ(range.code, 0) << range.out;
    EXPECT_NE(range.out.find("erased sectors 2 to 4 of physical partition 1"), std::string::npos)
        << range.out;
    ToolRun whole = tool({"erase", "--partition", "1"});
    ASSERT_EQ(whole.code, 0) << whole.out;
    EXPECT_NE(whole.out.find("erased the whole of physical partition 1"), std::string::npos)
        << whole.out;
    auto after = slurp(dir + "/emmc/part1.img");
    EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace flash
