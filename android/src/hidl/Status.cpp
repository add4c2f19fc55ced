/*
 * Holds the outcome of a call as an exception code, an error code and a message, and turns it into
 * text. The factories fill a fresh object through the two setters, which write all three fields
 * together so that no value from an earlier outcome stays behind. description() reads them back,
 * and assertOk() uses that text when it aborts the process.
 */
#include <hidl/Status.h>

#define LOG_TAG "HidlStatus"

#include <log/log.h>

namespace android {
namespace hardware {
namespace {

std::string exceptionToString(int32_t ex) {
    switch (ex) {
        case Status::EX_NONE:
            return "EX_NONE";
        case Status::EX_SECURITY:
            return "EX_SECURITY";
        case Status::EX_BAD_PARCELABLE:
            return "EX_BAD_PARCELABLE";
        case Status::EX_ILLEGAL_ARGUMENT:
            return "EX_ILLEGAL_ARGUMENT";
        case Status::EX_NULL_POINTER:
            return "EX_NULL_POINTER";
        case Status::EX_ILLEGAL_STATE:
            return "EX_ILLEGAL_STATE";
        case Status::EX_NETWORK_MAIN_THREAD:
            return "EX_NETWORK_MAIN_THREAD";
        case Status::EX_UNSUPPORTED_OPERATION:
            return "EX_UNSUPPORTED_OPERATION";
        case Status::EX_HAS_REPLY_HEADER:
            return "EX_HAS_REPLY_HEADER";
        case Status::EX_TRANSACTION_FAILED:
            return "EX_TRANSACTION_FAILED";
    }
    return std::to_string(ex);
}

}  // namespace

Status Status::fromExceptionCode(int32_t exceptionCode) {
    Status s;
    s.setException(exceptionCode, nullptr);
    return s;
}

Status Status::fromExceptionCode(int32_t exceptionCode, const char* message) {
    Status s;
    s.setException(exceptionCode, message);
    return s;
}

Status Status::fromStatusT(status_t status) {
    Status s;
    s.setFromStatusT(status);
    return s;
}

// A null message is stored as an empty string. Only EX_TRANSACTION_FAILED carries an error code,
// and as none is passed here it becomes UNKNOWN_ERROR.
void Status::setException(int32_t ex, const char* message) {
    mException = ex;
    mErrorCode = ex == EX_TRANSACTION_FAILED ? UNKNOWN_ERROR : OK;
    mMessage = message ? message : "";
}

// OK gives EX_NONE, so description() says "No error"; any other status, say DEAD_OBJECT, gives
// EX_TRANSACTION_FAILED and keeps the code for the text.
void Status::setFromStatusT(status_t status) {
    mException = status == OK ? EX_NONE : EX_TRANSACTION_FAILED;
    mErrorCode = status;
    mMessage.clear();
}

std::string Status::description() const {
    if (mException == EX_NONE)
        return "No error";
    std::string ret = "Status(" + exceptionToString(mException);
    if (mException == EX_TRANSACTION_FAILED)
        ret += ", " + statusToString(mErrorCode);
    ret += "): '" + mMessage + "'";
    return ret;
}

std::ostream& operator<<(std::ostream& stream, const Status& s) {
    return stream << s.description();
}

namespace details {

void return_status::assertOk() const {
    if (!isOk()) {
        LOG_ALWAYS_FATAL("Attempted to retrieve value from failed HIDL call: %s",
                         description().c_str());
    }
}

}  // namespace details
}  // namespace hardware
}  // namespace android
