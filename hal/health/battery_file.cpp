// The battery file: its parser and its crash-safe rewrite.
#include <fcntl.h>
#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <halos/Os.h>

#include "board.h"
#include "nodes.h"

namespace healthd_board {

namespace {

constexpr mode_t kNewFileMode = 0600;

// One token [begin, end): a whole decimal number that fits an int.
bool parseToken(const char* begin, const char* end, int* value) {
    std::string token(begin, end);
    const char* text = token.c_str();
    char* stop = nullptr;
    errno = 0;
    long v = strtol(text, &stop, 10);
    if (stop == text || errno == ERANGE || v < INT_MIN || v > INT_MAX)
        return false;
    while (*stop != '\0' && isspace(static_cast<unsigned char>(*stop)))
        ++stop;
    if (*stop != '\0')
        return false;
    *value = static_cast<int>(v);
    return true;
}

}  // namespace

int parseBattInfo(const char* text, int values[kBattInfoValues]) {
    int count = 0;
    const char* p = text;
    while (count < kBattInfoValues) {
        while (*p == ':')
            ++p;
        if (*p == '\0')
            break;
        const char* end = strchr(p, ':');
        if (end == nullptr)
            end = p + strlen(p);
        if (!parseToken(p, end, &values[count]))
            break;
        ++count;
        p = end;
    }
    return count;
}

SaveResult saveBattInfo(const BattInfo& info) {
    char buf[kBattInfoFileSize] = {};
    int len = snprintf(buf, sizeof(buf), "%d:%d:%d:%d:%d", info.level, info.resistanceId,
                       info.voltage, info.temperature, info.fullCharge);
    if (len < 0 || static_cast<size_t>(len) >= sizeof(buf))
        return {SaveResult::Error::Print, len};

    // The old file's mode carries over; it must be a regular file.
    mode_t mode = kNewFileMode;
    int old = halos::open(kBattInfoFile, O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (old >= 0) {
        struct stat st {};
        bool regular = halos::fstat(old, &st) == 0 && S_ISREG(st.st_mode);
        halos::close(old);
        if (!regular)
            return {SaveResult::Error::Open, -1};
        mode = st.st_mode & 07777;
    } else if (errno != ENOENT) {
        return {SaveResult::Error::Open, old};
    }

    const std::string temp = std::string(kBattInfoFile) + ".tmp";
    halos::unlink(temp.c_str());  // a stale one from an interrupted rewrite
    int fd = halos::open(temp.c_str(),
                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, mode);
    if (fd < 0)
        return {SaveResult::Error::Open, fd};
    SaveResult result;
    if (halos::fchmod(fd, mode) != 0) {
        result = {SaveResult::Error::Open, -1};
    } else {
        ssize_t written = halos::write(fd, buf, sizeof(buf));
        if (written != static_cast<ssize_t>(sizeof(buf)))
            result = {SaveResult::Error::Write, static_cast<int>(written)};
        else if (halos::fsync(fd) != 0)
            result = {SaveResult::Error::Write, -1};
    }
    if (halos::close(fd) != 0 && result.error == SaveResult::Error::None)
        result = {SaveResult::Error::Write, -1};
    if (result.error == SaveResult::Error::None && halos::rename(temp.c_str(), kBattInfoFile) != 0)
        result = {SaveResult::Error::Write, -1};
    if (result.error != SaveResult::Error::None)
        halos::unlink(temp.c_str());
    return result;
}

}  // namespace healthd_board
