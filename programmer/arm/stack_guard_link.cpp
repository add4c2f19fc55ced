// The compiler's stack-guard word is the canary field of the main-control record: the linker
// script defines __stack_chk_guard as main_ctl plus this offset.
#include "programmer/platform/main_ctl.h"

__attribute__((naked, used)) static void define_canary_offset() {
    asm volatile(
        ".globl main_ctl_canary_offset\n\t"
        ".set main_ctl_canary_offset, %c0\n\t"
        "bx lr" ::"i"(MAIN_CTL_CANARY_OFFSET));
}
