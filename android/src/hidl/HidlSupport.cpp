#include <hidl/HidlSupport.h>

#define LOG_TAG "HidlSupport"

#include <cutils/properties.h>
#include <log/log.h>

namespace android {
namespace hardware {
namespace {

const char kEmptyString[1] = {'\0'};

}  // namespace

const size_t hidl_string::kOffsetOfBuffer = 0;

hidl_string::hidl_string() : mBuffer(kEmptyString), mSize(0), mOwnsBuffer(false) {}

hidl_string::~hidl_string() {
    clear();
}

hidl_string::hidl_string(const char* s) : hidl_string() {
    if (s != nullptr)
        copyFrom(s, strlen(s));
}

hidl_string::hidl_string(const char* s, size_t length) : hidl_string() {
    if (s != nullptr)
        copyFrom(s, length);
}

hidl_string::hidl_string(const std::string& s) : hidl_string() {
    copyFrom(s.c_str(), s.size());
}

hidl_string::hidl_string(const hidl_string& other) : hidl_string() {
    copyFrom(other.c_str(), other.size());
}

hidl_string::hidl_string(hidl_string&& other) noexcept : hidl_string() {
    moveFrom(std::move(other));
}

hidl_string& hidl_string::operator=(const hidl_string& other) {
    if (this != &other) {
        clear();
        copyFrom(other.c_str(), other.size());
    }
    return *this;
}

hidl_string& hidl_string::operator=(hidl_string&& other) noexcept {
    if (this != &other) {
        clear();
        moveFrom(std::move(other));
    }
    return *this;
}

hidl_string& hidl_string::operator=(const char* s) {
    clear();
    if (s != nullptr)
        copyFrom(s, strlen(s));
    return *this;
}

hidl_string& hidl_string::operator=(const std::string& s) {
    clear();
    copyFrom(s.c_str(), s.size());
    return *this;
}

void hidl_string::copyFrom(const char* data, size_t size) {
    LOG_ALWAYS_FATAL_IF(size > UINT32_MAX, "string of %zu bytes is too long", size);
    char* buf = new char[size + 1];
    memcpy(buf, data, size);
    buf[size] = '\0';
    mBuffer = buf;
    mSize = static_cast<uint32_t>(size);
    mOwnsBuffer = true;
}

void hidl_string::moveFrom(hidl_string&& other) {
    mBuffer = other.mBuffer.get();
    mSize = other.mSize;
    mOwnsBuffer = other.mOwnsBuffer;
    other.mOwnsBuffer = false;
    other.mBuffer = kEmptyString;
    other.mSize = 0;
}

void hidl_string::clear() {
    if (mOwnsBuffer)
        delete[] mBuffer.get();
    mBuffer = kEmptyString;
    mSize = 0;
    mOwnsBuffer = false;
}

void hidl_string::setToExternal(const char* data, size_t size) {
    LOG_ALWAYS_FATAL_IF(size > UINT32_MAX, "string of %zu bytes is too long", size);
    clear();
    mBuffer = data;
    mSize = static_cast<uint32_t>(size);
    mOwnsBuffer = false;
}

bool operator==(const hidl_string& a, const hidl_string& b) {
    return strcmp(a.c_str(), b.c_str()) == 0;
}
bool operator==(const hidl_string& a, const char* b) {
    return strcmp(a.c_str(), b ? b : "") == 0;
}
bool operator==(const char* a, const hidl_string& b) {
    return b == a;
}
bool operator==(const hidl_string& a, const std::string& b) {
    return strcmp(a.c_str(), b.c_str()) == 0;
}
bool operator==(const std::string& a, const hidl_string& b) {
    return b == a;
}
bool operator<(const hidl_string& a, const hidl_string& b) {
    return strcmp(a.c_str(), b.c_str()) < 0;
}

hidl_handle::hidl_handle() : mHandle(nullptr), mOwnsHandle(false) {}

hidl_handle::~hidl_handle() {
    freeHandle();
}

hidl_handle::hidl_handle(const native_handle_t* handle) : mHandle(handle), mOwnsHandle(false) {}

hidl_handle::hidl_handle(const hidl_handle& other) : hidl_handle() {
    *this = other;
}

hidl_handle::hidl_handle(hidl_handle&& other) noexcept : hidl_handle() {
    *this = std::move(other);
}

hidl_handle& hidl_handle::operator=(const hidl_handle& other) {
    if (this == &other)
        return *this;
    freeHandle();
    if (other.mHandle != nullptr) {
        mHandle = native_handle_clone(other.mHandle);
        LOG_ALWAYS_FATAL_IF(mHandle == nullptr, "cannot clone a native handle");
        mOwnsHandle = true;
    }
    return *this;
}

hidl_handle& hidl_handle::operator=(hidl_handle&& other) noexcept {
    if (this == &other)
        return *this;
    freeHandle();
    mHandle = other.mHandle.get();
    mOwnsHandle = other.mOwnsHandle;
    other.mHandle = nullptr;
    other.mOwnsHandle = false;
    return *this;
}

hidl_handle& hidl_handle::operator=(const native_handle_t* handle) {
    freeHandle();
    mHandle = handle;
    mOwnsHandle = false;
    return *this;
}

void hidl_handle::setTo(native_handle_t* handle, bool shouldOwn) {
    freeHandle();
    mHandle = handle;
    mOwnsHandle = shouldOwn;
}

void hidl_handle::freeHandle() {
    if (mOwnsHandle && mHandle != nullptr) {
        auto* h = const_cast<native_handle_t*>(mHandle.get());
        native_handle_close(h);
        native_handle_delete(h);
    }
    mHandle = nullptr;
    mOwnsHandle = false;
}

namespace details {

HidlInstrumentor::HidlInstrumentor(const std::string& package, const std::string& insterface)
    : mEnableInstrumentation(false),
      mInstrumentationLibPackage(package),
      mInterfaceName(insterface) {
    configureInstrumentation(false);
}

HidlInstrumentor::~HidlInstrumentor() = default;

void HidlInstrumentor::configureInstrumentation(bool log) {
    mEnableInstrumentation = property_get_bool("hal.instrumentation.enable", false);
    if (log) {
        ALOGI("%s::%s: instrumentation %s", mInstrumentationLibPackage.c_str(),
              mInterfaceName.c_str(), mEnableInstrumentation ? "enabled" : "disabled");
    }
}

bool debuggable() {
    return property_get_bool("ro.debuggable", false);
}

}  // namespace details
}  // namespace hardware
}  // namespace android
