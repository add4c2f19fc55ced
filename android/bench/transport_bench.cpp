// Latency of the binder transport against a bare request-and-reply over the same kind of socket
// between two processes, measured in the same run.

#include <benchmark/benchmark.h>

#include <string>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/BpHwBase.h>
#include <androidtest/ChildProcess.h>
#include <androidtest/ServiceManagerProcess.h>
#include <androidtest/SocketEchoProcess.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/ServiceManagement.h>

namespace {

using android::sp;
using android::hardware::hidl_string;
using android::hidl::base::V1_0::IBase;
using namespace std::chrono_literals;

// A request about the size of a call with one short string argument.
constexpr size_t kRequestBytes = 96;

void BM_BareSocketRoundTrip(benchmark::State& state) {
    android::test::SocketEchoProcess echo;
    if (!echo.running()) {
        state.SkipWithError("cannot start the echo process");
        return;
    }
    char request[kRequestBytes] = {1};
    for (auto _ : state) {
        if (!echo.roundTrip(request, sizeof(request))) {
            state.SkipWithError("round trip failed");
            break;
        }
    }
}
BENCHMARK(BM_BareSocketRoundTrip)->UseRealTime();

// Serves an IBase from another process, found through a service-manager process.
struct RemoteBase {
    RemoteBase()
        : service(
              [] {
                  struct Plain : public IBase {};
                  sp<IBase> obj = new Plain();
                  if (!android::hardware::defaultServiceManager()
                           ->add("bench", obj)
                           .withDefault(false)) {
                      return 1;
                  }
                  android::hardware::joinRpcThreadpool();
                  return 0;
              },
              android::test::ChildProcess::Start::kOnRelease) {
        service.release();
        if (android::test::waitForRegistration(IBase::descriptor, "bench", 10s)) {
            remote = android::hardware::defaultServiceManager()
                         ->get(IBase::descriptor, "bench")
                         .withDefault(nullptr);
        }
    }
    android::test::ServiceManagerProcess manager;
    android::test::ChildProcess service;
    sp<IBase> remote;
};

// Two-way call with a string result, between two processes.
void BM_RemoteInterfaceDescriptor(benchmark::State& state) {
    RemoteBase r;
    if (r.remote == nullptr) {
        state.SkipWithError("no remote object");
        return;
    }
    size_t total = 0;
    for (auto _ : state) {
        auto ret = r.remote->interfaceDescriptor([&](const hidl_string& d) { total += d.size(); });
        if (!ret.isOk()) {
            state.SkipWithError("call failed");
            break;
        }
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_RemoteInterfaceDescriptor)->UseRealTime();

void BM_RemotePing(benchmark::State& state) {
    RemoteBase r;
    if (r.remote == nullptr) {
        state.SkipWithError("no remote object");
        return;
    }
    for (auto _ : state) {
        if (!r.remote->ping().isOk()) {
            state.SkipWithError("call failed");
            break;
        }
    }
}
BENCHMARK(BM_RemotePing)->UseRealTime();

// The same call through the stub in this process: serialisation without the socket.
void BM_InProcessInterfaceDescriptor(benchmark::State& state) {
    struct Plain : public IBase {};
    sp<IBase> impl = new Plain();
    sp<IBase> proxy =
        new android::hidl::base::V1_0::BpHwBase(new android::hidl::base::V1_0::BnHwBase(impl));
    size_t total = 0;
    for (auto _ : state) {
        proxy->interfaceDescriptor([&](const hidl_string& d) { total += d.size(); });
    }
    benchmark::DoNotOptimize(total);
}
BENCHMARK(BM_InProcessInterfaceDescriptor);

}  // namespace

BENCHMARK_MAIN();
