// Writes the seed inputs of joruneconnector_stub_fuzz (committed beside this file): one real
// request of each method, as its proxy writes it, with buffers in the info records.
//   joruneconnector_make_corpus <directory>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <androidtest/ForwardingBinder.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwAppConnector.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwGPApp.h>
#include <vendor/orv/hardware/joruneconnector/1.0/BpHwGPAppConnector.h>

#include "../test/Buffers.h"
#include "Targets.h"

namespace {

using ::android::sp;
using ::android::status_t;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using namespace ::vendor::orv::hardware::joruneconnector::V1_0;

// Keeps the serialised request; with no target the call then fails.
struct Recorder : public ::android::test::ForwardingBinder {
    // Serialises before forwarding, because the forwarded call fails here and the bytes must
    // already be held by then. Each transaction replaces the previous record, so a request has to
    // be saved before the next proxy call.
    status_t transact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                      TransactCallback callback) override {
        teetest::NoBinders codec;
        std::vector<int> fds;
        bytes.clear();
        ::android::hardware::details::BinderCodec::serialize(data, &codec, &bytes, &fds);
        // Just the number of descriptors is kept. The fuzz target duplicates its own small buffer
        // that many times, so the seed needs no real descriptors.
        fdCount = fds.size();
        return ForwardingBinder::transact(code, data, reply, flags, callback);
    }
    std::vector<uint8_t> bytes;
    size_t fdCount = 0;
};

// Linear search for the position of the pair in kTargets, which becomes the first byte of the
// seed. For example (kGPApp, 2) gives 5, and the target's modulo by kTargetCount leaves that
// unchanged. A pair that is not listed gives 0.
size_t targetIndex(teefuzz::Stub stub, uint32_t code) {
    for (size_t i = 0; i < teefuzz::kTargetCount; ++i) {
        if (teefuzz::kTargets[i].stub == stub && teefuzz::kTargets[i].code == code)
            return i;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: %s <directory>\n", argv[0]);
        return 2;
    }
    const std::string dir = argv[1];
    sp<Recorder> rec = new Recorder;
    // Writes the three head bytes and then the last recorded request. The zero flags byte makes
    // the request two-way. A descriptor count up to kMaxFuzzFds passes the target's modulo 9
    // unchanged.
    auto save = [&](const char* name, teefuzz::Stub stub, uint32_t code) {
        std::ofstream out(dir + "/" + name, std::ios::binary);
        const uint8_t head[3] = {uint8_t(targetIndex(stub, code)), 0, uint8_t(rec->fdCount)};
        out.write(reinterpret_cast<const char*>(head), 3);
        out.write(reinterpret_cast<const char*>(rec->bytes.data()),
                  std::streamsize(rec->bytes.size()));
    };
    teetest::MemFd mem("seed");
    teetest::Handle h({mem.fd, mem.fd}, {1, 2});
    JORUNECom_ion_fd_info info = teetest::emptyInfo();
    info.data[0].fd_handle = h.nh;
    info.data[2].fd_handle = h.nh;
    // The command has 8 bytes, so a four-byte value written at offset 4 fills bytes 4 to 7 and
    // just fits.
    info.data[2].cmd_buf_offset = 4;
    hidl_vec<uint8_t> cmd(8);
    auto vecCb = [](int32_t, const hidl_vec<uint8_t>&) {};
    // All four proxies share one recorder, so save needs no argument telling which proxy made the
    // call.
    sp<IApp> app = new BpHwApp(rec);
    sp<IGPApp> gp = new BpHwGPApp(rec);
    sp<IAppConnector> connector = new BpHwAppConnector(rec);
    sp<IGPAppConnector> gpConnector = new BpHwGPAppConnector(rec);
    using teefuzz::Stub;
    app->unload();
    save("app_unload", Stub::kApp, 1);
    app->sendCommand(cmd, 1, vecCb);
    save("app_sendCommand", Stub::kApp, 2);
    app->sendModifiedCommand(cmd, 1, info, vecCb);
    save("app_sendModifiedCommand", Stub::kApp, 3);
    connector->load("ta", "main", 0, [](int32_t, bool, const sp<IApp>&) {});
    save("appconnector_load", Stub::kAppConnector, 1);
    gp->invokeCommand(cmd, 1, info, vecCb);
    save("gpapp_invokeCommand", Stub::kGPApp, 2);
    // The empty info gives a seed whose four handles are null, beside the seeds that carry
    // descriptors.
    gp->openSession(cmd, 1, teetest::emptyInfo(), vecCb);
    save("gpapp_openSession", Stub::kGPApp, 3);
    gp->closeSession(cmd, 1, vecCb);
    save("gpapp_closeSession", Stub::kGPApp, 4);
    gp->requestCancellation(1);
    save("gpapp_requestCancellation", Stub::kGPApp, 5);
    gpConnector->load("gp", "main", 1, [](int32_t, bool, const sp<IGPApp>&) {});
    save("gpappconnector_load", Stub::kGPAppConnector, 1);
    return 0;
}
