// Command handlers: each reads its own attributes from the reader and answers with one response
// element. 0 lets the document go on; 1 stops its processing.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t kAttrValueMax = 512;  // a value and its terminating zero
constexpr size_t kSectorExprMax = 64;
constexpr uint64_t kPeekMaxBytes = 4096;

int handle_configure();
int handle_program();
int handle_firmware_write();
int handle_patch();
int handle_set_bootable();
int handle_storage_extras();
int handle_power();
int handle_benchmark();
int handle_read();
int handle_storage_info();
int handle_crc16_digest();
int handle_sha256_digest();
int handle_erase();
int handle_peek();
int handle_poke();
int handle_nop();

// The value of the attribute token just read; false when it does not fit `size`.
bool attr_value(char* out, size_t size);
// A number attribute; false when the value is too long or does not parse.
bool attr_number(uint64_t* value);

int prog_dispatch_command();
