// A stand-in TEE connector service: the four interfaces, implemented so that a test can tell from
// the results what crossed. Commands are echoed; a command with buffers answers with a report of
// each handle it received, read the way a real service must read them (the descriptor checked
// with fstat before it is mapped, the offset checked against the command before the service
// writes there).
#pragma once

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include <vendor/orv/hardware/joruneconnector/1.0/IApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/IAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/IGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/IGPAppConnector.h>

#include "Buffers.h"

namespace teetest {

using ::android::sp;
using ::android::hardware::hidl_array;
using ::android::hardware::hidl_handle;
using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::Return;
using ::android::hardware::Void;
using ::vendor::orv::hardware::joruneconnector::V1_0::IApp;
using ::vendor::orv::hardware::joruneconnector::V1_0::IAppConnector;
using ::vendor::orv::hardware::joruneconnector::V1_0::IGPApp;
using ::vendor::orv::hardware::joruneconnector::V1_0::IGPAppConnector;
using ::vendor::orv::hardware::joruneconnector::V1_0::JORUNECom_ion_fd_data;
using ::vendor::orv::hardware::joruneconnector::V1_0::JORUNECom_ion_fd_info;

// What `load` hands back, chosen by the caller through loadParam.
enum LoadMode : uint32_t {
    kFresh = 0,        // a new application every time
    kSame = 1,         // the same application every time
    kNull = 2,         // no application
    kForeign = 3,      // an object whose descriptor has no stub or wrapper factory
    kMisbehaving = 4,  // an application whose result callbacks are never called
};

// Results the stand-in gives, so that tests can tell them apart from echoed values.
constexpr int32_t kUnloaded = 7;
constexpr int32_t kGPUnloaded = 11;
constexpr int32_t kRefused = -EINVAL;
constexpr int32_t kCancelled = -ECANCELED;
// invokeCommand with this commandParam blocks until requestCancellation; when entry 0 holds a
// pipe it writes one byte there first, so another process can tell that it is waiting.
constexpr uint32_t kBlockUntilCancelled = 0xb10c;
// closeSession with this commandParam answers with the number of descriptors open in the service.
constexpr uint32_t kCountDescriptors = 0xfdc0;
// How long a blocked command waits at most; tests never rely on it running out.
constexpr auto kBlockLimit = std::chrono::seconds(20);

// How many bytes of a buffer the report shows.
constexpr size_t kReportBytes = 16;

// A name that a real service would take as a path component is refused.
inline bool acceptableName(const hidl_string& name) {
    const std::string s(name.c_str(), name.size());
    return s.find('/') == std::string::npos && s.find("..") == std::string::npos &&
           s.find('\0') == std::string::npos;
}

// The report of one received entry, and the command with the buffer sizes written at the
// entries' offsets. Layout of a report line:
//   "[i] empty @off"
//   "[i] fds=F ints=I (a,b) file=dev:ino size=N data=<bytes> @off"
// with "kind=fifo" in place of size and data when the descriptor is not a regular file, and
// " offset-out-of-range" appended when the service could not write at the offset.
struct CommandRun {
    int32_t status = 0;
    std::string report;
    std::vector<uint8_t> command;
};

inline std::string describeFd(int fd, uint32_t* sizeOut, bool* regular) {
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return "fstat-failed";
    std::string out =
        "file=" + std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
    *regular = S_ISREG(st.st_mode);
    if (!*regular)
        return out + (S_ISFIFO(st.st_mode) ? " kind=fifo" : " kind=other");
    *sizeOut = static_cast<uint32_t>(std::min<off_t>(st.st_size, UINT32_MAX));
    out += " size=" + std::to_string(st.st_size);
    if (st.st_size <= 0)
        return out + " data=";
    // Map only what fstat says is there.
    const size_t length = static_cast<size_t>(st.st_size);
    void* map = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, fd, 0);
    if (map == MAP_FAILED)
        return out + " mmap-failed";
    out += " data=" + std::string(static_cast<const char*>(map), std::min(length, kReportBytes));
    ::munmap(map, length);
    return out;
}

