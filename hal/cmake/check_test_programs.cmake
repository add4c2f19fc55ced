# Proves that no test program of the HAL services can reach the machine's own reboot, /persist,
# /sys or /dev: none carries the product's OS back end (only the fake one, whose every path lies
# in a folder of its own) and none calls the reboot system call or the platform's reboot and
# kernel-log functions. The ARM programs run under qemu-user as root, so this matters there most.
#   -DPROGRAMS=<file listing one program a line> -DNM=<nm> -DSAMPLE=<a product library> -P
file(STRINGS ${PROGRAMS} programs)
if(NOT programs)
    message(FATAL_ERROR "no test programs listed in ${PROGRAMS}")
endif()

# The check must be able to see the product's back end where it is.
execute_process(COMMAND ${NM} ${SAMPLE} OUTPUT_VARIABLE sample_out RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT sample_out MATCHES "halos_kernel_backend")
    message(FATAL_ERROR "the product back end's mark is not seen in ${SAMPLE}")
endif()

foreach(program ${programs})
    execute_process(COMMAND ${NM} ${program} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${program}")
    endif()
    if(out MATCHES "halos_kernel_backend")
        message(FATAL_ERROR "${program} carries the product's OS back end")
    endif()
    if(out MATCHES "halos" AND NOT out MATCHES "halos_fake_backend")
        message(FATAL_ERROR "${program} uses the OS layer without the fake back end")
    endif()
    string(REPLACE "\n" ";" lines "${out}")
    foreach(line ${lines})
        if(line MATCHES "^ +[Uw] (reboot|android_reboot|klog_write|syscall)(@.*)?$")
            message(FATAL_ERROR "${program} calls ${CMAKE_MATCH_1}")
        endif()
    endforeach()
    message(STATUS "${program}: fake back end only")
endforeach()
