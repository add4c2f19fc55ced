#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <iterator>
#include <string>
#include <type_traits>
#include <vector>

#include <cutils/native_handle.h>
#include <utils/RefBase.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hidl::base::V1_0 {
struct IBase;
}  // namespace hidl::base::V1_0

namespace hardware {
namespace details {

// A pointer held in 8 bytes in 32-bit and 64-bit builds alike, so that records that carry one
// have the same layout on both.
template <typename T>
union hidl_pointer {
    hidl_pointer() : _pad(0) {}
    hidl_pointer(T* ptr) : _pad(0) { mPointer = ptr; }
    hidl_pointer& operator=(T* ptr) {
        _pad = 0;
        mPointer = ptr;
        return *this;
    }
    operator T*() const { return mPointer; }
    T* get() const { return mPointer; }
    T* operator->() const { return mPointer; }
    T& operator[](size_t index) const { return mPointer[index]; }

    T* mPointer;
    uint64_t _pad;
};

// "0" for zero, else "0x" and the value's lowercase hexadecimal digits; signed values print as
// their two's complement of the same width.
template <typename T>
std::string toHexString(T value) {
    static_assert(std::is_integral_v<T> || std::is_enum_v<T>);
    using Underlying = typename std::conditional_t<std::is_enum_v<T>, std::underlying_type<T>,
                                                   std::common_type<T>>::type;
    using U = std::make_unsigned_t<Underlying>;
    U v = static_cast<U>(value);
    if (v == 0)
        return "0";
    static const char kDigits[] = "0123456789abcdef";
    std::string digits;
    while (v != 0) {
        digits.insert(digits.begin(), kDigits[v & 0xf]);
        v = static_cast<U>(v >> 4);
    }
    return "0x" + digits;
}
template <>
inline std::string toHexString<bool>(bool value) {
    return value ? "0x1" : "0";
}

}  // namespace details

// A string as it crosses an interface: data pointer, length, owns-buffer flag. The characters
// are always followed by a zero byte; c_str() is never null.
struct hidl_string {
    hidl_string();
    ~hidl_string();
    hidl_string(const char* s);
    hidl_string(const char* s, size_t length);
    hidl_string(const std::string& s);
    hidl_string(const hidl_string& other);
    hidl_string(hidl_string&& other) noexcept;

    hidl_string& operator=(const hidl_string& other);
    hidl_string& operator=(hidl_string&& other) noexcept;
    hidl_string& operator=(const char* s);
    hidl_string& operator=(const std::string& s);

    const char* c_str() const { return mBuffer; }
    size_t size() const { return mSize; }
    bool empty() const { return mSize == 0; }
    operator std::string() const { return std::string(mBuffer, mSize); }

    void clear();
    // Points at characters owned by the caller, who keeps them (and a zero byte after them)
    // alive while this string uses them.
    void setToExternal(const char* data, size_t size);

    // Offset of the data pointer: a string's characters are linked at this offset of its header.
    static const size_t kOffsetOfBuffer;

  private:
    void copyFrom(const char* data, size_t size);
    void moveFrom(hidl_string&& other);

