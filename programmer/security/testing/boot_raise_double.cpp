// The boot error handler's entry as these tests see it: a catchable throw.
#include "programmer/platform/boot_error.h"
#include "programmer/security/testing/test_support.h"

void boot_raise(const char* file, uint32_t line, uint32_t code) {
    throw sectest::raised{file ? file : "", line, code};
}
