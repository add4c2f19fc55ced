/*
 * Holds a message as a stream of scalars plus a table of objects (buffers, native handles,
 * binders), and converts the two to bytes and descriptors and back. Writing an object puts a
 * marker in the stream and an entry in the table. Reads share one position and find an object by
 * where its marker stands, so they normally follow the order of the writes. Written buffers and
 * handles are borrowed from the caller, while received ones belong to the parcel until release.
 * Deserializing checks the whole layout before it builds anything.
 */
#include <hwbinder/Parcel.h>

#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <limits>

#include <hwbinder/IBinder.h>

namespace android {
namespace hardware {
namespace {

// These bits go onto the wire as they are, and deserialize refuses any bit outside kKnownFlags, so
// a new flag must be added to that mask too.
constexpr uint32_t kFlagHasParent = 1u << 0;
constexpr uint32_t kFlagNull = 1u << 1;
constexpr uint32_t kKnownFlags = kFlagHasParent | kFlagNull;

// Bytes an object takes in the scalar stream: its kind and index, which readers ignore but
// which keep scalar reads from running through objects unnoticed.
constexpr size_t kObjectMarkerSize = 8;

// The pointer slot that an embedded buffer or handle is linked at.
constexpr size_t kPointerSize = 8;

// Rounds up to a multiple of 4: 5 becomes 8, and 8 stays 8.
constexpr size_t pad4(size_t n) {
    return (n + 3) & ~size_t(3);
}
constexpr size_t pad8(size_t n) {
    return (n + 7) & ~size_t(7);
}

// The counts must be checked before use, since serialize takes them as loop bounds and copy sizes.
bool validHandle(const native_handle_t* h) {
    return h->version == static_cast<int>(sizeof(native_handle_t)) && h->numFds >= 0 &&
           h->numInts >= 0 && h->numFds <= NATIVE_HANDLE_MAX_FDS &&
           h->numInts <= NATIVE_HANDLE_MAX_INTS;
}

}  // namespace

// One table entry. parent is the index of another entry, and parentOffset is the byte offset of
// the pointer slot in that buffer; both mean something only with kFlagHasParent. In a parcel being
// written, data and handle point at the caller's memory, which must stay valid until it is
// serialized. In a received one they point into blob and ownedHandles.
struct Parcel::Object {
    explicit Object(ObjectKind k) : kind(k) {}
    ObjectKind kind;
    uint32_t flags = 0;
    size_t position = 0;
    size_t parent = 0;
    size_t parentOffset = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    const native_handle_t* handle = nullptr;
    sp<IBinder> binder;

    bool isNull() const { return flags & kFlagNull; }
    bool hasParent() const { return flags & kFlagHasParent; }
};

struct Parcel::Impl {
    std::vector<uint8_t> data;
    // Mutable because the read methods are const yet advance it.
    mutable size_t pos = 0;
    // Sorted by position without any sorting: writes only append to the stream, and deserialize
    // refuses a table that is out of order. objectAtPos depends on this.
    std::vector<Object> objects;
    // What was received: buffers (8-aligned) and the handles whose descriptors we own.
    std::unique_ptr<uint64_t[]> blob;
    std::vector<native_handle_t*> ownedHandles;
    // Set only by tests: which child read is to fail, and how many have been tried.
    struct ChildReadFault {
        size_t nth;
        status_t err;
        size_t reads = 0;
    };
    std::unique_ptr<ChildReadFault> fault;

    ~Impl() { release(); }

    // Empties the parcel for reuse as well as for destruction. Pointers obtained from earlier
    // reads of received buffers and handles are dead after this, and the received descriptors are
    // closed.
    void release() {
        for (native_handle_t* h : ownedHandles) {
            native_handle_close(h);
            native_handle_delete(h);
        }
        ownedHandles.clear();
        fault.reset();
        objects.clear();
        blob.reset();
        data.clear();
        pos = 0;
    }

    status_t append(const void* bytes, size_t len) {
        // Comparing with the limit minus len avoids a sum that could wrap for a huge len. The
        // first test keeps that subtraction from going below zero.
        if (len > details::kMaxParcelBytes || data.size() > details::kMaxParcelBytes - len) {
            return NO_MEMORY;
        }
        size_t at = data.size();
        // The padding is zero-filled and keeps the next write 4-aligned: 5 bytes appended at 4
        // make the stream 12 long.
        data.resize(at + pad4(len), 0);
        if (len)
            memcpy(&data[at], bytes, len);
        return OK;
    }

    // Returns the table index through handle, which callers pass back as the parent of embedded
    // objects.
    status_t addObject(Object&& obj, size_t* handle) {
        if (objects.size() >= details::kMaxParcelObjects)
            return NO_MEMORY;
        // Must be taken before the marker is appended, because readers look for the object where
        // its marker starts.
        obj.position = data.size();
        uint32_t marker[2] = {static_cast<uint32_t>(obj.kind),
                              static_cast<uint32_t>(objects.size())};
        // The entry is stored only once its marker is in the stream, so a failure here leaves
        // stream and table in agreement.
        status_t err = append(marker, sizeof(marker));
        if (err != OK)
            return err;
        if (handle)
            *handle = objects.size();
        objects.push_back(std::move(obj));
        return OK;
    }

