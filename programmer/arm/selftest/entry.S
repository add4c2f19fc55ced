/* The emulated board starts every core at the ELF entry; the chip's boot ROM starts one. Core 0
 * runs the image's own entry unchanged; core 1 becomes an observer that can tell a hung core 0
 * from one that went on; the others park. */
    .syntax unified
    .arm
    .section .text.selftest_entry, "ax"
    .global selftest_entry
    .type selftest_entry, %function
selftest_entry:
    mrc p15, 0, r1, c0, c0, 5      /* MPIDR */
    ands r1, r1, #3
    beq boot_entry
    cmp r1, #1
    bne 1f
    ldr sp, =0x08200000            /* outside the image: ordinary RAM on the emulated board */
    b selftest_observer
1:  wfe
    b 1b
    .size selftest_entry, . - selftest_entry
    .ltorg
