/* Image entry and exception vectors. The boot ROM jumps to boot_entry in ARM state with the
 * pointer to its shared data in r0. Every exception is fatal: the stubs hand it to the error
 * entries, or, when the mode's stack is already in use (a nested exception), wipe the
 * registers and spin without touching memory. */

    .syntax unified
    .arm

    .equ MODE_FIQ, 0x11
    .equ MODE_IRQ, 0x12
    .equ MODE_SVC, 0x13
    .equ MODE_ABT, 0x17
    .equ MODE_UND, 0x1b
    .equ MASK_IF, 0xc0

    .equ VECTOR_BASE, 0x08006000
    .equ STACK_SVC_TOP, 0x08058000   /* shared by supervisor, IRQ and FIQ */
    .equ STACK_UND_TOP, 0x0805a000
    .equ STACK_ABT_TOP, 0x0805c000

/* Leaves Z set when sp equals \top, changing no register but the flags: the stub has no free
 * register before it knows whether it may use the stack. \top must split into two ARM
 * immediates, \hi and \lo. */
    .macro sp_at_top hi, lo
    sub sp, sp, #\hi
    sub sp, sp, #\lo
    cmp sp, #0
    add sp, sp, #\lo
    add sp, sp, #\hi
    .endm

    .section .vectors, "ax"
    .global boot_vectors
    .type boot_vectors, %function
boot_vectors:
    ldr pc, boot_reset_address
    b boot_undefined_stub
    b boot_swi_c_handler
    b boot_prefetch_abort_stub
    b boot_data_abort_stub
    b boot_reserved_c_handler
    b boot_irq_c_handler
    b boot_fiq_c_handler
    .size boot_vectors, . - boot_vectors
boot_reset_address:
    .word boot_entry

/* The stubs branch (not call) so that the mode's lr still holds the faulting address for the
 * register dump. */
boot_undefined_stub:
    sp_at_top 0x08000000, 0x5a000
    bne boot_clear_and_hang
    b boot_undefined_instruction_c_handler

boot_prefetch_abort_stub:
    sp_at_top 0x08000000, 0x5c000
    bne boot_clear_and_hang
    b boot_prefetch_abort_c_handler

boot_data_abort_stub:
    sp_at_top 0x08000000, 0x5c000
    bne boot_clear_and_hang
    b boot_data_abort_c_handler

    .global boot_clear_and_hang
    .type boot_clear_and_hang, %function
boot_clear_and_hang:
    mov r0, #0
    mov r1, #0
    mov r2, #0
    mov r3, #0
    mov r4, #0
    mov r5, #0
    mov r6, #0
    mov r7, #0
    mov r8, #0
    mov r9, #0
    mov r10, #0
    mov r11, #0
    mov r12, #0
1:  b 1b
    .size boot_clear_and_hang, . - boot_clear_and_hang

    .section .text.boot_entry, "ax"
    .global boot_entry
    .type boot_entry, %function
boot_entry:
    mov r11, r0                         /* the shared-data pointer survives the mode changes */
    msr cpsr_c, #(MODE_SVC | MASK_IF)
    ldr r1, =VECTOR_BASE
    mcr p15, 0, r1, c12, c0, 0          /* VBAR */
    isb

    msr cpsr_c, #(MODE_IRQ | MASK_IF)
    ldr sp, =STACK_SVC_TOP
    msr cpsr_c, #(MODE_FIQ | MASK_IF)
    ldr sp, =STACK_SVC_TOP
    msr cpsr_c, #(MODE_UND | MASK_IF)
    ldr sp, =STACK_UND_TOP
    msr cpsr_c, #(MODE_ABT | MASK_IF)
    ldr sp, =STACK_ABT_TOP
    msr cpsr_c, #(MODE_SVC | MASK_IF)
    ldr sp, =STACK_SVC_TOP

    /* Zero-initialised data: the loader places .data, but nothing promises a cleared .bss. */
    ldr r1, =__bss_start
    ldr r2, =__bss_end
    mov r3, #0
2:  cmp r1, r2
    strlo r3, [r1], #4
    blo 2b

    mov r0, r11
    bl sbl1_main_ctl
    b boot_clear_and_hang
    .size boot_entry, . - boot_entry
    .ltorg