    // The object standing at the read position, or null.
    const Object* objectAtPos(size_t* index) const {
        // Finds the first object at or after pos, which counts only on an exact match. With
        // objects at 0 and 12, a position of 4 finds the one at 12 and yields null.
        auto it = std::lower_bound(objects.begin(), objects.end(), pos,
                                   [](const Object& o, size_t p) { return o.position < p; });
        if (it == objects.end() || it->position != pos)
            return nullptr;
        *index = static_cast<size_t>(it - objects.begin());
        return &*it;
    }

    // A parent for an embedded object: an earlier, non-null buffer with room for the pointer.
    bool validParent(size_t parent, size_t parentOffset) const {
        // Only objects already in the table qualify, so a parent precedes its children and cycles
        // cannot arise.
        if (parent >= objects.size())
            return false;
        const Object& p = objects[parent];
        // The size is tested first so that the subtraction cannot wrap. A 16-byte buffer accepts
        // offsets 0 to 8.
        return p.kind == ObjectKind::kBuffer && !p.isNull() && p.size >= kPointerSize &&
               parentOffset <= p.size - kPointerSize;
    }

    static Object bufferObject(const void* buffer, size_t length) {
        Object obj(ObjectKind::kBuffer);
        // Null is decided by the pointer alone: a non-null buffer of length 0 is a present, empty
        // buffer.
        obj.flags = buffer == nullptr ? kFlagNull : 0;
        obj.data = static_cast<const uint8_t*>(buffer);
        obj.size = length;
        return obj;
    }

    static Object handleObject(const native_handle_t* handle) {
        Object obj(ObjectKind::kNativeHandle);
        obj.flags = handle == nullptr ? kFlagNull : 0;
        obj.handle = handle;
        return obj;
    }

    status_t addEmbeddedObject(Object&& obj, size_t parent, size_t parentOffset, size_t* handle) {
        // Checked before the object is added, so a bad parent leaves the parcel unchanged.
        if (!validParent(parent, parentOffset))
            return BAD_VALUE;
        obj.flags |= kFlagHasParent;
        obj.parent = parent;
        obj.parentOffset = parentOffset;
        return addObject(std::move(obj), handle);
    }

    // Where a read expects its object: at the top level, or at an offset in a parent buffer.
    struct Place {
        bool embedded;
        size_t parent;
        size_t offset;
        static Place top() { return {false, 0, 0}; }
        static Place in(size_t parent, size_t offset) { return {true, parent, offset}; }
    };

    // The failure a test has set for this read, or OK.
    status_t injectedFailure(const Place& at) const {
        // Top-level reads are neither failed nor counted.
        if (!at.embedded || !fault)
            return OK;
        // nth counts from zero, so 2 fails the third embedded read. The count goes on rising
        // afterwards, so exactly one read fails while childReadsSinceFault still reports the later
        // ones.
        return fault->reads++ == fault->nth ? fault->err : OK;
    }

    // The object at the read position, if it has the kind and place the read expects and is
    // present unless the read takes null.
    status_t expectObject(ObjectKind kind, const Place& at, bool nullable, size_t* index,
                          const Object** out) const {
        // The position is not moved here, so after any failure the caller still stands at the same
        // object.
        const Object* obj = objectAtPos(index);
        if (obj == nullptr)
            return BAD_VALUE;
        if (obj->kind != kind)
            return BAD_TYPE;
        // An embedded object cannot be read as a top-level one or the other way round, even when
        // its kind is right.
        if (obj->hasParent() != at.embedded)
            return BAD_VALUE;
        // The reader has to name the very slot the writer linked, which ties the object to the
        // pointer field it belongs to.
        if (at.embedded && (obj->parent != at.parent || obj->parentOffset != at.offset))
            return BAD_VALUE;
        if (obj->isNull() && !nullable)
            return UNEXPECTED_NULL;
        *out = obj;
        return OK;
    }

    // A buffer must have exactly the size the reader expects.
    status_t readBufferObject(const Place& at, bool nullable, size_t size, size_t* handle,
                              const void** data) const {
        size_t index;
        const Object* obj;
        // Comes before the lookup, so an injected error leaves the position alone, as a real one
        // does.
        status_t err = injectedFailure(at);
        if (err != OK)
            return err;
        err = expectObject(ObjectKind::kBuffer, at, nullable, &index, &obj);
        if (err != OK)
            return err;
        // Embedded buffers carry the data of vectors and strings: one that should hold bytes
        // but is absent is refused.
        if (obj->isNull() ? at.embedded && size != 0 : obj->size != size)
            return BAD_VALUE;
        // The index serves as parent_buffer_handle when the children of this buffer are read.
        if (handle)
            *handle = index;
        *data = obj->isNull() ? nullptr : obj->data;
        // Steps over the marker only, since the bytes of the buffer are not in the scalar stream.
        pos += kObjectMarkerSize;
        return OK;
    }

