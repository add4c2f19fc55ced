#include <hidl/ServiceManagement.h>

#define LOG_TAG "HidlServiceManagement"

#include <dlfcn.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <sstream>

#include <android/hidl/base/1.0/BnHwBase.h>
#include <android/hidl/base/1.0/BpHwBase.h>
#include <android/hidl/manager/1.0/BnHwServiceManager.h>
#include <androidtest/ServiceManagerOverride.h>
#include <hidl/HidlBinderSupport.h>
#include <hidl/HidlTransportSupport.h>
#include <hidl/Static.h>
#include <hwbinder/BpHwBinder.h>
#include <hwbinder/IInterface.h>
#include <hwbinder/ProcessState.h>
#include <log/log.h>

namespace android {
namespace hidl {
namespace manager {
namespace V1_0 {

using ::android::hardware::hidl_string;
using ::android::hardware::hidl_vec;
using ::android::hardware::IBinder;
using ::android::hardware::Parcel;
using ::android::hardware::Return;
using ::android::hardware::Status;
using ::android::hardware::Void;
using ::android::hidl::base::V1_0::BnHwBase;
using ::android::hidl::base::V1_0::BpHwBase;
using ::android::hidl::base::V1_0::IBase;

const char* IServiceManager::descriptor = "android.hidl.manager@1.0::IServiceManager";
const char* IServiceNotification::descriptor = "android.hidl.manager@1.0::IServiceNotification";

Return<void> IServiceManager::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IServiceManager::descriptor, IBase::descriptor});
    return Void();
}

Return<void> IServiceManager::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IServiceManager::descriptor);
    return Void();
}

Return<void> IServiceNotification::interfaceChain(interfaceChain_cb _hidl_cb) {
    _hidl_cb({IServiceNotification::descriptor, IBase::descriptor});
    return Void();
}

Return<void> IServiceNotification::interfaceDescriptor(interfaceDescriptor_cb _hidl_cb) {
    _hidl_cb(IServiceNotification::descriptor);
    return Void();
}

namespace {

enum : uint32_t {
    kGetCode = 1,
    kAddCode = 2,
    kGetTransportCode = 3,
    kRegisterForNotificationsCode = 4,
    kOnRegistrationCode = 1,
};

// A two-way call of the manager protocol: token, arguments, then the Status and the results.
template <typename T, typename WriteArgs, typename ReadResult>
Return<T> managerCall(IBinder* remote, const char* token, uint32_t code, WriteArgs writeArgs,
                      ReadResult readResult) {
    Parcel data;
    Parcel reply;
    status_t err = data.writeInterfaceToken(token);
    if (err == OK)
        err = writeArgs(data);
    if (err == OK)
        err = remote->transact(code, data, &reply, 0);
    Status status;
    if (err == OK)
        err = ::android::hardware::readFromParcel(&status, reply);
    if (err != OK)
        return Status::fromStatusT(err);
    if (!status.isOk())
        return status;
    T result{};
    err = readResult(reply, &result);
    if (err != OK)
        return Status::fromStatusT(err);
    return result;
}

struct BpHwServiceNotification : public ::android::hardware::BpInterface<IServiceNotification> {
    explicit BpHwServiceNotification(const sp<IBinder>& remote)
        : ::android::hardware::BpInterface<IServiceNotification>(remote) {}
    bool isRemote() const override { return true; }

    Return<void> onRegistration(const hidl_string& fqName, const hidl_string& name,
                                bool preexisting) override {
        Parcel data;
        status_t err = data.writeInterfaceToken(IServiceNotification::descriptor);
        if (err == OK)
            err = data.writeCString(fqName.c_str());
        if (err == OK)
            err = data.writeCString(name.c_str());
        if (err == OK)
            err = data.writeBool(preexisting);
        if (err == OK)
            err = remote()->transact(kOnRegistrationCode, data, nullptr, 1);
        if (err != OK)
            return Status::fromStatusT(err);
        return Void();
    }
};

struct BnHwServiceNotification : public BnHwBase {
    explicit BnHwServiceNotification(const sp<IServiceNotification>& impl)
        : BnHwBase(impl, "android.hidl.manager@1.0", "IServiceNotification"), mImpl(impl) {}

