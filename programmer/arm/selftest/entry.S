/* The emulated board starts every core at the ELF entry; the chip's boot ROM starts one. Park
 * all but core 0, then run the image's own entry unchanged. */
    .syntax unified
    .arm
    .section .text.selftest_entry, "ax"
    .global selftest_entry
    .type selftest_entry, %function
selftest_entry:
    mrc p15, 0, r1, c0, c0, 5      /* MPIDR */
    ands r1, r1, #3
    beq boot_entry
1:  wfe
    b 1b
    .size selftest_entry, . - selftest_entry
