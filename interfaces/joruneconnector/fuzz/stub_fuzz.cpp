// Random requests to the four stubs of the TEE connector package, as the socket transport would
// hand them over, descriptors included. The stubs and the runtime must refuse what does not fit
// and never crash, leak a descriptor or read past what was received; the stand-in service reads
// every handle it is given (fstat, then a mapping of what fstat reports).
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

#include <vendor/orv/hardware/joruneconnector/1.0/BnHwApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BnHwGPAppConnector.h>

#include "../test/TestTee.h"
#include "Targets.h"

namespace {

using ::android::sp;
using ::android::status_t;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using namespace ::vendor::orv::hardware::joruneconnector::V1_0;

struct Stubs {
    Stubs() {
        gpApp->mayBlock = false;
        app = new BnHwApp(new teetest::TestApp);
        appConnector = new BnHwAppConnector(new teetest::TestAppConnector);
        gp = new BnHwGPApp(gpApp);
        gpConnector = new BnHwGPAppConnector(new teetest::TestGPAppConnector);
        // Every descriptor given to a request is a duplicate of this small buffer.
        buffer = ::memfd_create("fuzz", MFD_CLOEXEC);
        (void)!::write(buffer, "fuzz buffer", 11);
    }
    sp<teetest::TestGPApp> gpApp = new teetest::TestGPApp;
    sp<::android::hidl::base::V1_0::BnHwBase> app, appConnector, gp, gpConnector;
    int buffer = -1;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3)
        return 0;
    static Stubs stubs;
    const teefuzz::Target& target = teefuzz::kTargets[data[0] % teefuzz::kTargetCount];
    const uint32_t flags = data[1] & IBinder::FLAG_ONEWAY;
    std::vector<int> fds;
    for (size_t i = 0; i < data[2] % (teefuzz::kMaxFuzzFds + 1); ++i)
        fds.push_back(::dup(stubs.buffer));
    teetest::NoBinders codec;
    Parcel request;
    // Takes the descriptors in all cases.
    if (::android::hardware::details::BinderCodec::deserialize(data + 3, size - 3, std::move(fds),
                                                               &codec, &request) != ::android::OK) {
        return 0;
    }
    sp<::android::hidl::base::V1_0::BnHwBase> stub;
    switch (target.stub) {
        case teefuzz::Stub::kApp:
            stub = stubs.app;
            break;
        case teefuzz::Stub::kAppConnector:
            stub = stubs.appConnector;
            break;
        case teefuzz::Stub::kGPApp:
            stub = stubs.gp;
            break;
        case teefuzz::Stub::kGPAppConnector:
            stub = stubs.gpConnector;
            break;
    }
    Parcel reply;
    stub->onTransact(target.code, request, &reply, flags, [](Parcel&) {});
    return 0;
}
