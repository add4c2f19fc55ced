# Fails unless the dynamic symbol table of LIB, demangled by NM, defines a symbol whose name holds
# each text of DEFINES and leaves undefined (to be found in another library) one for each text of
# NEEDS. The texts are separated by "|".
cmake_minimum_required(VERSION 3.20)
foreach(pass defined undefined)
    if(pass STREQUAL "defined")
        set(wanted "${DEFINES}")
    else()
        set(wanted "${NEEDS}")
    endif()
    execute_process(COMMAND ${NM} -D -C --${pass}-only ${LIB} OUTPUT_VARIABLE out
                    RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
        message(FATAL_ERROR "${NM} failed on ${LIB}")
    endif()
    string(REPLACE "|" ";" wanted "${wanted}")
    foreach(text ${wanted})
        string(FIND "${out}" "${text}" at)
        if(at EQUAL -1)
            message(FATAL_ERROR "${LIB}: no ${pass} symbol ${text}")
        endif()
    endforeach()
endforeach()
