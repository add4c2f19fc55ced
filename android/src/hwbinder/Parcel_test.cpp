/*
 * Checks the typed writes and reads of Parcel and the byte-and-descriptor form that BinderCodec
 * makes of one. Most crossing tests fill a parcel, pass it through roundTrip into a second one,
 * and compare what comes out, including where pointers lead and who owns descriptors. Embedded
 * objects depend on order: the parent is written first and gives the handle that its children
 * name, and reads follow the same sequence. The refusal tests build or edit the wire form by hand
 * and expect the receiving side to reject it.
 */
#include <hwbinder/Parcel.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include <androidtest/ParcelFaults.h>
#include <gtest/gtest.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlSupport.h>
#include <hwbinder/Binder.h>

namespace android {
namespace hardware {
namespace {

// Binders keep their identity through a table, as on the in-process path.
struct TableCodec : public details::BinderCodec {
    // The node number is the index the binder is about to get in the table: the first one encoded
    // is node 0, the next node 1.
    status_t encode(const sp<IBinder>& b, WireBinder* out) override {
        out->address = "t";
        out->node = binders.size();
        binders.push_back(b);
        return OK;
    }
    // Works only on the codec object that did the encoding, since the number is an index into its
    // own vector. With two binders stored, node 2 is already refused.
    status_t decode(const WireBinder& in, sp<IBinder>* out) override {
        if (in.address != "t" || in.node >= binders.size())
            return BAD_VALUE;
        *out = binders[in.node];
        return OK;
    }
    // Holds strong references, so an encoded binder stays alive until the codec goes, even if the
    // sending parcel is gone by then.
    std::vector<sp<IBinder>> binders;
};

// Turns one parcel into bytes and descriptors and builds the other from them. Both directions use
// the same codec, which is what lets a binder come back as the same object.
status_t roundTrip(const Parcel& from, Parcel* to, TableCodec* codec) {
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    status_t err = details::BinderCodec::serialize(from, codec, &bytes, &fds);
    if (err != OK)
        return err;
    // The receiver gets copies and takes them over through the move, so the descriptors in `from`
    // stay open and each side can close its own.
    std::vector<int> dups;
    for (int fd : fds)
        dups.push_back(fcntl(fd, F_DUPFD_CLOEXEC, 0));
    return details::BinderCodec::deserialize(bytes.data(), bytes.size(), std::move(dups), codec,
                                             to);
}

TEST(ParcelTest, ScalarsRoundTripAndReadsStopAtEnd) {
    Parcel p;
    ASSERT_EQ(p.writeInt32(-5), OK);
    ASSERT_EQ(p.writeUint64(0x1122334455667788ull), OK);
    ASSERT_EQ(p.writeBool(true), OK);
    ASSERT_EQ(p.writeUint8(0xab), OK);
    ASSERT_EQ(p.writeFloat(1.5f), OK);
    ASSERT_EQ(p.writeCString("token"), OK);
    // Writing leaves the position at the end, so it has to go back to 0 before the same parcel can
    // be read.
    p.setDataPosition(0);
    int32_t i;
    uint64_t u;
    bool b;
    uint8_t u8;
    float f;
    ASSERT_EQ(p.readInt32(&i), OK);
    ASSERT_EQ(p.readUint64(&u), OK);
    ASSERT_EQ(p.readBool(&b), OK);
    ASSERT_EQ(p.readUint8(&u8), OK);
    ASSERT_EQ(p.readFloat(&f), OK);
    EXPECT_STREQ(p.readCString(), "token");
    EXPECT_EQ(i, -5);
    EXPECT_EQ(u, 0x1122334455667788ull);
    EXPECT_TRUE(b);
    EXPECT_EQ(u8, 0xab);
    EXPECT_EQ(f, 1.5f);
    // A read that finds too little data must not move the position; both failing reads below are
    // checked against this value.
    const size_t end = p.dataPosition();
    EXPECT_EQ(p.readInt32(&i), NOT_ENOUGH_DATA);
    EXPECT_EQ(p.readCString(), nullptr);
    EXPECT_EQ(p.dataPosition(), end);
    // A position past the end has to count as no data left. An unsigned size minus position would
    // wrap to a huge number here and let the read through.
    p.setDataPosition(p.dataSize() + 100);
    EXPECT_EQ(p.readUint64(&u), NOT_ENOUGH_DATA);
}

// The position must still be at the token after a mismatch, because the second check reads the
// same token again and has to succeed.
TEST(ParcelTest, InterfaceTokenMismatchLeavesPosition) {
    Parcel p;
    p.writeInterfaceToken("a.b@1.0::IFoo");
    p.setDataPosition(0);
    EXPECT_FALSE(p.enforceInterface("a.b@1.0::IBar"));
    EXPECT_EQ(p.dataPosition(), 0u);
    EXPECT_TRUE(p.enforceInterface("a.b@1.0::IFoo"));
}

TEST(ParcelTest, EmbeddedObjectsNeedAParentWithRoomForThePointer) {
    uint8_t header[16] = {};
    uint8_t child[4] = {};
    Parcel p;
    size_t parent, h;
    ASSERT_EQ(p.writeBuffer(header, sizeof(header), &parent), OK);
    // The parcel holds a single object so far, so parent + 1 names none.
    EXPECT_EQ(p.writeEmbeddedBuffer(child, 4, &h, parent + 1, 0), BAD_VALUE);
    // The child's pointer takes 8 bytes in the parent: at offset 9 it would end at 17, beyond the
    // 16 bytes of the header. Offset 8 ends at exactly 16 and is accepted below.
    EXPECT_EQ(p.writeEmbeddedBuffer(child, 4, &h, parent, 9), BAD_VALUE);
    // A null buffer with a length other than zero is refused at the write, before it can reach a
    // receiver.
    EXPECT_EQ(p.writeEmbeddedBuffer(nullptr, 4, &h, parent, 0), BAD_VALUE);
    // The room check comes into play for a null handle too: 12 + 8 = 20 is more than 16.
    EXPECT_EQ(p.writeEmbeddedNativeHandle(nullptr, parent, 12), BAD_VALUE);
    EXPECT_EQ(p.writeEmbeddedBuffer(child, 4, &h, parent, 8), OK);
    // An empty null buffer can be written and gets a handle, but with 0 bytes it has no room for a
    // child's pointer, even at offset 0.
    size_t nullBuffer;
    ASSERT_EQ(p.writeBuffer(nullptr, 0, &nullBuffer), OK);
    EXPECT_EQ(p.writeEmbeddedBuffer(child, 4, &h, nullBuffer, 0), BAD_VALUE);
}

// A structure { int32 x; string s; } as the generated code writes it.
struct Record {
    int32_t x;
    hidl_string s;
};

TEST(ParcelTest, CrossingLinksChildrenIntoReceivedParents) {
    Record r{7, hidl_string("hello")};
    Parcel out;
    size_t parent;
    ASSERT_EQ(out.writeBuffer(&r, sizeof(r), &parent), OK);
    // The characters go in as a child of the record. The offset tells the receiver which pointer
    // inside its copy of the record to redirect.
    ASSERT_EQ(writeEmbeddedToParcel(r.s, &out, parent, offsetof(Record, s)), OK);

    TableCodec codec;
    Parcel in;
    ASSERT_EQ(roundTrip(out, &in, &codec), OK);
    // Object 0 is the record and object 1 the characters, so the parent index expected below is 0.
    ASSERT_EQ(in.objectCount(), 2u);
    auto info = in.objectAt(1);
    EXPECT_EQ(info.kind, Parcel::ObjectKind::kBuffer);
    EXPECT_TRUE(info.hasParent);
    EXPECT_EQ(info.parent, 0u);
    EXPECT_EQ(info.parentOffset, offsetof(Record, s));
    // Five characters of "hello" and the terminating zero.
    EXPECT_EQ(info.size, 6u);

    const void* data;
    size_t handle;
    // The size asked for must match the size sent. The refused read leaves the object in place, as
    // the correct read right after it shows.
    EXPECT_EQ(in.readBuffer(sizeof(r) + 8, &handle, &data), BAD_VALUE);
    ASSERT_EQ(in.readBuffer(sizeof(r), &handle, &data), OK);
    const auto* got = static_cast<const Record*>(data);
    EXPECT_NE(got, &r);
    EXPECT_EQ(got->x, 7);
    // The string header points at the received characters, not at the sender's.
    EXPECT_NE(got->s.c_str(), r.s.c_str());
    EXPECT_EQ(got->s.c_str(), in.objectAt(1).data);
    const size_t pos = in.dataPosition();
    // The child was recorded against the string's own offset, so a read that names a slot 8 bytes
    // further on is refused without consuming it.
    EXPECT_EQ(readEmbeddedFromParcel(got->s, in, handle, offsetof(Record, s) + 8), BAD_VALUE);
    EXPECT_EQ(in.dataPosition(), pos);
    ASSERT_EQ(readEmbeddedFromParcel(got->s, in, handle, offsetof(Record, s)), OK);
    EXPECT_STREQ(got->s.c_str(), "hello");
}

// Writes a vector header whose count says `count` elements and a child buffer of `childBytes`
// (null when childBytes is 0 and absent is set), crosses, and reads it back.
status_t readVectorAfterCrossing(uint32_t count, size_t childBytes, bool absent) {
    hidl_vec<uint32_t> v;
    // The extra element keeps the storage from being empty when childBytes is 0. The count in `v`
    // may disagree with the storage because only the header and childBytes bytes are written,
    // never the elements that the count promises.
    std::vector<uint32_t> storage(childBytes / 4 + 1);
    v.setToExternal(storage.data(), count);
    Parcel out;
    size_t parent, child;
    out.writeBuffer(&v, sizeof(v), &parent);
    out.writeEmbeddedBuffer(absent ? nullptr : storage.data(), childBytes, &child, parent, 0);
    TableCodec codec;
    Parcel in;
    status_t err = roundTrip(out, &in, &codec);
    if (err != OK)
        return err;
    const void* header;
    err = in.readBuffer(sizeof(v), &parent, &header);
    if (err != OK)
        return err;
    const auto* got = static_cast<const hidl_vec<uint32_t>*>(header);
    const void* data;
    // The expected size comes from the received header, not from the sender's arguments: a count
    // of 3 asks for 12 bytes, so a child of 8 is refused, and a count of 1 asks for 4, so a child
    // of 8 is refused as well.
    return in.readNullableEmbeddedBuffer(got->size() * sizeof(uint32_t), &child, parent, 0, &data);
}

TEST(ParcelTest, VectorBufferMustMatchItsCount) {
    struct Case {
        uint32_t count;
        size_t childBytes;
        bool absent;
        status_t expected;
    } cases[] = {
        {0, 0, true, OK},          // empty vector, no buffer
        {3, 12, false, OK},        // exact
        {3, 0, true, BAD_VALUE},   // count without a buffer
        {3, 8, false, BAD_VALUE},  // buffer too short for the count
        {1, 8, false, BAD_VALUE},  // buffer longer than the count
    };
    for (const auto& c : cases) {
        EXPECT_EQ(readVectorAfterCrossing(c.count, c.childBytes, c.absent), c.expected)
            << "count " << c.count << " bytes " << c.childBytes;
    }
}

TEST(ParcelTest, StringBufferMustBeLengthPlusZero) {
    // A header that claims 2 characters, with a 3-byte buffer whose last byte is not zero.
    static const char kChars[] = {'a', 'b', 'c'};
    hidl_string s;
    s.setToExternal(kChars, 2);
    Parcel out;
    size_t parent;
    out.writeBuffer(&s, sizeof(s), &parent);
    out.writeEmbeddedBuffer(kChars, 3, nullptr, parent, 0);
    TableCodec codec;
    Parcel in;
    ASSERT_EQ(roundTrip(out, &in, &codec), OK);
    const void* header;
    ASSERT_EQ(in.readBuffer(sizeof(s), &parent, &header), OK);
    // The sizes agree, 2 characters plus one being 3 bytes, so the check of the last byte is what
    // has to refuse this: index 2 holds 'c'.
    EXPECT_EQ(readEmbeddedFromParcel(*static_cast<const hidl_string*>(header), in, parent, 0),
              BAD_VALUE);
}

// The injected failure hits exactly the chosen child read, whatever its kind, leaves the parcel
// as it was, and counts only child reads; the reads around it go on as usual.
TEST(ParcelTest, InjectedChildReadFailureHitsOnlyTheChosenRead) {
    using test::ParcelFaults;
    // Room for three pointers of 8 bytes, at offsets 0, 8 and 16, one for each child below.
    uint8_t header[24] = {};
    const char a[] = "a";
    const char b[] = "bc";
    // No descriptors and one integer, so deleting the handle at the end is enough and nothing has
    // to be closed.
    native_handle_t* nh = native_handle_create(0, 1);
    nh->data[0] = 7;
    Parcel p;
    size_t parent;
    ASSERT_EQ(p.writeBuffer(header, sizeof(header), &parent), OK);
    ASSERT_EQ(p.writeEmbeddedBuffer(a, sizeof(a), nullptr, parent, 0), OK);
    ASSERT_EQ(p.writeEmbeddedNativeHandle(nh, parent, 8), OK);
    ASSERT_EQ(p.writeEmbeddedBuffer(b, sizeof(b), nullptr, parent, 16), OK);
    // Sits behind the children, so reading 5 at the end proves that the retried reads left the
    // position where a normal pass would.
    ASSERT_EQ(p.writeInt32(5), OK);

    // Reads the parent and its three children in order, stopping at the first failure.
    auto readAll = [&](std::vector<status_t>* got) {
        p.setDataPosition(0);
        const void* out;
        size_t h;
        if (p.readBuffer(sizeof(header), &h, &out) != OK)
            return;
        const native_handle_t* handle;
        const std::function<status_t()> children[] = {
            [&] { return p.readEmbeddedBuffer(sizeof(a), nullptr, h, 0, &out); },
            [&] { return p.readEmbeddedNativeHandle(h, 8, &handle); },
            [&] { return p.readNullableEmbeddedBuffer(sizeof(b), nullptr, h, 16, &out); },
        };
        for (const auto& read : children) {
            size_t before = p.dataPosition();
            got->push_back(read());
            if (got->back() != OK) {
                // The retry below depends on this: it finds the same object only if the failed
                // read did not move on.
                EXPECT_EQ(p.dataPosition(), before);
                got->push_back(read());  // the same read, tried again, succeeds
            }
        }
    };
    // There are three child reads, so nth == 3 is the case where the fault is armed but its turn
    // never comes and all results are OK.
    for (size_t nth = 0; nth < 4; ++nth) {
        for (status_t err : {NO_MEMORY, BAD_TYPE, FAILED_TRANSACTION}) {
            ParcelFaults::failChildRead(p, nth, err);
            // Arming a fault starts the count again from zero, which keeps the rounds of this loop
            // independent.
            EXPECT_EQ(ParcelFaults::childReads(p), 0u);
            std::vector<status_t> got;
            readAll(&got);
            // With nth = 1 and NO_MEMORY the results are OK, NO_MEMORY, OK, OK: the failed read
            // adds an entry and its retry gives the OK. The retry also counts as a child read, so
            // the counter reaches 4, or 3 when nothing failed.
            std::vector<status_t> want(3, OK);
            if (nth < 3)
                want.insert(want.begin() + nth, err);
            EXPECT_EQ(got, want) << nth << " " << err;
            EXPECT_EQ(ParcelFaults::childReads(p), want.size()) << nth;
            int32_t v = 0;
            EXPECT_EQ(p.readInt32(&v), OK);
            EXPECT_EQ(v, 5);
            EXPECT_EQ(ParcelFaults::childReads(p), want.size()) << nth;
        }
    }
    // Emptying the parcel ends the fault.
    ParcelFaults::failChildRead(p, 0, NO_MEMORY);
    p.freeData();
    EXPECT_EQ(ParcelFaults::childReads(p), 0u);
    native_handle_delete(nh);
}

TEST(ParcelTest, NativeHandlesTravelWithDuplicatedDescriptors) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    native_handle_t* nh = native_handle_create(1, 2);
    // Descriptors come first in `data` and integers after them, so with one descriptor the
    // integers start at index 1.
    nh->data[0] = fds[1];
    nh->data[1] = 11;
    nh->data[2] = 22;
    hidl_handle h(nh);
    Parcel out;
    size_t parent;
    out.writeBuffer(&h, sizeof(h), &parent);
    out.writeEmbeddedNativeHandle(nh, parent, 0);
    // A null handle as the last object, for the checks on null at the end of the block.
    out.writeNativeHandleNoDup(nullptr);
    TableCodec codec;
    // Declared outside the block so that the number can still be tested once the receiving parcel
    // has been destroyed.
    int received = -1;
    {
        Parcel in;
        ASSERT_EQ(roundTrip(out, &in, &codec), OK);
        const void* header;
        ASSERT_EQ(in.readBuffer(sizeof(h), &parent, &header), OK);
        const native_handle_t* got = nullptr;
        // The handle was attached at offset 0. The wrong offset is refused and the object stays
        // readable for the next line.
        EXPECT_EQ(in.readNullableEmbeddedNativeHandle(parent, 8, &got), BAD_VALUE);
        ASSERT_EQ(in.readNullableEmbeddedNativeHandle(parent, 0, &got), OK);
        ASSERT_NE(got, nullptr);
        EXPECT_EQ(static_cast<const hidl_handle*>(header)->getNativeHandle(), got);
        EXPECT_EQ(got->numFds, 1);
        EXPECT_EQ(got->numInts, 2);
        EXPECT_EQ(got->data[1], 11);
        EXPECT_EQ(got->data[2], 22);
        received = got->data[0];
        EXPECT_NE(received, fds[1]);
        // A different number alone would not prove a duplicate; a byte written to the received end
        // and read from the original pipe does.
        ASSERT_EQ(write(received, "z", 1), 1);
        char c;
        ASSERT_EQ(read(fds[0], &c, 1), 1);
        EXPECT_EQ(c, 'z');
        // Starts as a real handle so that the null found at the end must have been stored by the
        // read.
        const native_handle_t* none = nh;
        // The null is reported as an error here but not consumed, so the nullable read that
        // follows gets the same object.
        EXPECT_EQ(in.readNativeHandleNoDup(&none), UNEXPECTED_NULL);
        EXPECT_EQ(in.readNullableNativeHandleNoDup(&none), OK);
        EXPECT_EQ(none, nullptr);
    }
    // The parcel owned the received descriptor.
    EXPECT_EQ(fcntl(received, F_GETFD), -1);
    native_handle_close(nh);
    native_handle_delete(nh);
    close(fds[0]);
}

TEST(ParcelTest, BindersKeepIdentityAndObjectKindsAreChecked) {
    sp<IBinder> local = new BHwBinder();
    Parcel out;
    out.writeStrongBinder(local);
    out.writeStrongBinder(nullptr);
    TableCodec codec;
    Parcel in;
    ASSERT_EQ(roundTrip(out, &in, &codec), OK);
    const void* data;
    // The first object is a binder, so reading it as a buffer fails on its kind and leaves it for
    // the binder read below.
    EXPECT_EQ(in.readBuffer(4, nullptr, &data), BAD_TYPE);
    sp<IBinder> got;
    ASSERT_EQ(in.readNullableStrongBinder(&got), OK);
    EXPECT_EQ(got, local);
    // As with handles, the strict read refuses the null and leaves it in place for the nullable
    // one.
    EXPECT_EQ(in.readStrongBinder(&got), UNEXPECTED_NULL);
    ASSERT_EQ(in.readNullableStrongBinder(&got), OK);
    EXPECT_EQ(got, nullptr);
}

// Serialised form of a small parcel with a buffer, an embedded buffer and a handle with one fd,
// as the base of the malformed cases.
struct Wire {
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
};

Wire sampleWire(int fd) {
    static uint8_t header[16] = {};
    static uint8_t child[5] = {'a', 'b', 'c', 'd', 0};
    static native_handle_t* nh = [] {
        native_handle_t* h = native_handle_create(1, 0);
        return h;
    }();
    // The handle is shared by all calls and only its descriptor changes. It does not own `fd`,
    // which stays with the caller.
    nh->data[0] = fd;
    Parcel p;
    p.writeInt32(1);
    size_t parent;
    p.writeBuffer(header, sizeof(header), &parent);
    p.writeEmbeddedBuffer(child, sizeof(child), nullptr, parent, 0);
    p.writeNativeHandleNoDup(nh);
    Wire w;
    // No codec is needed because the parcel contains no binders.
    EXPECT_EQ(details::BinderCodec::serialize(p, nullptr, &w.bytes, &w.fds), OK);
    return w;
}

// Overwrites four bytes in the machine's own byte order; `at` + 4 must not exceed the size of the
// vector.
void put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    memcpy(&b[at], &v, 4);
}

TEST(ParcelTest, MalformedWireFormsAreRefusedAndDescriptorsClosed) {
    // Layout: 16-byte header, 32 bytes of data (4 + three 8-byte markers, padded), then three
    // 32-byte table entries.
    constexpr size_t kTable = 16 + 32;
    // The entry of the embedded buffer, at byte 80. Within an entry the cases change the kind at
    // 0, flags at 4, position at 8, parent at 12, offset in the parent at 16 and size at 20. The
    // markers sit at 4, 12 and 20 in 28 bytes of data, so position 28 lies outside, and 4 repeats
    // the first object's position.
    constexpr size_t kSecond = kTable + 32;
    struct Case {
        const char* what;
        std::function<void(Wire&)> mutate;
    } cases[] = {
        {"truncated", [](Wire& w) { w.bytes.resize(w.bytes.size() - 8); }},
        {"trailing bytes", [](Wire& w) { w.bytes.resize(w.bytes.size() + 8, 0); }},
        {"bad magic", [](Wire& w) { w.bytes[0] ^= 1; }},
        {"data size beyond the bytes", [](Wire& w) { put32(w.bytes, 4, 0x7fffffff); }},
        {"object count beyond the bytes", [](Wire& w) { put32(w.bytes, 8, 0x10000); }},
        {"missing descriptor", [](Wire& w) { w.fds.clear(); }},
        {"unknown kind", [=](Wire& w) { put32(w.bytes, kTable, 9); }},
        {"unknown flag", [=](Wire& w) { put32(w.bytes, kTable + 4, 0x80); }},
        {"object outside the data", [=](Wire& w) { put32(w.bytes, kTable + 8, 28); }},
        {"objects out of order", [=](Wire& w) { put32(w.bytes, kSecond + 8, 4); }},
        {"parent is not earlier", [=](Wire& w) { put32(w.bytes, kSecond + 12, 1); }},
        {"pointer beyond the parent", [=](Wire& w) { put32(w.bytes, kSecond + 16, 9); }},
        {"buffer longer than the payload", [=](Wire& w) { put32(w.bytes, kSecond + 20, 4096); }},
    };
    for (const auto& c : cases) {
        int fds[2];
        ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
        Wire w = sampleWire(fds[0]);
        ASSERT_EQ(w.fds.size(), 1u);
        // Deserialising takes the descriptor over, so it is given a copy and the test keeps its
        // own ends of the pipe.
        w.fds[0] = fcntl(fds[0], F_DUPFD_CLOEXEC, 0);
        // Remembered before the vector is changed or moved away, to test afterwards whether that
        // number is still open.
        const int sent = w.fds[0];
        c.mutate(w);
        Parcel in;
        EXPECT_NE(details::BinderCodec::deserialize(w.bytes.data(), w.bytes.size(),
                                                    std::move(w.fds), nullptr, &in),
                  OK)
            << c.what;
        EXPECT_EQ(in.objectCount(), 0u) << c.what;
        // In that case the vector was emptied before the call, so the codec never received the
        // copy and the test has to close it.
        if (std::string(c.what) != "missing descriptor") {
            EXPECT_EQ(fcntl(sent, F_GETFD), -1) << c.what << ": descriptor left open";
        } else {
            close(sent);
        }
        close(fds[0]);
        close(fds[1]);
    }
}

// The two pointers would occupy bytes 0 to 7 and 4 to 11. Each fits into the 32-byte parent alone,
// so the sender serialises them; the receiver has to compare the slots, as filling in the second
// would damage the first.
TEST(ParcelTest, OverlappingPointerSlotsAreRefused) {
    uint8_t header[32] = {};
    uint8_t a[4] = {}, b[4] = {};
    Parcel p;
    size_t parent;
    p.writeBuffer(header, sizeof(header), &parent);
    p.writeEmbeddedBuffer(a, 4, nullptr, parent, 0);
    p.writeEmbeddedBuffer(b, 4, nullptr, parent, 4);
    std::vector<uint8_t> bytes;
    std::vector<int> fds;
    ASSERT_EQ(details::BinderCodec::serialize(p, nullptr, &bytes, &fds), OK);
    Parcel in;
    EXPECT_EQ(details::BinderCodec::deserialize(bytes.data(), bytes.size(), {}, nullptr, &in),
              BAD_VALUE);
}

}  // namespace
}  // namespace hardware
}  // namespace android
