# Checks one HAL deliverable.
#   -DLIB=<file> -DNM=<nm> -DREADELF=<readelf> -DEXPORTS=<regex;...> [-DNEEDED=<name;...>]
#   [-DELF_CLASS=ELF32|ELF64] [-DSTATIC=ON] -P check_library.cmake
# A shared library exports (dynamic symbols it defines, demangled) only names that match one of
# EXPORTS, and each of EXPORTS matches one of them; it needs every library of NEEDED and otherwise
# only the C and C++ runtime. For a static library (STATIC=ON) the same holds for its defined
# strong global symbols of default visibility.
cmake_policy(SET CMP0057 NEW)  # IN_LIST
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/ElfChecks.cmake)

# any_matches(<out> <subjects> <patterns>): whether one of the subjects matches one of the
# regular expressions; both are lists.
function(any_matches out subjects patterns)
    set(hit OFF)
    foreach(subject ${subjects})
        foreach(pattern ${patterns})
            if(subject MATCHES "${pattern}")
                set(hit ON)
            endif()
        endforeach()
    endforeach()
    set(${out} ${hit} PARENT_SCOPE)
endfunction()

if(STATIC)
    elf_tool_output(out ${READELF} -sW -C ${LIB})
    string(REPLACE "\n" ";" lines "${out}")
    set(found "")
    foreach(line ${lines})
        # Num: Value Size Type Bind Vis Ndx Name
        # Strong definitions only: template instances and type names are weak and merge.
        if(line MATCHES "^ *[0-9]+: [0-9a-f]+ +[0-9]+ [A-Z]+ +GLOBAL +DEFAULT +([0-9]+) (.+)$")
            list(APPEND found "${CMAKE_MATCH_2}")
        endif()
    endforeach()
else()
    elf_dynamic_symbols(found ${NM} ${LIB} DEMANGLE)
endif()
list(REMOVE_DUPLICATES found)
foreach(symbol ${found})
    any_matches(ok "${symbol}" "${EXPORTS}")
    if(NOT ok)
        message(FATAL_ERROR "${LIB} exports ${symbol}, which it should not")
    endif()
endforeach()
foreach(pattern ${EXPORTS})
    any_matches(ok "${found}" "${pattern}")
    if(NOT ok)
        message(FATAL_ERROR "${LIB} exports nothing that matches ${pattern}")
    endif()
endforeach()

elf_tool_output(out ${READELF} -d -h ${LIB})
set(needed_found "")
if(NOT STATIC)
    elf_needed(needed_found "${out}")
    foreach(needed ${needed_found})
        if(NOT needed IN_LIST NEEDED AND
           NOT needed MATCHES "^(libc|libm|libgcc_s|libstdc\\+\\+|libpthread|libdl)\\.so")
            message(FATAL_ERROR "${LIB} needs ${needed}")
        endif()
    endforeach()
    foreach(needed ${NEEDED})
        if(NOT needed IN_LIST needed_found)
            message(FATAL_ERROR "${LIB} does not need ${needed}")
        endif()
    endforeach()
endif()
elf_check_class(${LIB} "${out}" "${ELF_CLASS}")
list(JOIN found ", " shown)
message(STATUS "${LIB}: exports [${shown}]; needs [${needed_found}]")