    details::hidl_pointer<const char> mBuffer;
    uint32_t mSize;
    bool mOwnsBuffer;
    [[maybe_unused]] uint8_t mPad[3] = {};
};

// Texts compare up to their first zero byte.
bool operator==(const hidl_string& a, const hidl_string& b);
bool operator==(const hidl_string& a, const char* b);
bool operator==(const char* a, const hidl_string& b);
bool operator==(const hidl_string& a, const std::string& b);
bool operator==(const std::string& a, const hidl_string& b);
bool operator<(const hidl_string& a, const hidl_string& b);
inline bool operator!=(const hidl_string& a, const hidl_string& b) {
    return !(a == b);
}
inline bool operator!=(const hidl_string& a, const char* b) {
    return !(a == b);
}
inline bool operator!=(const hidl_string& a, const std::string& b) {
    return !(a == b);
}

// A vector as it crosses an interface: data pointer, element count, owns-buffer flag.
template <typename T>
struct hidl_vec {
    hidl_vec() : mBuffer(nullptr), mSize(0), mOwnsBuffer(true) {}
    explicit hidl_vec(size_t size) : hidl_vec() { resize(size); }
    hidl_vec(std::initializer_list<T> list) : hidl_vec(list.begin(), list.end()) {}
    hidl_vec(const std::vector<T>& other) : hidl_vec(other.begin(), other.end()) {}
    template <typename InputIterator,
              typename = typename std::iterator_traits<InputIterator>::iterator_category>
    hidl_vec(InputIterator first, InputIterator last) : hidl_vec() {
        auto count = std::distance(first, last);
        if (count <= 0)
            return;
        allocate(static_cast<size_t>(count));
        size_t i = 0;
        for (; first != last; ++first)
            mBuffer[i++] = *first;
    }
    hidl_vec(const hidl_vec<T>& other) : hidl_vec() { *this = other; }
    hidl_vec(hidl_vec<T>&& other) noexcept : hidl_vec() { *this = std::move(other); }
    ~hidl_vec() { release(); }

    hidl_vec& operator=(const hidl_vec<T>& other) {
        if (this == &other)
            return *this;
        release();
        if (other.mSize > 0) {
            allocate(other.mSize);
            for (size_t i = 0; i < mSize; ++i)
                mBuffer[i] = other.mBuffer[i];
        }
        return *this;
    }
    hidl_vec& operator=(hidl_vec<T>&& other) noexcept {
        if (this == &other)
            return *this;
        release();
        mBuffer = other.mBuffer.get();
        mSize = other.mSize;
        mOwnsBuffer = other.mOwnsBuffer;
        other.mOwnsBuffer = true;
        other.mBuffer = nullptr;
        other.mSize = 0;
        return *this;
    }
    hidl_vec& operator=(const std::vector<T>& other) { return *this = hidl_vec<T>(other); }

    // Uses elements owned by the caller unless shouldOwn is set (then they came from new[]).
    void setToExternal(T* data, size_t size, bool shouldOwn = false) {
        release();
        mBuffer = data;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = shouldOwn;
    }
    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }
    // Hands the owned elements (from new[]) to the caller.
    T* releaseData() {
        if (!mOwnsBuffer && mSize > 0)
            resize(mSize);
        T* data = mBuffer;
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
        return data;
    }

    size_t size() const { return mSize; }
    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }
    void resize(size_t size) {
        T* newBuffer = size > 0 ? new T[size]() : nullptr;
        size_t keep = size < mSize ? size : mSize;
        for (size_t i = 0; i < keep; ++i)
            newBuffer[i] = std::move(mBuffer[i]);
        release();
        mBuffer = newBuffer;
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }
    operator std::vector<T>() const { return std::vector<T>(begin(), end()); }

    T* begin() { return mBuffer; }
    T* end() { return mBuffer.get() + mSize; }
    const T* begin() const { return mBuffer; }
    const T* end() const { return mBuffer.get() + mSize; }

    // The elements are linked at this offset of the vector's header.
    static const size_t kOffsetOfBuffer = 0;

  private:
    void allocate(size_t size) {
        mBuffer = new T[size]();
        mSize = static_cast<uint32_t>(size);
        mOwnsBuffer = true;
    }
    void release() {
        if (mOwnsBuffer)
            delete[] mBuffer.get();
        mBuffer = nullptr;
        mSize = 0;
        mOwnsBuffer = true;
    }

    details::hidl_pointer<T> mBuffer;
    uint32_t mSize;
    bool mOwnsBuffer;
    [[maybe_unused]] uint8_t mPad[3] = {};
};

template <typename T>
bool operator==(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (!(a[i] == b[i]))
            return false;
    }
    return true;
}
template <typename T>
bool operator!=(const hidl_vec<T>& a, const hidl_vec<T>& b) {
    return !(a == b);
}

