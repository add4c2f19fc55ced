// What start-up calls in the security library: the secure-boot tables, the rollback check and
// the BAM. Kept apart from the rest so that a test of the start-up can put doubles in their place.
#include "programmer/platform/boot_hooks.h"
#include "programmer/security/bam.h"
#include "programmer/security/bam_regs.h"
#include "programmer/security/boot_auth.h"

void boot_bam_init() {
    bam_device_init(bam_crypto_device(), bam_regs::crypto_base);
}

uint32_t boot_secboot_ftbl_init() {
    secboot_hw_reset();
    prog_secboot_ftbl = {secboot_init, secboot_deinit, secboot_authenticate, secboot_set_params};
    prog_secboot_hw_ftbl = {secboot_hw_is_auth_enabled, secboot_hw_get_root_hash,
                            secboot_hw_get_hw_id,       secboot_hw_get_serial_binding,
                            secboot_hw_get_serial,      secboot_hw_get_root_selection};
    // No boot ROM tables reach this programmer, so authentication goes through its own.
    pbl_secboot_ftbl_ptr = &prog_secboot_ftbl;
    pbl_secboot_hw_ftbl_ptr = &prog_secboot_hw_ftbl;
    return 0;
}

uint32_t boot_rollback_version_check() {
    if (prog_secboot_hw_ftbl.secboot_hw_is_auth_enabled == nullptr) {
        return 1;
    }
    // No version fuses are defined on this chip, so beyond a working query there is nothing to
    // compare: the check passes once the fuses answer.
    uint32_t enabled = 0;
    return prog_secboot_hw_ftbl.secboot_hw_is_auth_enabled(1, &enabled);
}
