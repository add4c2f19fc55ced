// What the start-up calls in the protocol and security code. The platform only declares these;
// the protocol library (programmer/protocol, programmer/storage, programmer/usb) and the security
// library (programmer/security) define them. Platform tests link test doubles instead.
#pragma once

#include <cstdint>

// ---- Protocol ---------------------------------------------------------------------------------

// Sets every default of the protocol state record; called once before storage and USB start.
void prog_state_init();

// Opens the storage device's physical partitions: 1 on success, 0 on failure.
uint32_t prog_storage_init();

// The USB device stack's boot hook, called once by the hardware initialisation, long before
// prog_usb_start.
void prog_usb_boot_hook();

// Starts the USB bulk transport; returns once the host has configured the device.
void prog_usb_start();

// The programmer's last stage: reads and dispatches host packets for ever.
[[noreturn]] void prog_command_loop();

// Formats a text of at most 511 characters and sends it to the host as one XML log element.
void prog_log(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Security ---------------------------------------------------------------------------------

// Fills the programmer's own secure-boot function table (`secboot_ftbl`) and hardware table
// (`secboot_hw_ftbl`) with the built-in secure-boot library. 0 on success; any other value is
// fatal to the start-up (0x37000000 + (result & 0xFFFF)).
uint32_t boot_secboot_ftbl_init();

// The anti-rollback version check, asked through the hardware table's first entry ("is
// authentication enabled"). 0 on success; any other value is fatal to the start-up.
uint32_t boot_rollback_version_check();

// The programmer's image as the boot authenticator sees it: 32 bytes of loader fields, then the
// 48-byte record that `boot_auth_record_image` appends to the authenticator table.
struct boot_image_desc {
    uint8_t loader_fields[32];
    uint8_t auth_record[48];
};
static_assert(sizeof(boot_image_desc) == 80);

// The boot context the authenticator writes through. The table is a 32-bit record count, then
// the 48-byte records. Start-up points `auth_table` at a zeroed 256-byte area of its own
// (`auth_table_size`) and `write_pos` just past the count word; the boot authenticator owns both
// from then on (it moves the table into shared memory when that is up).
struct boot_auth_ctx {
    uint8_t* auth_table;
    uint32_t auth_table_size;
    uint8_t* write_pos;
};

// Appends the image's 48-byte record to the boot authenticator table when authentication is
// enabled. Failures are fatal (source "boot_authenticator").
void boot_auth_record_image(boot_auth_ctx* ctx, const boot_image_desc* image);

// Opens the BAM driver that the crypto engine's hash path runs over.
void boot_bam_init();
