// Call costs of the factory interface: a two-way call between two processes against a bare
// request and reply over the same kind of socket, and a passthrough call in one process.
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <androidtest/ChildProcess.h>
#include <androidtest/ServiceManagerProcess.h>
#include <hidl/HidlTransportSupport.h>
#include <vendor/orv/hardware/factory/1.0/BsFactory.h>

#include <chrono>
#include <cstring>
#include <memory>

#include "../test/TestFactory.h"

namespace {

using ::android::sp;
using factorytest::FactoryResult;
using factorytest::IFactory;
using factorytest::TestFactory;

// What a runApp request and its reply weigh on the wire, roughly.
constexpr size_t kRequestBytes = 160;
constexpr size_t kReplyBytes = 128;

// The baseline: one send and one receive per iteration. SOCK_SEQPACKET keeps message boundaries,
// so a single recv takes a whole request or reply and no framing is needed.
void BM_BareSocketRequestReply(benchmark::State& state) {
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_SEQPACKET, 0, fds) != 0) {
        state.SkipWithError("socketpair");
        return;
    }
    ::android::test::ChildProcess echo([fd = fds[1]] {
        char buf[4096];
        for (;;) {
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                return 0;
            // The 160-byte request has already filled the first 128 bytes of buf, so the reply
            // carries initialised data.
            if (::send(fd, buf, kReplyBytes, 0) < 0)
                return 1;
        }
    });
    ::close(fds[1]);
    char request[kRequestBytes];
    std::memset(request, 'r', sizeof request);
    char reply[4096];
    for (auto _ : state) {
        ::send(fds[0], request, sizeof request, 0);
        benchmark::DoNotOptimize(::recv(fds[0], reply, sizeof reply, 0));
    }
    ::close(fds[0]);
}
BENCHMARK(BM_BareSocketRequestReply)->Repetitions(5)->ReportAggregatesOnly(true);

// The manager is created before the server that registers with it, and is destroyed after it.
// Starting both outside the loop keeps process start-up out of the timing.
void BM_TwoWayCallAcrossProcesses(benchmark::State& state) {
    ::android::test::ServiceManagerProcess manager;
    ::android::test::ChildProcess server([] {
        sp<TestFactory> impl = new TestFactory;
        if (impl->registerAsService() != ::android::OK)
            return 1;
        ::android::hardware::joinRpcThreadpool();
        return 0;
    });
    using namespace std::chrono_literals;
    // The server registers from its own process at its own pace, so without this wait the lookup
    // below could run too early.
    if (!::android::test::waitForRegistration(IFactory::descriptor, "default", 10s)) {
        state.SkipWithError("service did not register");
        return;
    }
    sp<IFactory> factory = IFactory::getService();
    if (factory == nullptr) {
        state.SkipWithError("no service");
        return;
    }
    // Built once, so the loop times the call and not the construction of its strings.
    const ::android::hardware::hidl_string name("diagnostics"), cmd("--quick");
    for (auto _ : state) {
        factory->runApp(name, cmd, true,
                        [](const FactoryResult& r) { benchmark::DoNotOptimize(r.data.size()); });
    }
}
BENCHMARK(BM_TwoWayCallAcrossProcesses)->Repetitions(5)->ReportAggregatesOnly(true);

// Calls the wrapper directly in this process, with no parcel or socket. The argument flips on each
// pass, and the cast takes the bool out of the Return.
void BM_PassthroughTwoWayCall(benchmark::State& state) {
    sp<TestFactory> impl = new TestFactory;
    sp<IFactory> wrapper = new ::vendor::orv::hardware::factory::V1_0::BsFactory(impl);
    bool enable = false;
    for (auto _ : state) {
        benchmark::DoNotOptimize(static_cast<bool>(wrapper->chargerEnable(enable)));
        enable = !enable;
    }
}
BENCHMARK(BM_PassthroughTwoWayCall)->Repetitions(5)->ReportAggregatesOnly(true);

// As above, but the result comes back through a callback, so the cost of wrapping and running that
// callback is included.
void BM_PassthroughCallbackCall(benchmark::State& state) {
    sp<TestFactory> impl = new TestFactory;
    sp<IFactory> wrapper = new ::vendor::orv::hardware::factory::V1_0::BsFactory(impl);
    const ::android::hardware::hidl_string name("n"), cmd("c");
    for (auto _ : state) {
        wrapper->runApp(name, cmd, true,
                        [](const FactoryResult& r) { benchmark::DoNotOptimize(r.result); });
    }
}
// Five repetitions are run and just their aggregates, such as mean and deviation, are printed.
BENCHMARK(BM_PassthroughCallbackCall)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
