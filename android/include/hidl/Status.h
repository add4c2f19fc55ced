#pragma once

#include <cstdint>
#include <ostream>
#include <string>
#include <type_traits>

#include <utils/Errors.h>
#include <utils/StrongPointer.h>

namespace android {
namespace hardware {

// Outcome of a call: an exception code with a message, or a transport error carried as the
// transaction-failed exception.
class Status final {
  public:
    enum Exception {
        EX_NONE = 0,
        EX_SECURITY = -1,
        EX_BAD_PARCELABLE = -2,
        EX_ILLEGAL_ARGUMENT = -3,
        EX_NULL_POINTER = -4,
        EX_ILLEGAL_STATE = -5,
        EX_NETWORK_MAIN_THREAD = -6,
        EX_UNSUPPORTED_OPERATION = -7,
        EX_HAS_REPLY_HEADER = -128,
        EX_TRANSACTION_FAILED = -129,
    };

    static Status ok() { return Status(); }
    static Status fromExceptionCode(int32_t exceptionCode);
    static Status fromExceptionCode(int32_t exceptionCode, const char* message);
    // OK gives success; any other code the transaction-failed exception with that error.
    static Status fromStatusT(status_t status);

    Status() = default;

    void setException(int32_t ex, const char* message);
    void setFromStatusT(status_t status);

    bool isOk() const { return mException == EX_NONE; }
    int32_t exceptionCode() const { return mException; }
    status_t transactionError() const {
        return mException == EX_TRANSACTION_FAILED ? mErrorCode : OK;
    }
    const std::string& exceptionMessage() const { return mMessage; }

    // "No error", or "Status(<exception>): '<message>'"; for a transport error the exception part
    // also names the error ("Status(EX_TRANSACTION_FAILED, DEAD_OBJECT): ''").
    std::string description() const;

  private:
    int32_t mException = EX_NONE;
    status_t mErrorCode = OK;
    std::string mMessage;
};

std::ostream& operator<<(std::ostream& stream, const Status& s);

namespace details {

// The status half of a Return.
class return_status {
  public:
    return_status() = default;
    return_status(const Status& status) : mStatus(status) {}

    bool isOk() const { return mStatus.isOk(); }
    bool isDeadObject() const {
        return mStatus.exceptionCode() == Status::EX_TRANSACTION_FAILED &&
               mStatus.transactionError() == DEAD_OBJECT;
    }
    // Ends the process when the call failed.
    void assertOk() const;
    std::string description() const { return mStatus.description(); }
    const Status& getStatus() const { return mStatus; }

  private:
    Status mStatus;
};

}  // namespace details

// A call's result, or the Status of its failure. Taking the value of a failed Return ends the
// process.
template <typename T>
class Return : public details::return_status {
  public:
    Return(T value) : mVal(value) {}
    Return(const Status& status) : details::return_status(status) {}

    operator T() const {
        assertOk();
        return mVal;
    }
    T withDefault(T defaultValue) const { return isOk() ? mVal : defaultValue; }

  private:
    T mVal{};
};

template <typename T>
class Return<sp<T>> : public details::return_status {
  public:
    Return(const sp<T>& value) : mVal(value) {}
    Return(std::nullptr_t) {}
    Return(T* value) : mVal(value) {}
    template <typename U, typename = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Return(const sp<U>& value) : mVal(value) {}
    Return(const Status& status) : details::return_status(status) {}

    operator sp<T>() const {
        assertOk();
        return mVal;
    }
    sp<T> withDefault(sp<T> defaultValue) const { return isOk() ? mVal : defaultValue; }

  private:
    sp<T> mVal;
};

template <>
class Return<void> : public details::return_status {
  public:
    Return() = default;
    Return(const Status& status) : details::return_status(status) {}
};

inline Return<void> Void() {
    return Return<void>();
}

}  // namespace hardware
}  // namespace android