inline CommandRun runCommand(const hidl_vec<uint8_t>& commandData,
                             const JORUNECom_ion_fd_info& fdInfo) {
    CommandRun run;
    run.command.assign(commandData.data(), commandData.data() + commandData.size());
    for (size_t i = 0; i < 4; ++i) {
        const JORUNECom_ion_fd_data& entry = fdInfo.data[i];
        const native_handle_t* nh = entry.fd_handle.getNativeHandle();
        std::string line = "[" + std::to_string(i) + "] ";
        if (nh == nullptr) {
            line += "empty";
        } else {
            line += "fds=" + std::to_string(nh->numFds) + " ints=" + std::to_string(nh->numInts);
            line += " (";
            for (int k = 0; k < nh->numInts; ++k)
                line += (k ? "," : "") + std::to_string(nh->data[nh->numFds + k]);
            line += ")";
            uint32_t size = 0;
            bool regular = false;
            if (nh->numFds > 0)
                line += " " + describeFd(nh->data[0], &size, &regular);
            // The service writes the buffer's size into the command at the entry's offset, as a
            // real one writes what it mapped; the offset comes from the client and is checked
            // against the command before anything is written.
            const size_t offset = entry.cmd_buf_offset;
            if (offset <= run.command.size() && run.command.size() - offset >= sizeof size) {
                memcpy(run.command.data() + offset, &size, sizeof size);
            } else {
                line += " offset-out-of-range";
                run.status = kRefused;
            }
        }
        line += " @" + std::to_string(entry.cmd_buf_offset);
        run.report += line + "\n";
    }
    return run;
}

inline hidl_vec<uint8_t> bytesOf(const std::string& s) {
    hidl_vec<uint8_t> v;
    v.resize(s.size());
    if (!s.empty())
        memcpy(v.data(), s.data(), s.size());
    return v;
}
inline std::string textOf(const hidl_vec<uint8_t>& v) {
    return std::string(reinterpret_cast<const char*>(v.data()), v.size());
}

// The result of a command with buffers: the report, then the command as the service changed it.
inline hidl_vec<uint8_t> resultOf(const CommandRun& run) {
    std::string out = run.report + "cmd=";
    out.append(reinterpret_cast<const char*>(run.command.data()), run.command.size());
    return bytesOf(out);
}

// Result callbacks: once, as the contract wants, or wrongly for the death tests.
enum class Reply { kOnce, kTwice, kNever };

template <typename Cb, typename... Args>
void reply(Reply how, const Cb& cb, const Args&... args) {
    if (how != Reply::kNever)
        cb(args...);
    if (how == Reply::kTwice)
        cb(args...);
}

struct TestApp : public IApp {
    using Interface = IApp;
    static constexpr const char* kForeignDescriptor = "vendor.orv.testing.tee@1.0::IForeignApp";
    Reply how = Reply::kOnce;
    std::atomic<int> calls{0};

    Return<int32_t> unload() override {
        ++calls;
        return kUnloaded;
    }
    Return<void> sendCommand(const hidl_vec<uint8_t>& commandData, uint32_t commandParam,
                             sendCommand_cb cb) override {
        ++calls;
        reply(how, cb, static_cast<int32_t>(commandParam), commandData);
        return Void();
    }
    Return<void> sendModifiedCommand(const hidl_vec<uint8_t>& commandData, uint32_t commandParam,
                                     const JORUNECom_ion_fd_info& fdInfo,
                                     sendModifiedCommand_cb cb) override {
        ++calls;
        (void)commandParam;
        CommandRun run = runCommand(commandData, fdInfo);
        reply(how, cb, run.status, resultOf(run));
        return Void();
    }
};

struct TestGPApp : public IGPApp {
    using Interface = IGPApp;
    static constexpr const char* kForeignDescriptor = "vendor.orv.testing.tee@1.0::IForeignGPApp";
    Reply how = Reply::kOnce;
    bool mayBlock = true;
    std::atomic<int> calls{0};

    Return<int32_t> unload() override {
        ++calls;
        return kGPUnloaded;
    }
    Return<void> invokeCommand(const hidl_vec<uint8_t>& commandData, uint32_t commandParam,
                               const JORUNECom_ion_fd_info& fdInfo, invokeCommand_cb cb) override {
        ++calls;
        if (commandParam == kBlockUntilCancelled && mayBlock) {
            reply(how, cb, waitForCancellation(fdInfo), hidl_vec<uint8_t>{});
            return Void();
        }
        CommandRun run = runCommand(commandData, fdInfo);
        reply(how, cb, run.status, resultOf(run));
        return Void();
    }
    Return<void> openSession(const hidl_vec<uint8_t>& commandData, uint32_t commandParam,
                             const JORUNECom_ion_fd_info& fdInfo, openSession_cb cb) override {
        ++calls;
        CommandRun run = runCommand(commandData, fdInfo);
        run.report = "open " + std::to_string(commandParam) + "\n" + run.report;
        reply(how, cb, run.status, resultOf(run));
        return Void();
    }
    Return<void> closeSession(const hidl_vec<uint8_t>& commandData, uint32_t commandParam,
                              closeSession_cb cb) override {
        ++calls;
        if (commandParam == kCountDescriptors) {
            reply(how, cb, static_cast<int32_t>(openFdCount()), commandData);
            return Void();
        }
        reply(how, cb, static_cast<int32_t>(commandParam), commandData);
        return Void();
    }
    // Gives the number of blocked commands it released.
    Return<int32_t> requestCancellation(uint32_t commandParam) override {
        ++calls;
        std::lock_guard<std::mutex> lock(mutex);
        lastCancellation = commandParam;
        int32_t released = waiting;
        cancelled = true;
        changed.notify_all();
        return released;
    }