// A fixed array of SIZE1 x SIZES... elements, laid out like a C array of T.
template <typename T, size_t SIZE1, size_t... SIZES>
struct hidl_array {
    using element_type = hidl_array<T, SIZES...>;
    hidl_array() = default;
    element_type& operator[](size_t index) { return mBuffer[index]; }
    const element_type& operator[](size_t index) const { return mBuffer[index]; }
    T* data() { return mBuffer[0].data(); }
    const T* data() const { return mBuffer[0].data(); }
    static constexpr size_t size() { return SIZE1; }
    bool operator==(const hidl_array& other) const {
        return std::equal(mBuffer, mBuffer + SIZE1, other.mBuffer);
    }
    bool operator!=(const hidl_array& other) const { return !(*this == other); }

  private:
    element_type mBuffer[SIZE1];
};

template <typename T, size_t SIZE1>
struct hidl_array<T, SIZE1> {
    hidl_array() = default;
    // Copies SIZE1 elements from source.
    explicit hidl_array(const T* source) {
        for (size_t i = 0; i < SIZE1; ++i)
            mBuffer[i] = source[i];
    }
    T& operator[](size_t index) { return mBuffer[index]; }
    const T& operator[](size_t index) const { return mBuffer[index]; }
    T* data() { return mBuffer; }
    const T* data() const { return mBuffer; }
    static constexpr size_t size() { return SIZE1; }
    bool operator==(const hidl_array& other) const {
        return std::equal(mBuffer, mBuffer + SIZE1, other.mBuffer);
    }
    bool operator!=(const hidl_array& other) const { return !(*this == other); }

  private:
    T mBuffer[SIZE1];
};

// A native handle as it crosses an interface. An owning handle closes and frees its record;
// copies clone the record (descriptors duplicated) and own the clone.
struct hidl_handle {
    hidl_handle();
    ~hidl_handle();
    hidl_handle(const native_handle_t* handle);  // does not own it
    hidl_handle(const hidl_handle& other);
    hidl_handle(hidl_handle&& other) noexcept;

    hidl_handle& operator=(const hidl_handle& other);
    hidl_handle& operator=(hidl_handle&& other) noexcept;
    hidl_handle& operator=(const native_handle_t* handle);

    void setTo(native_handle_t* handle, bool shouldOwn = false);

    const native_handle_t* operator->() const { return mHandle; }
    operator const native_handle_t*() const { return mHandle; }
    const native_handle_t* getNativeHandle() const { return mHandle; }

  private:
    void freeHandle();

    details::hidl_pointer<const native_handle_t> mHandle;
    bool mOwnsHandle;
    [[maybe_unused]] uint8_t mPad[7] = {};
};

static_assert(sizeof(hidl_string) == 16 && alignof(hidl_string) == 8);
static_assert(sizeof(hidl_vec<uint8_t>) == 16 && alignof(hidl_vec<uint8_t>) == 8);
static_assert(sizeof(hidl_handle) == 16 && alignof(hidl_handle) == 8);
static_assert(sizeof(hidl_array<uint8_t, 32>) == 32 && alignof(hidl_array<uint32_t, 3>) == 4);

// Told when the process that serves an interface object goes away.
struct hidl_death_recipient : virtual public RefBase {
    virtual void serviceDied(uint64_t cookie,
                             const wp<::android::hidl::base::V1_0::IBase>& who) = 0;
};

namespace details {

// Per-interface instrumentation switch ("hal.instrumentation.enable"), shared by proxies, stubs
// and passthrough wrappers.
class HidlInstrumentor {
  public:
    HidlInstrumentor(const std::string& package, const std::string& insterface);
    virtual ~HidlInstrumentor();

    bool isInstrumentationEnabled() const { return mEnableInstrumentation; }
    const std::string& instrumentationPackage() const { return mInstrumentationLibPackage; }
    const std::string& instrumentationInterface() const { return mInterfaceName; }

  protected:
    // Re-reads the switch; with log set, logs the new state.
    void configureInstrumentation(bool log = true);

    bool mEnableInstrumentation;
    std::string mInstrumentationLibPackage;
    std::string mInterfaceName;
};

// True on a debuggable build ("ro.debuggable").
bool debuggable();

}  // namespace details
}  // namespace hardware
}  // namespace android