    status_t onTransact(uint32_t code, const Parcel& data, Parcel* reply, uint32_t flags,
                        TransactCallback callback) override {
        if (code != kOnRegistrationCode) {
            return BnHwBase::onTransact(code, data, reply, flags, callback);
        }
        if (!data.enforceInterface(IServiceNotification::descriptor))
            return BAD_TYPE;
        const char* fqName = data.readCString();
        const char* name = data.readCString();
        bool preexisting = false;
        if (fqName == nullptr || name == nullptr || data.readBool(&preexisting) != OK) {
            return BAD_VALUE;
        }
        mImpl->onRegistration(fqName, name, preexisting);
        return ::android::hardware::writeToParcel(Status::ok(), reply);
    }

  private:
    sp<IServiceNotification> mImpl;
};

struct BpHwServiceManager : public ::android::hardware::BpInterface<IServiceManager> {
    explicit BpHwServiceManager(const sp<IBinder>& remote)
        : ::android::hardware::BpInterface<IServiceManager>(remote) {}
    bool isRemote() const override { return true; }

    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override {
        Return<sp<IBinder>> ret = managerCall<sp<IBinder>>(
            remote(), IServiceManager::descriptor, kGetCode,
            [&](Parcel& data) {
                status_t err = data.writeCString(fqName.c_str());
                return err == OK ? data.writeCString(name.c_str()) : err;
            },
            [](const Parcel& reply, sp<IBinder>* out) {
                return reply.readNullableStrongBinder(out);
            });
        if (!ret.isOk())
            return ret.getStatus();
        return ::android::hardware::fromBinder<IBase, BpHwBase>(ret.withDefault(nullptr));
    }

    Return<bool> add(const hidl_string& name, const sp<IBase>& service) override {
        sp<IBinder> binder = ::android::hardware::toBinder<IBase>(service);
        if (service != nullptr && binder == nullptr)
            return Status::fromStatusT(UNKNOWN_ERROR);
        return managerCall<bool>(
            remote(), IServiceManager::descriptor, kAddCode,
            [&](Parcel& data) {
                status_t err = data.writeCString(name.c_str());
                return err == OK ? data.writeStrongBinder(binder) : err;
            },
            [](const Parcel& reply, bool* out) { return reply.readBool(out); });
    }

    Return<Transport> getTransport(const hidl_string& fqName, const hidl_string& name) override {
        return managerCall<Transport>(
            remote(), IServiceManager::descriptor, kGetTransportCode,
            [&](Parcel& data) {
                status_t err = data.writeCString(fqName.c_str());
                return err == OK ? data.writeCString(name.c_str()) : err;
            },
            [](const Parcel& reply, Transport* out) {
                uint8_t v = 0;
                status_t err = reply.readUint8(&v);
                if (err == OK && v > uint8_t(Transport::PASSTHROUGH))
                    err = BAD_VALUE;
                *out = Transport(v);
                return err;
            });
    }

