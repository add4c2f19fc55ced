// hwservicemanager: serves the registry of interface objects at the service-manager address.
//
//   hwservicemanager [--address NAME] [--transport DESCRIPTOR/INSTANCE=hwbinder|passthrough]...

#define LOG_TAG "hwservicemanager"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <android/hidl/manager/1.0/BnHwServiceManager.h>
#include <hwbinder/IPCThreadState.h>
#include <hwbinder/ProcessState.h>
#include <log/log.h>

#include "ServiceManager.h"

using android::sp;
using android::hardware::IPCThreadState;
using android::hardware::ProcessState;
using android::hardware::ServiceManager;
using android::hidl::manager::V1_0::BnHwServiceManager;

int main(int argc, char** argv) {
    sp<ServiceManager> manager = new ServiceManager();
    for (int i = 1; i < argc; ++i) {
        // An option counts only with a value after it: a trailing --address fails the i + 1 < argc
        // test, falls to the usage branch and exits with 2.
        if (strcmp(argv[i], "--address") == 0 && i + 1 < argc) {
            setenv("HWSERVICEMANAGER_ADDRESS", argv[++i], 1);
        } else if (strcmp(argv[i], "--transport") == 0 && i + 1 < argc) {
            // The increment moves on to the rule, so argv[i] in the message below is the rule text
            // and not the option name.
            if (!manager->addTransportRule(argv[++i])) {
                fprintf(stderr, "bad transport rule: %s\n", argv[i]);
                return 2;
            }
        } else {
            fprintf(stderr, "usage: %s [--address NAME] [--transport FQNAME/INSTANCE=KIND]...\n",
                    argv[0]);
            return 2;
        }
    }
    sp<BnHwServiceManager> stub = new BnHwServiceManager(manager);
    // Reached after the whole command line is parsed, so the address and the transport rules are
    // in place before requests arrive. Failure here exits with 1, a bad command line with 2.
    if (!ProcessState::self()->becomeContextManager(stub)) {
        ALOGE("cannot serve %s", ProcessState::serviceManagerAddress().c_str());
        return 1;
    }
    ProcessState::self()->startThreadPool();
    IPCThreadState::self()->joinThreadPool();
    return 0;
}