    status_t readHandleObject(const Place& at, bool nullable,
                              const native_handle_t** handle) const {
        size_t index;
        const Object* obj;
        status_t err = injectedFailure(at);
        if (err != OK)
            return err;
        // There is no size to compare for a handle; kind, place and null are the whole check.
        err = expectObject(ObjectKind::kNativeHandle, at, nullable, &index, &obj);
        if (err != OK)
            return err;
        *handle = obj->isNull() ? nullptr : obj->handle;
        pos += kObjectMarkerSize;
        return OK;
    }
};

Parcel::Parcel() : mImpl(new Impl) {}
Parcel::~Parcel() = default;

const uint8_t* Parcel::data() const {
    return mImpl->data.data();
}
size_t Parcel::dataSize() const {
    return mImpl->data.size();
}
size_t Parcel::dataAvail() const {
    // setDataPosition can put the position past the end, where a plain subtraction would wrap to a
    // huge value.
    return mImpl->pos >= mImpl->data.size() ? 0 : mImpl->data.size() - mImpl->pos;
}
size_t Parcel::dataPosition() const {
    return mImpl->pos;
}
void Parcel::setDataPosition(size_t pos) const {
    // Accepts any value: the scalar and string reads compare the position with the stream size,
    // and the object lookup just finds nothing there.
    mImpl->pos = pos;
}
void Parcel::freeData() {
    mImpl->release();
}

status_t Parcel::writeInterfaceToken(const char* interface) {
    return writeCString(interface);
}

bool Parcel::enforceInterface(const char* interface) const {
    // After a mismatch the token can be read again. After a match the position stays behind the
    // token, at the first argument.
    size_t saved = mImpl->pos;
    const char* token = readCString();
    if (token != nullptr && interface != nullptr && strcmp(token, interface) == 0)
        return true;
    mImpl->pos = saved;
    return false;
}

status_t Parcel::write(const void* data, size_t len) {
    if (data == nullptr && len > 0)
        return BAD_VALUE;
    return mImpl->append(data, len);
}

// Defines a write and read pair for each type. Both go through the padded raw calls, so even an
// int8_t takes 4 bytes in the stream, and reader and writer must use the same width to stay in
// step for larger types.
#define PARCEL_SCALAR(Name, Type)                   \
    status_t Parcel::write##Name(Type val) {        \
        return write(&val, sizeof(val));            \
    }                                               \
    status_t Parcel::read##Name(Type* pArg) const { \
        return read(pArg, sizeof(*pArg));           \
    }

PARCEL_SCALAR(Int8, int8_t)
PARCEL_SCALAR(Uint8, uint8_t)
PARCEL_SCALAR(Int16, int16_t)
PARCEL_SCALAR(Uint16, uint16_t)
PARCEL_SCALAR(Int32, int32_t)
PARCEL_SCALAR(Uint32, uint32_t)
PARCEL_SCALAR(Int64, int64_t)
PARCEL_SCALAR(Uint64, uint64_t)
PARCEL_SCALAR(Float, float)
PARCEL_SCALAR(Double, double)
#undef PARCEL_SCALAR

status_t Parcel::writeBool(bool val) {
    // A bool travels as a full 32-bit integer, and readBool takes any non-zero value as true.
    return writeInt32(val ? 1 : 0);
}

status_t Parcel::readBool(bool* pArg) const {
    int32_t v;
    status_t err = readInt32(&v);
    // The output is left untouched when the read fails.
    if (err == OK)
        *pArg = v != 0;
    return err;
}

status_t Parcel::writeCString(const char* str) {
    if (str == nullptr)
        return BAD_VALUE;
    // The terminator is stored too, because readCString searches for it: "abc" takes 4 bytes and
    // "abcd" takes 8.
    return mImpl->append(str, strlen(str) + 1);
}

status_t Parcel::read(void* outData, size_t len) const {
    const size_t size = mImpl->data.size();
    // The position may already lie past the end, so it is compared first to keep the subtraction
    // from wrapping. This can follow from an ordinary read: a received stream of 5 bytes, read
    // whole, leaves the position at 8.
    if (mImpl->pos > size || len > size - mImpl->pos)
        return NOT_ENOUGH_DATA;
    if (len)
        memcpy(outData, &mImpl->data[mImpl->pos], len);
    mImpl->pos += pad4(len);
    return OK;
}

