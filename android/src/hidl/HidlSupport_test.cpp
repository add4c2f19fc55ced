#include <hidl/HidlSupport.h>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <hidl/Status.h>

namespace android {
namespace hardware {
namespace {

TEST(HidlStringTest, OwnsCopiesAndBorrowsExternal) {
    hidl_string empty;
    EXPECT_STREQ(empty.c_str(), "");
    EXPECT_TRUE(empty.empty());

    hidl_string s("abc");
    hidl_string copy = s;
    EXPECT_NE(copy.c_str(), s.c_str());
    EXPECT_EQ(copy, "abc");

    hidl_string moved = std::move(copy);
    EXPECT_EQ(moved, "abc");
    EXPECT_STREQ(copy.c_str(), "");

    static const char kExternal[] = "external";
    hidl_string ext;
    ext.setToExternal(kExternal, 3);
    EXPECT_EQ(ext.c_str(), kExternal);
    EXPECT_EQ(ext.size(), 3u);
    EXPECT_EQ(std::string(ext), "ext");
}

TEST(HidlStringTest, ComparesTextUpToFirstZero) {
    hidl_string a(std::string("ab\0x", 4));
    hidl_string b(std::string("ab\0y", 4));
    EXPECT_EQ(a.size(), 4u);
    EXPECT_TRUE(a == b);
    EXPECT_FALSE(a == hidl_string("abc"));
    EXPECT_TRUE(hidl_string("a") < hidl_string("b"));
}

TEST(HidlVecTest, CopiesOwnsAndWrapsExternal) {
    hidl_vec<int32_t> v{1, 2, 3};
    hidl_vec<int32_t> copy = v;
    EXPECT_NE(copy.data(), v.data());
    EXPECT_EQ(copy, v);
    copy.resize(5);
    EXPECT_EQ(copy.size(), 5u);
    EXPECT_EQ(copy[2], 3);
    EXPECT_EQ(copy[4], 0);
    EXPECT_NE(copy, v);

    int32_t external[2] = {7, 8};
    hidl_vec<int32_t> ext;
    ext.setToExternal(external, 2);
    EXPECT_EQ(ext.data(), external);
    std::vector<int32_t> asVector = ext;
    EXPECT_EQ(asVector, (std::vector<int32_t>{7, 8}));
    hidl_vec<int32_t> moved = std::move(v);
    EXPECT_EQ(moved.size(), 3u);
    EXPECT_EQ(v.size(), 0u);
}

TEST(HidlArrayTest, LaysOutLikeCArray) {
    static_assert(sizeof(hidl_array<uint16_t, 3>) == 6 && alignof(hidl_array<uint16_t, 3>) == 2);
    static_assert(sizeof(hidl_array<uint32_t, 2, 3>) == 24);
    hidl_array<uint32_t, 2, 3> a;
    for (size_t i = 0; i < 2; ++i) {
        for (size_t j = 0; j < 3; ++j)
            a[i][j] = uint32_t(i * 3 + j);
    }
    for (size_t k = 0; k < 6; ++k)
        EXPECT_EQ(a.data()[k], k);
    hidl_array<uint32_t, 2, 3> b = a;
    EXPECT_EQ(a, b);
    b[1][2] = 99;
    EXPECT_NE(a, b);
}

TEST(HidlHandleTest, CopyClonesAndOwnsDescriptors) {
    int fds[2];
    ASSERT_EQ(0, pipe2(fds, O_CLOEXEC));
    native_handle_t* nh = native_handle_create(1, 1);
    nh->data[0] = fds[0];
    nh->data[1] = 1234;
    {
        hidl_handle borrowed(nh);
        hidl_handle copy = borrowed;
        ASSERT_NE(copy.getNativeHandle(), nullptr);
        EXPECT_NE(copy.getNativeHandle(), nh);
        EXPECT_NE(copy->data[0], fds[0]);
        EXPECT_EQ(copy->data[1], 1234);
        // The clone's descriptor is a working duplicate.
        EXPECT_EQ(write(fds[1], "x", 1), 1);
        char c = 0;
        EXPECT_EQ(read(copy->data[0], &c, 1), 1);
        EXPECT_EQ(c, 'x');
    }
    // The borrowed handle's descriptor stays open.
    EXPECT_NE(fcntl(fds[0], F_GETFD), -1);
    native_handle_close(nh);
    native_handle_delete(nh);
    close(fds[1]);
}

TEST(ToHexStringTest, Forms) {
    EXPECT_EQ(details::toHexString(0), "0");
    EXPECT_EQ(details::toHexString(int32_t(-1)), "0xffffffff");
    EXPECT_EQ(details::toHexString(int32_t(5)), "0x5");
    EXPECT_EQ(details::toHexString(uint64_t(0xABCDEF0123ull)), "0xabcdef0123");
    EXPECT_EQ(details::toHexString(int8_t(-2)), "0xfe");
    enum class E : uint32_t { A = 0x10 };
    EXPECT_EQ(details::toHexString(E::A), "0x10");
}

TEST(StatusTest, ConstructorsAndDescriptions) {
    EXPECT_TRUE(Status::ok().isOk());
    EXPECT_EQ(Status::ok().description(), "No error");
    Status s =
        Status::fromExceptionCode(Status::EX_ILLEGAL_ARGUMENT, "Null synchronous callback passed.");
    EXPECT_EQ(s.exceptionCode(), -3);
    EXPECT_EQ(s.exceptionMessage(), "Null synchronous callback passed.");
    EXPECT_EQ(s.description(), "Status(EX_ILLEGAL_ARGUMENT): 'Null synchronous callback passed.'");
    Status t = Status::fromStatusT(DEAD_OBJECT);
    EXPECT_EQ(t.exceptionCode(), Status::EX_TRANSACTION_FAILED);
    EXPECT_EQ(t.transactionError(), DEAD_OBJECT);
    EXPECT_EQ(t.description(), "Status(EX_TRANSACTION_FAILED, DEAD_OBJECT): ''");
    EXPECT_TRUE(Status::fromStatusT(OK).isOk());
    EXPECT_EQ(Status::fromExceptionCode(-129).transactionError(), UNKNOWN_ERROR);
}

TEST(ReturnTest, CarriesValueOrStatus) {
    Return<int32_t> v(5);
    EXPECT_TRUE(v.isOk());
    EXPECT_EQ(int32_t(v), 5);
    Return<int32_t> failed(Status::fromStatusT(DEAD_OBJECT));
    EXPECT_TRUE(failed.isDeadObject());
    EXPECT_EQ(failed.withDefault(9), 9);
    Return<void> vd = Void();
    EXPECT_TRUE(vd.isOk());
}

TEST(ReturnDeathTest, ValueOfFailedReturnEndsProcess) {
    Return<bool> failed(Status::fromExceptionCode(Status::EX_SECURITY));
    EXPECT_DEATH(
        {
            bool b = failed;
            (void)b;
        },
        "Attempted to retrieve value from failed HIDL call");
}

}  // namespace
}  // namespace hardware
}  // namespace android
