#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <cutils/native_handle.h>
#include <utils/Errors.h>
#include <utils/RefBase.h>

namespace android {
namespace test {
class ParcelFaults;
}
namespace hardware {

class IBinder;

namespace details {
class BinderCodec;
}

// A request or reply: a stream of scalars, plus objects (buffers, native handles, binders) that
// the stream refers to by position. A buffer may be embedded in an earlier buffer: it is linked
// by the parent's handle and the offset, in the parent, of the 8-byte pointer to it. After a
// parcel has crossed (in-process or between processes) those pointers point at the received
// copies, which live as long as the parcel.
//
// Writes keep pointers to the caller's buffers and native handles; they must stay valid until
// the parcel has been sent. Every read is checked against what was received: a read past the end,
// or of an object of the wrong kind, size, parent or offset, fails without side effects.
class Parcel {
  public:
    Parcel();
    ~Parcel();
    Parcel(const Parcel&) = delete;
    Parcel& operator=(const Parcel&) = delete;

    const uint8_t* data() const;
    size_t dataSize() const;
    size_t dataAvail() const;
    size_t dataPosition() const;
    void setDataPosition(size_t pos) const;
    // Empties the parcel (closing the descriptors it owns).
    void freeData();

    status_t writeInterfaceToken(const char* interface);
    // True when the next item is the given interface token.
    bool enforceInterface(const char* interface) const;

    status_t write(const void* data, size_t len);
    status_t writeInt8(int8_t val);
    status_t writeUint8(uint8_t val);
    status_t writeInt16(int16_t val);
    status_t writeUint16(uint16_t val);
    status_t writeInt32(int32_t val);
    status_t writeUint32(uint32_t val);
    status_t writeInt64(int64_t val);
    status_t writeUint64(uint64_t val);
    status_t writeFloat(float val);
    status_t writeDouble(double val);
    status_t writeBool(bool val);
    // The characters and a zero byte; null is refused.
    status_t writeCString(const char* str);

    status_t read(void* outData, size_t len) const;
    status_t readInt8(int8_t* pArg) const;
    status_t readUint8(uint8_t* pArg) const;
    status_t readInt16(int16_t* pArg) const;
    status_t readUint16(uint16_t* pArg) const;
    status_t readInt32(int32_t* pArg) const;
    status_t readUint32(uint32_t* pArg) const;
    status_t readInt64(int64_t* pArg) const;
    status_t readUint64(uint64_t* pArg) const;
    status_t readFloat(float* pArg) const;
    status_t readDouble(double* pArg) const;
    status_t readBool(bool* pArg) const;
    // Null when no zero-terminated string lies at the position.
    const char* readCString() const;

    // Buffers: handle receives the object's handle, for embedded buffers and native handles.
    status_t writeBuffer(const void* buffer, size_t length, size_t* handle);
    status_t writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                 size_t parent_buffer_handle, size_t parent_offset);
    status_t readBuffer(size_t buffer_size, size_t* buffer_handle, const void** buffer_out) const;
    status_t readNullableBuffer(size_t buffer_size, size_t* buffer_handle,
                                const void** buffer_out) const;
    status_t readEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                size_t parent_buffer_handle, size_t parent_offset,
                                const void** buffer_out) const;
    // A null buffer is accepted only when buffer_size is 0: a buffer that should hold data but
    // is absent is refused (BAD_VALUE), as is one of any other size.
    status_t readNullableEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                        size_t parent_buffer_handle, size_t parent_offset,
                                        const void** buffer_out) const;

    // Native handles: the descriptors travel with the parcel; a received handle and its
    // descriptors belong to the parcel.
    status_t writeEmbeddedNativeHandle(const native_handle_t* handle, size_t parent_buffer_handle,
                                       size_t parent_offset);
    status_t readEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                      const native_handle_t** handle) const;
    status_t readNullableEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                              const native_handle_t** handle) const;
    status_t writeNativeHandleNoDup(const native_handle_t* handle);
    status_t readNativeHandleNoDup(const native_handle_t** handle) const;
    status_t readNullableNativeHandleNoDup(const native_handle_t** handle) const;

    // Binders; null is allowed.
    status_t writeStrongBinder(const sp<IBinder>& val);
    status_t readNullableStrongBinder(sp<IBinder>* val) const;
    // As readNullableStrongBinder, but a null binder gives UNEXPECTED_NULL.
    status_t readStrongBinder(sp<IBinder>* val) const;
    sp<IBinder> readStrongBinder() const;

    // Inspection, for tests: the objects in the order they were written or received.
    enum class ObjectKind { kBuffer, kNativeHandle, kBinder };
    struct ObjectInfo {
        ObjectKind kind;
        size_t position;      // where the object stands in the scalar stream
        bool isNull;          // null buffer, handle or binder
        bool hasParent;       // embedded in an earlier buffer
        size_t parent;        // handle of that buffer
        size_t parentOffset;  // offset of the pointer in it
        const void* data;     // buffer bytes
        size_t size;          // buffer length
        const native_handle_t* handle;
        sp<IBinder> binder;
    };
    size_t objectCount() const;
    ObjectInfo objectAt(size_t index) const;

  private:
    friend class details::BinderCodec;
    friend class BHwBinder;
    friend class BpHwBinder;
    friend class ProcessState;
    friend struct ParcelWire;
    friend class ::android::test::ParcelFaults;

    // Test-only: see androidtest/ParcelFaults.h.
    void failChildRead(size_t nth, status_t err) const;
    size_t childReadsSinceFault() const;

    struct Object;
    struct Impl;
    std::unique_ptr<Impl> mImpl;
};

namespace details {

// Translates binders to and from their wire form (a process address and a node number) for one
// peer. The socket transport and the in-process path each give their own.
class BinderCodec {
  public:
    struct WireBinder {
        std::string address;  // empty for a null binder
        uint64_t node = 0;
    };
    virtual ~BinderCodec() = default;
    virtual status_t encode(const sp<IBinder>& binder, WireBinder* out) = 0;
    virtual status_t decode(const WireBinder& in, sp<IBinder>* out) = 0;

    // A parcel as bytes plus the descriptors that travel with it. Fails when the parcel cannot be
    // sent (a binder that cannot be encoded, too much data).
    static status_t serialize(const Parcel& parcel, BinderCodec* codec, std::vector<uint8_t>* bytes,
                              std::vector<int>* fds);
    // Fills an empty parcel from received bytes. Takes the descriptors in all cases (they are
    // closed on failure). Every length, offset and count is checked against the bytes.
    static status_t deserialize(const uint8_t* bytes, size_t size, std::vector<int>&& fds,
                                BinderCodec* codec, Parcel* parcel);
};

// Upper bounds on what one parcel may carry.
constexpr size_t kMaxParcelBytes = 16 * 1024 * 1024;
constexpr size_t kMaxParcelObjects = 64 * 1024;
constexpr size_t kMaxParcelFds = 1024;

}  // namespace details
}  // namespace hardware
}  // namespace android
