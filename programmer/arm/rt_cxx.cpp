// What the compiler and the C++ language expect from a runtime that has no C library, no heap
// and no exceptions.
#include <cstddef>

// The platform's fatal entries (C-library fatal calls, failed stack check); the self-test image
// brings its own.
extern "C" {
[[noreturn]] void boot_clib_fatal_c_handler();
[[noreturn]] void stack_guard_fail();
}

// There is no heap to return memory to: records live for the whole run. A virtual destructor
// still names these.
void operator delete(void*) noexcept {}
void operator delete(void*, size_t) noexcept {}

extern "C" {

[[noreturn]] void __cxa_pure_virtual() {
    boot_clib_fatal_c_handler();
}

// The compiler calls this when a guarded function finds its canary copy changed.
[[noreturn]] void __stack_chk_fail() {
    stack_guard_fail();
}

// The C library's fatal calls.
[[noreturn]] void abort() {
    boot_clib_fatal_c_handler();
}
[[noreturn]] void exit(int) {
    boot_clib_fatal_c_handler();
}
int raise(int) {
    boot_clib_fatal_c_handler();
}

}  // extern "C"
