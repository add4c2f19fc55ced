# Checks one camera deliverable: it exports exactly EXPORTS, and needs only the C and C++ runtime
# plus, for EEPROM libraries, the framework's EEPROM utility library.
# cmake -DLIB=... -DNM=... -DREADELF=... -DEXPORTS="a;b" -DUTIL=ON|OFF [-DELF_CLASS=ELF32] -P
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ElfChecks.cmake)

elf_dynamic_symbols(found ${NM} ${LIB})
list(SORT found)
set(expected ${EXPORTS})
list(SORT expected)
if(NOT found STREQUAL expected)
    message(FATAL_ERROR "${LIB} exports [${found}], expected [${expected}]")
endif()

elf_tool_output(re_out ${READELF} -d -h ${LIB})
elf_needed(needed_found "${re_out}")
set(has_util OFF)
foreach(needed ${needed_found})
    if(needed STREQUAL "liblumetra_eeprom_util.so")
        set(has_util ON)
    elseif(NOT needed MATCHES "^(libc|libm|libgcc_s|libstdc\\+\\+)\\.so")
        message(FATAL_ERROR "${LIB} needs ${needed}")
    endif()
endforeach()
if(NOT has_util STREQUAL UTIL)
    message(FATAL_ERROR "${LIB}: EEPROM utility library needed is ${has_util}, expected ${UTIL}")
endif()
elf_check_class(${LIB} "${re_out}" "${ELF_CLASS}")
message(STATUS "${LIB}: exports [${found}]")
