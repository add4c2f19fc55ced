// The fuse file of the emulated device (`flash_programmer --fuses FILE`): a text of key=value
// lines that sets the fuse rows the secure-boot library reads, and the values a boot ROM would
// carry built in (root-hash table, known-authority hashes), which are empty unless set here.
//
//   auth_enabled=1             authentication on for image code 1 (row bit 5)
//   root_hash=<64 hex>         root-of-trust hash held in the fuses (row bit 4 and the hash rows)
//   root_hash_index=N          or: entry N of the built-in root-hash table (row bits 0-3)
//   hw_id=0x...                hardware identifier (bits 0-27)
//   oem_id=0x...               OEM identity word; also marks it as held in fuses (row bit 8)
//   serial=0x...               serial number
//   serial_binding=1           skip the hardware-identity comparison (row bit 6)
//   root_count=N               several roots: N roots in the chain (2..16)
//   root_select=I              several roots: the selected root's index
//   builtin_root_hash.N=<hex>  entry N (0..11) of the built-in root-hash table
//   known_ca_root_set_hash=<64 hex>, known_ca_cert_hash=<40 hex>   a known authority
//   fuse.0xADDR=0xVALUE        any other fuse row as it stands
//
// Blank lines and lines starting with '#' are ignored; numbers are decimal or 0x-hexadecimal.
#pragma once

#include <string>

#include "programmer/security/secboot.h"
#include "programmer/sim/models/fuses.h"

namespace sim {

// The fuse-read status register (bit 0: a fuse read failed), added to the fuse block; tests
// raise the error with fuses.set_row(fuse_regs::read_status, 1).
void add_fuse_read_status(fuses& f);

// Applies the text to the fuse rows and fills `builtin`. False with a message naming the line
// on the first bad line; nothing is applied then.
bool parse_fuse_text(const std::string& text, fuses& f, secboot_builtin_data* builtin,
                     std::string* error);

// Reads the file, applies it and installs the built-in values in the secure-boot library.
bool load_fuse_file(const std::string& path, fuses& f, std::string* error);

}  // namespace sim
