# Helpers for the deliverable checks that run as `cmake -P` scripts: what a library defines,
# what it needs and its width, read with the toolchain's nm and readelf.

# elf_tool_output(<out> <tool> <args...>): the tool's output; a tool that fails ends the check.
function(elf_tool_output out tool)
    execute_process(COMMAND ${tool} ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        list(GET ARGN -1 lib)
        message(FATAL_ERROR "${tool} failed on ${lib}")
    endif()
    set(${out} "${text}" PARENT_SCOPE)
endfunction()

# elf_dynamic_symbols(<out> <nm> <lib> [DEMANGLE]): the dynamic symbols the library defines, in
# nm's order.
function(elf_dynamic_symbols out nm lib)
    set(flags -D)
    if(ARGN STREQUAL "DEMANGLE")
        list(APPEND flags -C)
    endif()
    elf_tool_output(text ${nm} ${flags} --defined-only ${lib})
    string(REPLACE "\n" ";" lines "${text}")
    set(found "")
    foreach(line ${lines})
        if(line MATCHES "^[0-9a-fA-F]* *[A-Za-z] (.+)$")
            list(APPEND found "${CMAKE_MATCH_1}")
        endif()
    endforeach()
    set(${out} "${found}" PARENT_SCOPE)
endfunction()

# elf_needed(<out> <readelf output>): the libraries a `readelf -d` output names as needed.
function(elf_needed out text)
    string(REPLACE "\n" ";" lines "${text}")
    set(needed "")
    foreach(line ${lines})
        if(line MATCHES "\\(NEEDED\\).*\\[(.+)\\]")
            list(APPEND needed ${CMAKE_MATCH_1})
        endif()
    endforeach()
    set(${out} "${needed}" PARENT_SCOPE)
endfunction()

# elf_check_class(<lib> <readelf -h output> <class>): ends the check unless the library is of
# the class (ELF32, ELF64); an empty class checks nothing.
function(elf_check_class lib text class)
    if(class AND NOT text MATCHES "Class: +${class}")
        message(FATAL_ERROR "${lib} is not ${class}")
    endif()
endfunction()
