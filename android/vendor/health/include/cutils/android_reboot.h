// The platform's reboot request.
#pragma once

// Declares the C-linkage reboot call and the unsigned codes for its commands.
#define ANDROID_RB_RESTART 0xDEAD0001u
#define ANDROID_RB_POWEROFF 0xDEAD0002u
#define ANDROID_RB_RESTART2 0xDEAD0003u

extern "C" int android_reboot(int cmd, int flags, const char* arg);
