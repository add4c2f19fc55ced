// Arm semihosting, as the emulator offers it: text out and an exit status.
#pragma once

#include <cstdint>

namespace selftest {

inline uint32_t semihost(uint32_t op, const void* arg) {
    register uint32_t r0 asm("r0") = op;
    register const void* r1 asm("r1") = arg;
    asm volatile("svc 0x123456" : "+r"(r0) : "r"(r1) : "memory");
    return r0;
}

inline void write0(const char* text) {
    semihost(0x04, text);
}  // SYS_WRITE0

[[noreturn]] inline void exit_with(uint32_t code) {
    const uint32_t block[2] = {0x20026, code};  // ADP_Stopped_ApplicationExit, status
    semihost(0x20, block);                      // SYS_EXIT_EXTENDED
    for (;;) {
    }
}

}  // namespace selftest