// Returns a pointer into the stream itself, not a copy. It becomes invalid when the parcel is
// freed or a later write makes the stream grow.
const char* Parcel::readCString() const {
    const size_t size = mImpl->data.size();
    if (mImpl->pos >= size)
        return nullptr;
    const char* start = reinterpret_cast<const char*>(&mImpl->data[mImpl->pos]);
    // The search stops at the end of the stream, so an unterminated string gives null and the
    // position does not move.
    const void* end = memchr(start, '\0', size - mImpl->pos);
    if (end == nullptr)
        return nullptr;
    size_t len = static_cast<const char*>(end) - start;
    // Counts the terminator and the padding, matching what writeCString appended.
    mImpl->pos += pad4(len + 1);
    return start;
}

namespace {

// A null pointer is allowed only with length 0 and then stands for a null buffer; null with a
// length is refused.
bool validBufferArgs(const void* buffer, size_t length) {
    return length <= details::kMaxParcelBytes && (buffer != nullptr || length == 0);
}

}  // namespace

// Stores the pointer, not the bytes. Changes the caller makes before the parcel is serialized are
// therefore sent, and the memory has to live until then.
status_t Parcel::writeBuffer(const void* buffer, size_t length, size_t* handle) {
    if (!validBufferArgs(buffer, length))
        return BAD_VALUE;
    return mImpl->addObject(Impl::bufferObject(buffer, length), handle);
}

status_t Parcel::writeEmbeddedBuffer(const void* buffer, size_t length, size_t* handle,
                                     size_t parent_buffer_handle, size_t parent_offset) {
    if (!validBufferArgs(buffer, length))
        return BAD_VALUE;
    // The parent must have been written to this parcel earlier, and parent_offset must leave room
    // for 8 bytes in it.
    return mImpl->addEmbeddedObject(Impl::bufferObject(buffer, length), parent_buffer_handle,
                                    parent_offset, handle);
}

status_t Parcel::readBuffer(size_t buffer_size, size_t* buffer_handle,
                            const void** buffer_out) const {
    return mImpl->readBufferObject(Impl::Place::top(), false, buffer_size, buffer_handle,
                                   buffer_out);
}

status_t Parcel::readNullableBuffer(size_t buffer_size, size_t* buffer_handle,
                                    const void** buffer_out) const {
    return mImpl->readBufferObject(Impl::Place::top(), true, buffer_size, buffer_handle,
                                   buffer_out);
}

status_t Parcel::readEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                    size_t parent_buffer_handle, size_t parent_offset,
                                    const void** buffer_out) const {
    return mImpl->readBufferObject(Impl::Place::in(parent_buffer_handle, parent_offset), false,
                                   buffer_size, buffer_handle, buffer_out);
}

status_t Parcel::readNullableEmbeddedBuffer(size_t buffer_size, size_t* buffer_handle,
                                            size_t parent_buffer_handle, size_t parent_offset,
                                            const void** buffer_out) const {
    return mImpl->readBufferObject(Impl::Place::in(parent_buffer_handle, parent_offset), true,
                                   buffer_size, buffer_handle, buffer_out);
}

status_t Parcel::writeEmbeddedNativeHandle(const native_handle_t* handle,
                                           size_t parent_buffer_handle, size_t parent_offset) {
    // Null is valid here and is recorded as a null object, which only the nullable read accepts.
    if (handle != nullptr && !validHandle(handle))
        return BAD_VALUE;
    return mImpl->addEmbeddedObject(Impl::handleObject(handle), parent_buffer_handle, parent_offset,
                                    nullptr);
}

// Keeps the caller's handle pointer, and its descriptors remain the caller's to close after the
// parcel has been serialized.
status_t Parcel::writeNativeHandleNoDup(const native_handle_t* handle) {
    if (handle != nullptr && !validHandle(handle))
        return BAD_VALUE;
    return mImpl->addObject(Impl::handleObject(handle), nullptr);
}

status_t Parcel::readEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                          const native_handle_t** handle) const {
    return mImpl->readHandleObject(Impl::Place::in(parent_buffer_handle, parent_offset), false,
                                   handle);
}

status_t Parcel::readNullableEmbeddedNativeHandle(size_t parent_buffer_handle, size_t parent_offset,
                                                  const native_handle_t** handle) const {
    return mImpl->readHandleObject(Impl::Place::in(parent_buffer_handle, parent_offset), true,
                                   handle);
}

// The handle of a received parcel still belongs to the parcel, which closes its descriptors on
// release, so a caller that needs them longer has to duplicate them first.
status_t Parcel::readNativeHandleNoDup(const native_handle_t** handle) const {
    return mImpl->readHandleObject(Impl::Place::top(), false, handle);
}

status_t Parcel::readNullableNativeHandleNoDup(const native_handle_t** handle) const {
    return mImpl->readHandleObject(Impl::Place::top(), true, handle);
}