    // Waits (bounded) until an invokeCommand blocks; for tests in the same process.
    bool waitUntilBlocked() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, kBlockLimit, [this] { return waiting > 0; });
    }

    std::mutex mutex;
    std::condition_variable changed;
    int waiting = 0;
    bool cancelled = false;
    uint32_t lastCancellation = 0;

  private:
    int32_t waitForCancellation(const JORUNECom_ion_fd_info& fdInfo) {
        std::unique_lock<std::mutex> lock(mutex);
        ++waiting;
        changed.notify_all();
        const native_handle_t* nh = fdInfo.data[0].fd_handle.getNativeHandle();
        if (nh != nullptr && nh->numFds > 0) {
            const char byte = 'w';
            (void)!::write(nh->data[0], &byte, 1);
        }
        bool released = changed.wait_for(lock, kBlockLimit, [this] { return cancelled; });
        --waiting;
        cancelled = false;
        return released ? kCancelled : 0;
    }
};

// An application object of an interface no library registered: it can be neither sent nor
// wrapped, though its chain names the application interface.
template <typename App>
struct Foreign : public App {
    Return<void> interfaceChain(typename App::interfaceChain_cb cb) override {
        cb(hidl_vec<hidl_string>{App::kForeignDescriptor, App::Interface::descriptor,
                                 ::android::hidl::base::V1_0::IBase::descriptor});
        return Void();
    }
    Return<void> interfaceDescriptor(typename App::interfaceDescriptor_cb cb) override {
        cb(App::kForeignDescriptor);
        return Void();
    }
};

// What load gives for a mode, shared by the two connectors.
template <typename App>
struct Loader {
    sp<App> same = new App;
    sp<App> misbehaving = [] {
        sp<App> app = new App;
        app->how = Reply::kNever;
        return app;
    }();

    sp<typename App::Interface> pick(uint32_t mode) {
        switch (mode) {
            case kFresh:
                return new App;
            case kSame:
                return same;
            case kForeign:
                return new Foreign<App>;
            case kMisbehaving:
                return misbehaving;
            default:
                return nullptr;
        }
    }
};

struct TestAppConnector : public IAppConnector {
    Reply how = Reply::kOnce;
    std::atomic<int> calls{0};
    Loader<TestApp> loader;
    std::mutex mutex;
    std::vector<std::string> names;  // first and second name of each load, as received

    Return<void> load(const hidl_string& firstName, const hidl_string& secondName,
                      uint32_t loadParam, load_cb cb) override {
        ++calls;
        {
            std::lock_guard<std::mutex> lock(mutex);
            names.emplace_back(firstName.c_str(), firstName.size());
            names.emplace_back(secondName.c_str(), secondName.size());
        }
        if (!acceptableName(firstName) || !acceptableName(secondName)) {
            reply(how, cb, kRefused, false, sp<IApp>());
            return Void();
        }
        sp<IApp> app = loader.pick(loadParam);
        reply(how, cb, int32_t(0), app != nullptr, app);
        return Void();
    }
};

struct TestGPAppConnector : public IGPAppConnector {
    Reply how = Reply::kOnce;
    std::atomic<int> calls{0};
    Loader<TestGPApp> loader;

    Return<void> load(const hidl_string& firstName, const hidl_string& secondName,
                      uint32_t loadParam, load_cb cb) override {
        ++calls;
        if (!acceptableName(firstName) || !acceptableName(secondName)) {
            reply(how, cb, kRefused, false, sp<IGPApp>());
            return Void();
        }
        sp<IGPApp> app = loader.pick(loadParam);
        reply(how, cb, int32_t(0), app != nullptr, app);
        return Void();
    }
};

}  // namespace teetest