    Return<bool> registerForNotifications(const hidl_string& fqName, const hidl_string& name,
                                          const sp<IServiceNotification>& callback) override {
        sp<IBinder> binder = ::android::hardware::toBinder<IServiceNotification>(callback);
        if (binder == nullptr)
            return Status::fromStatusT(UNKNOWN_ERROR);
        return managerCall<bool>(
            remote(), IServiceManager::descriptor, kRegisterForNotificationsCode,
            [&](Parcel& data) {
                status_t err = data.writeCString(fqName.c_str());
                if (err == OK)
                    err = data.writeCString(name.c_str());
                return err == OK ? data.writeStrongBinder(binder) : err;
            },
            [](const Parcel& reply, bool* out) { return reply.readBool(out); });
    }
};

// Loads "<package>-impl.so" and asks it for the object.
struct PassthroughServiceManager : public IServiceManager {
    Return<sp<IBase>> get(const hidl_string& fqName, const hidl_string& name) override {
        const std::string fq = fqName;
        const size_t sep = fq.find("::");
        if (sep == std::string::npos || sep == 0 || sep + 2 >= fq.size())
            return nullptr;
        // The descriptor names a file: keep it to the characters of a package name.
        for (char c : fq) {
            if (!(isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.' || c == '@' ||
                  c == ':')) {
                return nullptr;
            }
        }
        if (fq.find("..") != std::string::npos)
            return nullptr;
        const std::string package = fq.substr(0, sep);
        const std::string symbol = "HIDL_FETCH_" + fq.substr(sep + 2);
        const std::string library = package + "-impl.so";
        for (const std::string& dir : searchPath()) {
            const std::string path = dir + "/" + library;
            void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
            if (handle == nullptr)
                continue;
            void* fetch = dlsym(handle, symbol.c_str());
            if (fetch == nullptr) {
                ALOGE("Passthrough lookup opened %s but could not find symbol %s", path.c_str(),
                      symbol.c_str());
                dlclose(handle);
                continue;
            }
            // Registered by the interface's library, which the implementation library links and
            // so has loaded by now.
            ::android::hardware::details::FetchAdapter adapter =
                ::android::hardware::details::gFetchAdapterMap.get(fq);
            if (adapter == nullptr) {
                ALOGE("Passthrough lookup opened %s but no library registered %s", path.c_str(),
                      fq.c_str());
                dlclose(handle);
                continue;
            }
            // The library stays loaded: the object's code lives in it.
            IBase* object = adapter(fetch, name.c_str());
            if (object != nullptr)
                return sp<IBase>(object);
        }
        return nullptr;
    }
    Return<bool> add(const hidl_string&, const sp<IBase>&) override { return false; }
    Return<Transport> getTransport(const hidl_string&, const hidl_string&) override {
        return Transport::EMPTY;
    }
    Return<bool> registerForNotifications(const hidl_string&, const hidl_string&,
                                          const sp<IServiceNotification>&) override {
        return false;
    }

    static std::vector<std::string> searchPath() {
        const char* env = getenv("HIDL_PASSTHROUGH_PATH");
        std::string path;
        if (env != nullptr && *env != '\0') {
            path = env;
        } else if (sizeof(void*) == 8) {
            path = "/odm/lib64/hw:/vendor/lib64/hw:/system/lib64/hw";
        } else {
            path = "/odm/lib/hw:/vendor/lib/hw:/system/lib/hw";
        }
        std::vector<std::string> dirs;
        std::stringstream ss(path);
        std::string dir;
        while (std::getline(ss, dir, ':')) {
            if (!dir.empty())
                dirs.push_back(dir);
        }
        return dirs;
    }
};

}  // namespace

BnHwServiceManager::BnHwServiceManager(const sp<IServiceManager>& impl)
    : BnHwBase(impl, "android.hidl.manager@1.0", "IServiceManager"), mImpl(impl) {}