status_t Parcel::writeStrongBinder(const sp<IBinder>& val) {
    Object obj(ObjectKind::kBinder);
    obj.flags = val == nullptr ? kFlagNull : 0;
    // Unlike buffers and handles, the binder is held by a strong reference, so it lives at least
    // as long as this entry.
    obj.binder = val;
    return mImpl->addObject(std::move(obj), nullptr);
}

status_t Parcel::readNullableStrongBinder(sp<IBinder>* val) const {
    size_t index;
    const Object* obj = mImpl->objectAtPos(&index);
    if (obj == nullptr)
        return BAD_VALUE;
    // No check for a parent is needed: writeStrongBinder never sets one, and deserialize refuses a
    // binder that has one.
    if (obj->kind != ObjectKind::kBinder)
        return BAD_TYPE;
    *val = obj->isNull() ? nullptr : obj->binder;
    mImpl->pos += kObjectMarkerSize;
    return OK;
}

status_t Parcel::readStrongBinder(sp<IBinder>* val) const {
    size_t saved = mImpl->pos;
    status_t err = readNullableStrongBinder(val);
    if (err == OK && *val == nullptr) {
        // The nullable read has already stepped over the marker. Going back makes the refusal of
        // null behave like the other failed reads.
        mImpl->pos = saved;
        return UNEXPECTED_NULL;
    }
    return err;
}

sp<IBinder> Parcel::readStrongBinder() const {
    sp<IBinder> val;
    // The status is dropped, so a null result can mean a null binder as well as a missing or
    // different object.
    readNullableStrongBinder(&val);
    return val;
}

void Parcel::failChildRead(size_t nth, status_t err) const {
    // A fresh fault starts its count at zero and replaces any earlier one.
    mImpl->fault.reset(new Impl::ChildReadFault{nth, err});
}

size_t Parcel::childReadsSinceFault() const {
    return mImpl->fault ? mImpl->fault->reads : 0;
}

size_t Parcel::objectCount() const {
    return mImpl->objects.size();
}

Parcel::ObjectInfo Parcel::objectAt(size_t index) const {
    const Object& o = mImpl->objects.at(index);
    return ObjectInfo{o.kind,         o.position, o.isNull(), o.hasParent(), o.parent,
                      o.parentOffset, o.data,     o.size,     o.handle,      o.binder};
}

// Wire form of a parcel: a header, the scalar stream, the object table, then each object's
// payload in table order (buffer bytes, handle integers, binder address), all 8-aligned.
struct ParcelWire {
    static constexpr uint32_t kMagic = 0x4c435250;  // "PRCL"
    struct Header {
        uint32_t magic;
        uint32_t dataSize;
        uint32_t objectCount;
        uint32_t fdCount;
    };
    struct WireObject {
        uint32_t kind;
        uint32_t flags;
        uint32_t position;
        uint32_t parent;
        uint32_t parentOffset;
        uint32_t size;     // buffer bytes, or the binder address length
        uint32_t numFds;   // native handles
        uint32_t numInts;  // native handles
    };
    struct WireNode {
        uint64_t node;
    };
    static_assert(sizeof(Header) == 16 && sizeof(WireObject) == 32);
    static constexpr size_t kMaxAddress = 107;

    static status_t serialize(const Parcel& parcel, details::BinderCodec* codec,
                              std::vector<uint8_t>* bytes, std::vector<int>* fds);
    static status_t deserialize(const uint8_t* bytes, size_t size, std::vector<int>&& fds,
                                details::BinderCodec* codec, Parcel* parcel);
};

