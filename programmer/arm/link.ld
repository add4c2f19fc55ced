/* The programmer image's memory map: code from 0x8006000 with the vectors first, the mode
 * stacks in 0x8056000-0x805c000 (never loaded), read-write data from 0x805c000 with the
 * main-control record first, then the zero-initialised data. */
ENTRY(boot_entry)

MEMORY
{
    CODE   (rx)  : ORIGIN = 0x08006000, LENGTH = 0x50000
    STACKS (rw)  : ORIGIN = 0x08056000, LENGTH = 0x6000
    RW     (rw)  : ORIGIN = 0x0805c000, LENGTH = 0x22000
}

SECTIONS
{
    .text : {
        KEEP(*(.vectors))
        *(.text.boot_entry)
        *(.text .text.*)
    } > CODE

    .rodata : {
        *(.rodata .rodata.*)
        . = ALIGN(4);
    } > CODE

    .ARM.exidx : {
        *(.ARM.exidx* .gnu.linkonce.armexidx.*)
    } > CODE

    /* Static constructors would need a runtime that runs them: there is none. Kept, so that
     * section garbage collection cannot drop one silently and the link fails instead. */
    .init_array : { KEEP(*(.preinit_array*)) KEEP(*(.init_array*)) KEEP(*(.ctors*)) } > CODE
    .fini_array : { KEEP(*(.fini_array*)) KEEP(*(.dtors*)) } > CODE
    ASSERT(SIZEOF(.init_array) == 0, "static constructors are not supported in the image")
    ASSERT(SIZEOF(.fini_array) == 0, "static destructors are not supported in the image")

    .data : {
        KEEP(*(.main_ctl))
        *(.data .data.*)
        . = ALIGN(4);
    } > RW

    .bss (NOLOAD) : {
        . = ALIGN(4);
        __bss_start = .;
        *(.bss .bss.* COMMON)
        . = ALIGN(4);
        __bss_end = .;
    } > RW

    /* The stacks region is reserved, not loaded. */
    __stacks_start = ORIGIN(STACKS);
    __stacks_end = ORIGIN(STACKS) + LENGTH(STACKS);

    ASSERT(boot_vectors == 0x08006000, "the vectors must sit at 0x8006000")

    PROVIDE(__stack_chk_guard = main_ctl + main_ctl_canary_offset);

    .ARM.extab : { *(.ARM.extab*) } > CODE

    /DISCARD/ : { *(.comment) *(.note*) }
}
