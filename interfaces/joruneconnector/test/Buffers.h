// Shared-memory buffers, native handles and info records for the tests, and a short text form of
// a parcel's layout so that a table can state a request's wire form.
#pragma once

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include <cutils/native_handle.h>
#include <hidltest/NoBinders.h>
#include <hwbinder/IBinder.h>
#include <hwbinder/Parcel.h>
#include <vendor/orv/hardware/joruneconnector/1.0/types.h>

namespace teetest {

// A memfd with known bytes; the descriptor stays open while the object lives.
struct MemFd {
    explicit MemFd(const std::string& contents) {
        fd = ::memfd_create("tee-buffer", MFD_CLOEXEC);
        if (fd >= 0 && !contents.empty())
            (void)!::write(fd, contents.data(), contents.size());
    }
    ~MemFd() {
        if (fd >= 0)
            ::close(fd);
    }
    MemFd(const MemFd&) = delete;
    MemFd& operator=(const MemFd&) = delete;
    // "dev:ino", as the stand-in service reports it.
    std::string identity() const {
        struct stat st {};
        ::fstat(fd, &st);
        return std::to_string(uint64_t(st.st_dev)) + ":" + std::to_string(uint64_t(st.st_ino));
    }
    int fd = -1;
};

// A native handle over the given descriptors (not owned) and integers.
struct Handle {
    Handle(std::vector<int> fds, std::vector<int> ints) {
        nh = native_handle_create(int(fds.size()), int(ints.size()));
        for (size_t i = 0; i < fds.size(); ++i)
            nh->data[i] = fds[i];
        for (size_t i = 0; i < ints.size(); ++i)
            nh->data[fds.size() + i] = ints[i];
    }
    ~Handle() { native_handle_delete(nh); }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    native_handle_t* nh;
};

inline ::vendor::orv::hardware::joruneconnector::V1_0::JORUNECom_ion_fd_info emptyInfo() {
    ::vendor::orv::hardware::joruneconnector::V1_0::JORUNECom_ion_fd_info info{};
    for (size_t i = 0; i < 4; ++i)
        info.data[i].cmd_buf_offset = 0;
    return info;
}

// Descriptors open in this process.
inline size_t openFdCount() {
    size_t n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    if (d == nullptr)
        return 0;
    while (dirent* e = ::readdir(d)) {
        if (e->d_name[0] != '.')
            ++n;
    }
    ::closedir(d);
    return n;
}

// The objects of a parcel after the interface token, in order, with the scalar bytes between
// them: "s4" for four bytes of scalars, "B16" for a 16-byte buffer, "B3@0+0" for a buffer
// embedded in object 0 at offset 0, "H" a native handle ("H-" when empty), "binder"/"binder-".
inline std::string layoutOf(const ::android::hardware::Parcel& p, size_t from) {
    using Kind = ::android::hardware::Parcel::ObjectKind;
    std::string out;
    size_t at = from;
    auto add = [&](const std::string& item) { out += (out.empty() ? "" : " ") + item; };
    for (size_t i = 0; i < p.objectCount(); ++i) {
        auto o = p.objectAt(i);
        if (o.position > at)
            add("s" + std::to_string(o.position - at));
        std::string item;
        switch (o.kind) {
            case Kind::kBuffer:
                item = o.isNull ? "B-" : "B" + std::to_string(o.size);
                break;
            case Kind::kNativeHandle:
                item = o.isNull ? "H-" : "H";
                break;
            case Kind::kBinder:
                item = o.isNull ? "binder-" : "binder";
                break;
        }
        if (o.hasParent)
            item += "@" + std::to_string(o.parent) + "+" + std::to_string(o.parentOffset);
        add(item);
        at = o.position + 8;
    }
    if (p.dataSize() > at)
        add("s" + std::to_string(p.dataSize() - at));
    return out;
}

using ::hidltest::NoBinders;

inline size_t tokenSize(const char* descriptor) {
    ::android::hardware::Parcel p;
    p.writeInterfaceToken(descriptor);
    return p.dataSize();
}

}  // namespace teetest
