// Random datagrams into the socket transport's reader, and what it assembles into the parcel
// reader, then every object read back as a stub would.
//
// Input: a sequence of datagrams, each a 2-byte little-endian length and that many bytes.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Binder.h>
#include <hwbinder/Parcel.h>

#include "Frame.h"

namespace {

using namespace android;
using namespace android::hardware;

// Every well-formed binder names one local object.
struct FixedCodec : public details::BinderCodec {
    // Nothing in this harness writes a parcel out, so encoding is refused.
    status_t encode(const sp<IBinder>&, WireBinder*) override { return BAD_TYPE; }
    // Nodes 0 to 4 all give the same object, so two binders in one message decode to equal
    // pointers; node 5 and above fails and leaves out untouched.
    status_t decode(const WireBinder& in, sp<IBinder>* out) override {
        if (in.node > 4)
            return BAD_VALUE;
        *out = binder;
        return OK;
    }
    sp<IBinder> binder = new BHwBinder();
};

// Goes through the objects by index whatever the earlier reads returned, so one failed read does
// not hide the objects after it.
void readEverything(const Parcel& p) {
    // The result is ignored, so a payload with a wrong token still has its objects read.
    p.enforceInterface("a.b@1.0::IFoo");
    int32_t i;
    p.readInt32(&i);
    for (size_t k = 0; k < p.objectCount(); ++k) {
        Parcel::ObjectInfo o = p.objectAt(k);
        // Each read starts at its own object's offset, wherever the read before it left the
        // position.
        p.setDataPosition(o.position);
        const void* data = nullptr;
        size_t handle;
        switch (o.kind) {
            case Parcel::ObjectKind::kBuffer:
                if (o.hasParent) {
                    p.readNullableEmbeddedBuffer(o.size, &handle, o.parent, o.parentOffset, &data);
                } else if (p.readBuffer(o.size, &handle, &data) == OK && o.size == 16) {
                    // Read it as a string header, trusting nothing in it.
                    const auto* s = static_cast<const hidl_string*>(data);
                    size_t after = p.dataPosition();
                    (void)after;
                    // The 16 bytes are raw input until this call succeeds, so c_str() is followed
                    // only afterwards; strlen then walks to the terminator that an accepted string
                    // must have.
                    if (readEmbeddedFromParcel(*s, p, handle, 0) == OK) {
                        volatile size_t n = strlen(s->c_str());
                        (void)n;
                    }
                }
                // data starts null, so a read that sets nothing is skipped; otherwise loading byte
                // size - 1 touches the end of the claimed extent.
                if (data != nullptr && o.size > 0) {
                    volatile uint8_t last = static_cast<const uint8_t*>(data)[o.size - 1];
                    (void)last;
                }
                break;
            case Parcel::ObjectKind::kNativeHandle: {
                const native_handle_t* h = nullptr;
                if (o.hasParent) {
                    p.readNullableEmbeddedNativeHandle(o.parent, o.parentOffset, &h);
                } else {
                    p.readNullableNativeHandleNoDup(&h);
                }
                if (h != nullptr && h->numInts > 0) {
                    // Descriptors come first in data, so 2 descriptors and 3 integers make this
                    // index 4, the last integer.
                    volatile int last = h->data[h->numFds + h->numInts - 1];
                    (void)last;
                }
                break;
            }
            case Parcel::ObjectKind::kBinder: {
                sp<IBinder> b;
                p.readNullableStrongBinder(&b);
                break;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    details::FrameReader reader;
    FixedCodec codec;
    size_t at = 0;
    while (at + 2 <= size) {
        size_t len = data[at] | (size_t(data[at + 1]) << 8);
        at += 2;
        // A length beyond the input is cut to what is left: 10 with 3 bytes remaining feeds 3.
        if (len > size - at)
            len = size - at;
        if (reader.feed(data + at, len, {}) != OK)
            return 0;
        at += len;
        if (reader.complete()) {
            // The loop goes on with the same reader, so one input can hold several messages.
            details::Message m = reader.take();
            Parcel p;
            if (details::BinderCodec::deserialize(m.payload.data(), m.payload.size(), {}, &codec,
                                                  &p) == OK) {
                readEverything(p);
            }
        }
    }
    return 0;
}
