// A data handler with no controller behind it: the test decides what Init gives, sees what was
// sent and plays the controller's packets.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>

#include <hci/DataHandler.h>
#include <hci/DataHandlerControl.h>

namespace android {
namespace hardware {
namespace bluetooth {
namespace V1_0 {
namespace implementation {

namespace {

// An entry is made by the first lookup of its type, so asking about an unused protocol finds empty
// callbacks, running false and zero counts. CleanUp keeps the callbacks, which is why deliver
// still works after it.
struct Protocol {
    InitializeCallback init;
    DataReadCallback read;
    bool running = false;
    int inits = 0;
    int cleanUps = 0;
};

// The mutex guards the data below it. Init, CleanUp and SendData signal changed after touching
// what the wait functions or a test may look at.
struct State {
    std::mutex mutex;
    std::condition_variable changed;
    bool initResult = true;
    int initCalls = 0;
    std::map<ProtocolType, Protocol> protocols;
    std::vector<testing::SentPacket> sent;
};

State& state() {
    static State* s = new State;  // lives for the process, as the real handler does
    return *s;
}

DataHandler gHandler;

}  // namespace

bool DataHandler::Init(ProtocolType type, InitializeCallback init_cb,
                       DataReadCallback data_read_cb) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Counted before initResult is looked at, so a refused Init satisfies waitForInit too. The
    // lock is held until return, so a woken waiter finds the callbacks already stored.
    ++s.initCalls;
    Protocol& p = s.protocols[type];
    ++p.inits;
    s.changed.notify_all();
    // A refused Init leaves the callbacks and running as an earlier successful one set them.
    if (!s.initResult)
        return false;
    p.init = std::move(init_cb);
    p.read = std::move(data_read_cb);
    p.running = true;
    return true;
}

void DataHandler::CleanUp(ProtocolType type) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    Protocol& p = s.protocols[type];
    p.running = false;
    ++p.cleanUps;
    s.changed.notify_all();
}

DataHandler* DataHandler::Get() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    for (auto& [type, p] : s.protocols) {
        // One running protocol of whatever type is enough, since the same handler object serves
        // them all and its state lives in State.
        if (p.running)
            return &gHandler;
    }
    return nullptr;
}

size_t DataHandler::SendData(ProtocolType type, HciPacketType packet_type, const uint8_t* data,
                             size_t length) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    // The bytes are copied, so the caller may reuse its buffer. The packet is recorded even when
    // the protocol is not running.
    s.sent.push_back({type, packet_type, std::vector<uint8_t>(data, data + length)});
    s.changed.notify_all();
    return length;
}

namespace testing {

void DataHandlerControl::reset() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initResult = true;
    s.initCalls = 0;
    s.protocols.clear();
    s.sent.clear();
}

void DataHandlerControl::setInitResult(bool started) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    s.initResult = started;
}

bool DataHandlerControl::completeInit(ProtocolType type, bool success) {
    InitializeCallback cb;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        // Copied under the lock but called after its release: the mutex is not recursive, so a
        // callback that calls SendData or CleanUp would otherwise deadlock.
        cb = s.protocols[type].init;
    }
    if (!cb)
        return false;
    cb(success);
    return true;
}

bool DataHandlerControl::deliver(ProtocolType type, HciPacketType packetType,
                                 std::vector<uint8_t> bytes) {
    DataReadCallback cb;
    {
        State& s = state();
        std::lock_guard<std::mutex> lock(s.mutex);
        cb = s.protocols[type].read;
    }
    if (!cb)
        return false;
    // The callback runs on the calling thread and gets a pointer to this local, which is gone once
    // deliver returns.
    hidl_vec<uint8_t> packet(bytes);
    cb(packetType, &packet);
    return true;
}

std::vector<SentPacket> DataHandlerControl::sent() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.sent;
}

int DataHandlerControl::initCalls() {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.initCalls;
}

int DataHandlerControl::cleanUpCalls(ProtocolType type) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.protocols[type].cleanUps;
}

bool DataHandlerControl::running(ProtocolType type) {
    State& s = state();
    std::lock_guard<std::mutex> lock(s.mutex);
    return s.protocols[type].running;
}

bool DataHandlerControl::waitForInit(int n, int timeoutMs) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // Counts the Init calls of all protocols together since the last reset: with n = 2, one for
    // TYPE_BT and one for TYPE_FM are enough. Gives false if the time runs out first.
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return s.initCalls >= n; });
}

bool DataHandlerControl::waitForCleanUp(ProtocolType type, int n, int timeoutMs) {
    State& s = state();
    std::unique_lock<std::mutex> lock(s.mutex);
    // This count belongs to one protocol and is a total, so waiting for its second CleanUp since
    // the reset takes n = 2.
    return s.changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return s.protocols[type].cleanUps >= n; });
}

}  // namespace testing
}  // namespace implementation
}  // namespace V1_0
}  // namespace bluetooth
}  // namespace hardware
}  // namespace android