status_t ParcelWire::serialize(const Parcel& parcel, details::BinderCodec* codec,
                               std::vector<uint8_t>* bytes, std::vector<int>* fds) {
    const Parcel::Impl& p = *parcel.mImpl;
    bytes->clear();
    fds->clear();
    // Filled while sizes are added up and used again while writing, so each binder is encoded
    // once. Entries of other objects stay unused.
    std::vector<details::BinderCodec::WireBinder> binders(p.objects.size());
    // The exact size is computed first so that the output is allocated once. A stream of 12 bytes
    // with one 5-byte buffer gives 16 + 16 + 32 + 8 = 72.
    size_t total = sizeof(Header) + pad8(p.data.size()) + p.objects.size() * sizeof(WireObject);
    size_t fdCount = 0;
    for (size_t i = 0; i < p.objects.size(); ++i) {
        const Parcel::Object& o = p.objects[i];
        switch (o.kind) {
            case Parcel::ObjectKind::kBuffer:
                total += pad8(o.isNull() ? 0 : o.size);
                break;
            case Parcel::ObjectKind::kNativeHandle:
                if (!o.isNull()) {
                    total += pad8(sizeof(int) * size_t(o.handle->numInts));
                    fdCount += size_t(o.handle->numFds);
                }
                break;
            case Parcel::ObjectKind::kBinder:
                if (!o.isNull()) {
                    // A codec is needed only for non-null binders; parcels without them can be
                    // serialized with none.
                    if (codec == nullptr)
                        return BAD_TYPE;
                    status_t err = codec->encode(o.binder, &binders[i]);
                    if (err != OK)
                        return err;
                    // The same limits that deserialize applies, so an address it would refuse is
                    // stopped here.
                    if (binders[i].address.empty() || binders[i].address.size() > kMaxAddress) {
                        return BAD_VALUE;
                    }
                    total += sizeof(WireNode) + pad8(binders[i].address.size());
                }
                break;
        }
        if (total > details::kMaxParcelBytes)
            return NO_MEMORY;
    }
    if (fdCount > details::kMaxParcelFds)
        return BAD_VALUE;

    // Zero-filled, so the padding between sections and payloads needs no writing of its own.
    bytes->resize(total, 0);
    uint8_t* out = bytes->data();
    Header h{kMagic, static_cast<uint32_t>(p.data.size()), static_cast<uint32_t>(p.objects.size()),
             static_cast<uint32_t>(fdCount)};
    memcpy(out, &h, sizeof(h));
    size_t at = sizeof(h);
    if (!p.data.empty())
        memcpy(out + at, p.data.data(), p.data.size());
    at += pad8(p.data.size());
    // Two cursors from here on: at stays at the start of the table, and payloadAt moves through
    // the payloads behind it.
    size_t payloadAt = at + p.objects.size() * sizeof(WireObject);
    for (size_t i = 0; i < p.objects.size(); ++i) {
        const Parcel::Object& o = p.objects[i];
        WireObject w{static_cast<uint32_t>(o.kind),
                     o.flags,
                     static_cast<uint32_t>(o.position),
                     static_cast<uint32_t>(o.parent),
                     static_cast<uint32_t>(o.parentOffset),
                     0,
                     0,
                     0};
        switch (o.kind) {
            case Parcel::ObjectKind::kBuffer:
                // The bytes are copied as they stand, pointer fields included. Slots that have an
                // embedded object get a new value on the receiving side. A null buffer keeps size
                // 0 and adds no payload.
                if (!o.isNull()) {
                    w.size = static_cast<uint32_t>(o.size);
                    if (o.size)
                        memcpy(out + payloadAt, o.data, o.size);
                    payloadAt += pad8(o.size);
                }
                break;
            case Parcel::ObjectKind::kNativeHandle:
                if (!o.isNull()) {
                    w.numFds = static_cast<uint32_t>(o.handle->numFds);
                    w.numInts = static_cast<uint32_t>(o.handle->numInts);
                    // Only the numbers are listed and ownership stays with the handle. The order
                    // matters: the receiver deals descriptors out to its handles in table order.
                    for (int f = 0; f < o.handle->numFds; ++f)
                        fds->push_back(o.handle->data[f]);
                    size_t intBytes = sizeof(int) * size_t(o.handle->numInts);
                    if (intBytes)
                        memcpy(out + payloadAt, &o.handle->data[o.handle->numFds], intBytes);
                    payloadAt += pad8(intBytes);
                }
                break;
            case Parcel::ObjectKind::kBinder:
                if (!o.isNull()) {
                    const auto& b = binders[i];
                    w.size = static_cast<uint32_t>(b.address.size());
                    WireNode n{b.node};
                    // The node comes first, then the address without a terminator, and size counts
                    // the address alone. A 10-byte address takes 8 + 16 = 24 bytes.
                    memcpy(out + payloadAt, &n, sizeof(n));
                    payloadAt += sizeof(n);
                    memcpy(out + payloadAt, b.address.data(), b.address.size());
                    payloadAt += pad8(b.address.size());
                }
                break;
        }
        memcpy(out + at + i * sizeof(WireObject), &w, sizeof(w));
    }
    return OK;
}

