#include "programmer/platform/main_ctl.h"

// The linker script puts this section first in read-write data.
__attribute__((section(".main_ctl"))) constinit main_ctl_record main_ctl = main_ctl_defaults();