status_t BnHwServiceManager::onTransact(uint32_t code, const Parcel& data, Parcel* reply,
                                        uint32_t flags, TransactCallback callback) {
    if (code < kGetCode || code > kRegisterForNotificationsCode) {
        return BnHwBase::onTransact(code, data, reply, flags, callback);
    }
    if (flags & IBinder::FLAG_ONEWAY)
        return UNKNOWN_ERROR;
    if (!data.enforceInterface(IServiceManager::descriptor))
        return BAD_TYPE;
    const char* first = data.readCString();
    if (first == nullptr)
        return BAD_VALUE;
    auto writeStatus = [&](const ::android::hardware::details::return_status& ret) {
        return ::android::hardware::writeToParcel(ret.getStatus(), reply);
    };
    switch (code) {
        case kGetCode: {
            const char* name = data.readCString();
            if (name == nullptr)
                return BAD_VALUE;
            Return<sp<IBase>> ret = mImpl->get(first, name);
            status_t err = writeStatus(ret);
            if (err != OK || !ret.isOk())
                return err;
            return reply->writeStrongBinder(
                ::android::hardware::toBinder<IBase>(ret.withDefault(nullptr)));
        }
        case kAddCode: {
            sp<IBinder> binder;
            status_t err = data.readNullableStrongBinder(&binder);
            if (err != OK)
                return err;
            Return<bool> ret =
                mImpl->add(first, ::android::hardware::fromBinder<IBase, BpHwBase>(binder));
            err = writeStatus(ret);
            if (err != OK || !ret.isOk())
                return err;
            return reply->writeBool(ret.withDefault(false));
        }
        case kGetTransportCode: {
            const char* name = data.readCString();
            if (name == nullptr)
                return BAD_VALUE;
            Return<IServiceManager::Transport> ret = mImpl->getTransport(first, name);
            status_t err = writeStatus(ret);
            if (err != OK || !ret.isOk())
                return err;
            return reply->writeUint8(uint8_t(ret.withDefault(IServiceManager::Transport::EMPTY)));
        }
        case kRegisterForNotificationsCode: {
            const char* name = data.readCString();
            if (name == nullptr)
                return BAD_VALUE;
            sp<IBinder> binder;
            status_t err = data.readStrongBinder(&binder);
            if (err != OK)
                return err;
            sp<IServiceNotification> callback =
                ::android::hardware::fromBinder<IServiceNotification, BpHwServiceNotification>(
                    binder);
            if (callback == nullptr)
                return BAD_VALUE;
            Return<bool> ret = mImpl->registerForNotifications(first, name, callback);
            err = writeStatus(ret);
            if (err != OK || !ret.isOk())
                return err;
            return reply->writeBool(ret.withDefault(false));
        }
    }
    return UNKNOWN_TRANSACTION;
}

}  // namespace V1_0
}  // namespace manager
}  // namespace hidl

namespace hardware {

using ::android::hidl::base::V1_0::IBase;
using ::android::hidl::manager::V1_0::IServiceManager;
using ::android::hidl::manager::V1_0::IServiceNotification;

namespace {

struct Overrides {
    std::mutex lock;
    int depth = 0;
    sp<IServiceManager> hw;
    sp<IServiceManager> passthrough;
};

Overrides& overrides() {
    static Overrides* o = new Overrides;
    return *o;
}

}  // namespace

sp<IServiceManager> defaultServiceManager() {
    {
        Overrides& o = overrides();
        std::lock_guard<std::mutex> lock(o.lock);
        if (o.depth > 0)
            return o.hw;
    }
    // The lock is never held while connecting: a process forked meanwhile would inherit it
    // locked.
    static std::mutex lock;
    static sp<IServiceManager>* cached = new sp<IServiceManager>();
    static pid_t cachedPid = 0;
    static std::string* cachedAddress = new std::string();
    const std::string address = ProcessState::serviceManagerAddress();
    {
        std::lock_guard<std::mutex> guard(lock);
        if (*cached != nullptr && cachedPid == getpid() && *cachedAddress == address) {
            auto* bp = dynamic_cast<BpHwRefBase*>(cached->get());
            if (bp != nullptr && bp->remote()->remoteBinder() != nullptr &&
                bp->remote()->remoteBinder()->isAlive()) {
                return *cached;
            }
        }
    }
    sp<IBinder> binder = ProcessState::self()->getContextObject(address);
    if (binder == nullptr)
        return nullptr;
    sp<IServiceManager> manager = new ::android::hidl::manager::V1_0::BpHwServiceManager(binder);
    std::lock_guard<std::mutex> guard(lock);
    *cached = manager;
    cachedPid = getpid();
    *cachedAddress = address;
    return manager;
}

sp<IServiceManager> getPassthroughServiceManager() {
    {
        Overrides& o = overrides();
        std::lock_guard<std::mutex> lock(o.lock);
        if (o.depth > 0)
            return o.passthrough;
    }
    static sp<IServiceManager>* manager =
        new sp<IServiceManager>(new ::android::hidl::manager::V1_0::PassthroughServiceManager());
    return *manager;
}

namespace details {

namespace {

struct RegistrationWaiter : public IServiceNotification {
    RegistrationWaiter(std::string interface, std::string instance)
        : mInterface(std::move(interface)), mInstance(std::move(instance)) {}