status_t ParcelWire::deserialize(const uint8_t* bytes, size_t size, std::vector<int>&& fdsIn,
                                 details::BinderCodec* codec, Parcel* parcel) {
    // Taken over at once, so every way out either places a descriptor in a handle or closes it.
    std::vector<int> fds = std::move(fdsIn);
    // Marks where ownership changes: descriptors below this index belong to handles in the parcel,
    // and the rest are still ours. On failure freeData closes the first group and the loop the
    // second, so none is closed twice.
    size_t fdsPlaced = 0;
    auto fail = [&](status_t err) {
        parcel->freeData();
        for (size_t i = fdsPlaced; i < fds.size(); ++i)
            close(fds[i]);
        return err;
    };
    // Earlier contents are dropped even if the new bytes turn out to be refused.
    parcel->freeData();
    if (size < sizeof(Header) || size > details::kMaxParcelBytes)
        return fail(BAD_VALUE);
    Header h;
    memcpy(&h, bytes, sizeof(h));
    if (h.magic != kMagic || h.fdCount != fds.size())
        return fail(BAD_VALUE);
    size_t at = sizeof(Header);
    // The raw size is compared before the rounded one, because rounding a value near the 32-bit
    // maximum wraps to 0 where size_t has 32 bits.
    if (h.dataSize > size - at || pad8(h.dataSize) > size - at)
        return fail(BAD_VALUE);
    const size_t dataAt = at;
    at += pad8(h.dataSize);
    // Dividing the remaining space avoids a product that could overflow, and the table is
    // allocated only after this check.
    if (h.objectCount > details::kMaxParcelObjects ||
        size_t(h.objectCount) > (size - at) / sizeof(WireObject)) {
        return fail(BAD_VALUE);
    }
    const size_t tableAt = at;
    at += size_t(h.objectCount) * sizeof(WireObject);

    // First pass: check every object against the table, the stream and the payload.
    std::vector<WireObject> table(h.objectCount);
    size_t payloadAt = at;
    size_t blobBytes = 0;
    size_t fdTotal = 0;
    // Lowest position the next object may have. It keeps markers in ascending order without
    // overlap, as the binary search in objectAtPos requires: after an object at 0 the next stands
    // at 8 or later.
    size_t nextPosition = 0;
    for (size_t i = 0; i < table.size(); ++i) {
        WireObject& w = table[i];
        memcpy(&w, bytes + tableAt + i * sizeof(WireObject), sizeof(w));
        if ((w.flags & ~kKnownFlags) != 0)
            return fail(BAD_VALUE);
        // The position is tested against dataSize before it is subtracted, and the whole 8-byte
        // marker must fit in the stream.
        if (w.position % 4 != 0 || w.position < nextPosition || w.position > h.dataSize ||
            h.dataSize - w.position < kObjectMarkerSize) {
            return fail(BAD_VALUE);
        }
        nextPosition = size_t(w.position) + kObjectMarkerSize;
        const bool isNull = w.flags & kFlagNull;
        const bool hasParent = w.flags & kFlagHasParent;
        if (hasParent) {
            // A parent must come earlier in the table. Its record has then been checked already,
            // and the second pass will have copied its bytes before a child is linked into them.
            if (w.parent >= i)
                return fail(BAD_VALUE);
            const WireObject& p = table[w.parent];
            if (p.kind != uint32_t(Parcel::ObjectKind::kBuffer) || (p.flags & kFlagNull) ||
                p.size < kPointerSize || w.parentOffset > p.size - kPointerSize) {
                return fail(BAD_VALUE);
            }
        } else if (w.parent != 0 || w.parentOffset != 0) {
            return fail(BAD_VALUE);
        }
        size_t payload = 0;
        switch (w.kind) {
            case uint32_t(Parcel::ObjectKind::kBuffer):
                // Fields that mean nothing for a kind must be zero, and a null object may not
                // announce any content.
                if (w.numFds || w.numInts || (isNull && w.size))
                    return fail(BAD_VALUE);
                payload = pad8(w.size);
                blobBytes += pad8(w.size);
                break;
            case uint32_t(Parcel::ObjectKind::kNativeHandle):
                if (w.size || w.numFds > NATIVE_HANDLE_MAX_FDS ||
                    w.numInts > NATIVE_HANDLE_MAX_INTS || (isNull && (w.numFds || w.numInts))) {
                    return fail(BAD_VALUE);
                }
                payload = pad8(sizeof(int) * size_t(w.numInts));
                fdTotal += w.numFds;
                break;
            case uint32_t(Parcel::ObjectKind::kBinder):
                if (hasParent || w.numFds || w.numInts)
                    return fail(BAD_VALUE);
                if (isNull) {
                    if (w.size)
                        return fail(BAD_VALUE);
                } else {
                    if (w.size == 0 || w.size > kMaxAddress)
                        return fail(BAD_VALUE);
                    payload = sizeof(WireNode) + pad8(w.size);
                }
                break;
            default:
                return fail(BAD_VALUE);
        }
        // payloadAt never exceeds size, because each payload is checked before it is added, so
        // this subtraction cannot wrap.
        if (payload > size - payloadAt)
            return fail(BAD_VALUE);
        payloadAt += payload;
    }
    // The payloads must end exactly at the end of the input, and the handles must account for
    // every descriptor received.
    if (payloadAt != size || fdTotal != fds.size())
        return fail(BAD_VALUE);

    // Pointer slots of one parent must not overlap: a later link would replace the pointer of
    // an object whose size the reader checked.
    std::vector<std::pair<uint32_t, uint32_t>> slots;
    for (const WireObject& w : table) {
        if (w.flags & kFlagHasParent)
            slots.emplace_back(w.parent, w.parentOffset);
    }
    // Sorting by parent and then offset brings the closest slots together, so comparing neighbours
    // is enough. Offsets 0 and 8 in one parent pass, while 0 and 4 are refused.
    std::sort(slots.begin(), slots.end());
    for (size_t i = 1; i < slots.size(); ++i) {
        if (slots[i].first == slots[i - 1].first &&
            slots[i].second - slots[i - 1].second < kPointerSize) {
            return fail(BAD_VALUE);
        }
    }

    // Second pass: copy, link embedded objects into their parents, and resolve binders.
    Parcel::Impl& p = *parcel->mImpl;
    p.data.assign(bytes + dataAt, bytes + dataAt + h.dataSize);
    // Allocated as 64-bit words to make every buffer 8-aligned. The sum consists of padded sizes,
    // so dividing by 8 loses nothing. The block never grows, which keeps pointers into it valid.
    p.blob.reset(blobBytes ? new uint64_t[blobBytes / 8] : nullptr);
    uint8_t* blob = reinterpret_cast<uint8_t*>(p.blob.get());
    size_t blobAt = 0;
    payloadAt = at;
    p.objects.reserve(table.size());
    for (size_t i = 0; i < table.size(); ++i) {
        const WireObject& w = table[i];
        Parcel::Object o(static_cast<Parcel::ObjectKind>(w.kind));
        o.flags = w.flags;
        o.position = w.position;
        o.parent = w.parent;
        o.parentOffset = w.parentOffset;
        const void* linked = nullptr;
        switch (o.kind) {
            case Parcel::ObjectKind::kBuffer:
                if (!o.isNull()) {
                    // An empty buffer takes no space, and its pointer is null when no buffer in
                    // the parcel has bytes. It still reads as present, because isNull goes by the
                    // flag.
                    uint8_t* dst = blob + blobAt;
                    if (w.size)
                        memcpy(dst, bytes + payloadAt, w.size);
                    o.data = dst;
                    o.size = w.size;
                    linked = dst;
                    blobAt += pad8(w.size);
                    payloadAt += pad8(w.size);
                }
                break;
            case Parcel::ObjectKind::kNativeHandle:
                if (!o.isNull()) {
                    native_handle_t* nh = native_handle_create(int(w.numFds), int(w.numInts));
                    if (nh == nullptr)
                        return fail(NO_MEMORY);
                    // Each step hands one descriptor to the handle. No return may come between
                    // this loop and the push to ownedHandles, or the descriptors would belong to
                    // nobody.
                    for (uint32_t f = 0; f < w.numFds; ++f)
                        nh->data[f] = fds[fdsPlaced++];
                    // The integers follow the descriptors in the handle's data array, hence the
                    // offset by numFds.
                    size_t intBytes = sizeof(int) * size_t(w.numInts);
                    if (intBytes)
                        memcpy(&nh->data[w.numFds], bytes + payloadAt, intBytes);
                    payloadAt += pad8(intBytes);
                    p.ownedHandles.push_back(nh);
                    o.handle = nh;
                    linked = nh;
                }
                break;
            case Parcel::ObjectKind::kBinder:
                if (!o.isNull()) {
                    details::BinderCodec::WireBinder b;
                    WireNode n;
                    memcpy(&n, bytes + payloadAt, sizeof(n));
                    b.node = n.node;
                    b.address.assign(reinterpret_cast<const char*>(bytes + payloadAt + sizeof(n)),
                                     w.size);
                    payloadAt += sizeof(n) + pad8(w.size);
                    if (codec == nullptr)
                        return fail(BAD_TYPE);
                    status_t err = codec->decode(b, &o.binder);
                    if (err != OK)
                        return fail(err);
                    // Null has its own flag on the wire, so an object without that flag must yield
                    // a real binder.
                    if (o.binder == nullptr)
                        return fail(BAD_VALUE);
                }
                break;
        }
        if (o.hasParent()) {
            // The parent's pointer slot now points at our copy (or is null).
            uint8_t* slot = const_cast<uint8_t*>(p.objects[o.parent].data) + o.parentOffset;
            // The slot is 8 bytes wide whatever the size of a pointer, so it is cleared whole
            // before the pointer is copied in. The bytes written to are the parcel's own copy in
            // blob.
            memset(slot, 0, kPointerSize);
            memcpy(slot, &linked, sizeof(linked));
        }
        // Stored after linking. Children refer to their parent by index, so the order must match
        // the table exactly.
        p.objects.push_back(std::move(o));
    }
    // Reading starts at the first scalar or marker, whatever position the parcel had before.
    p.pos = 0;
    return OK;
}

namespace details {

status_t BinderCodec::serialize(const Parcel& parcel, BinderCodec* codec,
                                std::vector<uint8_t>* bytes, std::vector<int>* fds) {
    return ParcelWire::serialize(parcel, codec, bytes, fds);
}

// The caller gives up the descriptors whatever the result: they end up in the parcel's handles or
// are closed.
status_t BinderCodec::deserialize(const uint8_t* bytes, size_t size, std::vector<int>&& fds,
                                  BinderCodec* codec, Parcel* parcel) {
    return ParcelWire::deserialize(bytes, size, std::move(fds), codec, parcel);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