    Return<void> onRegistration(const hidl_string& fqName, const hidl_string& name, bool) override {
        if (fqName == mInterface && name == mInstance) {
            std::lock_guard<std::mutex> lock(mLock);
            mRegistered = true;
            mCondition.notify_all();
        }
        return Void();
    }

    void wait() {
        std::unique_lock<std::mutex> lock(mLock);
        mCondition.wait(lock, [this] { return mRegistered; });
    }

  private:
    const std::string mInterface;
    const std::string mInstance;
    std::mutex mLock;
    std::condition_variable mCondition;
    bool mRegistered = false;
};

}  // namespace

void waitForHwService(const std::string& interface, const std::string& instanceName) {
    sp<IServiceManager> manager = defaultServiceManager();
    if (manager == nullptr) {
        ALOGE("Could not get default service manager to wait for %s/%s", interface.c_str(),
              instanceName.c_str());
        return;
    }
    sp<RegistrationWaiter> waiter = new RegistrationWaiter(interface, instanceName);
    ProcessState::self()->startThreadPool();
    Return<bool> ret = manager->registerForNotifications(interface, instanceName, waiter);
    if (!ret.isOk() || !ret.withDefault(false)) {
        ALOGE("Could not register for notifications of %s/%s: %s", interface.c_str(),
              instanceName.c_str(), ret.description().c_str());
        return;
    }
    waiter->wait();
}

void onRegistration(const std::string&, const std::string&, const std::string&) {
    // Nothing to prepare: the registry needs no per-process bookkeeping before an instance
    // registers.
}

// Factories of the runtime's own stubs; run from Static.cpp after the maps are made.
void registerRuntimeFactories() {
    gFetchAdapterMap.set(IBase::descriptor, [](void* fetch, const char* instance) -> IBase* {
        return reinterpret_cast<IBase* (*)(const char*)>(fetch)(instance);
    });
    gBnConstructorMap.set(IBase::descriptor, [](const sp<IBase>& iface) -> sp<IBinder> {
        return new ::android::hidl::base::V1_0::BnHwBase(iface);
    });
    gBnConstructorMap.set(
        IServiceNotification::descriptor, [](const sp<IBase>& iface) -> sp<IBinder> {
            sp<IServiceNotification> n = dynamic_cast<IServiceNotification*>(iface.get());
            if (n == nullptr)
                return nullptr;
            return new ::android::hidl::manager::V1_0::BnHwServiceNotification(n);
        });
    gBnConstructorMap.set(IServiceManager::descriptor, [](const sp<IBase>& iface) -> sp<IBinder> {
        sp<IServiceManager> m = dynamic_cast<IServiceManager*>(iface.get());
        if (m == nullptr)
            return nullptr;
        return new ::android::hidl::manager::V1_0::BnHwServiceManager(m);
    });
}

}  // namespace details
}  // namespace hardware

namespace test {

ServiceManagerOverride::ServiceManagerOverride(
    const sp<::android::hidl::manager::V1_0::IServiceManager>& hwManager,
    const sp<::android::hidl::manager::V1_0::IServiceManager>& passthrough) {
    auto& o = ::android::hardware::overrides();
    std::lock_guard<std::mutex> lock(o.lock);
    ++o.depth;
    o.hw = hwManager;
    o.passthrough = passthrough;
}

ServiceManagerOverride::~ServiceManagerOverride() {
    sp<::android::hidl::manager::V1_0::IServiceManager> hw, pt;
    auto& o = ::android::hardware::overrides();
    std::lock_guard<std::mutex> lock(o.lock);
    if (--o.depth == 0) {
        hw = std::move(o.hw);
        pt = std::move(o.passthrough);
    }
}

}  // namespace test
}  // namespace android
