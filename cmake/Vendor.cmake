# Build helpers shared by every area: flavour flags, tests, fuzz targets and benchmarks.

set(VENDOR_IMAGE OFF)
set(VENDOR_HOSTED ON)     # a Linux user-space build (host or ARM Linux)
set(VENDOR_NATIVE OFF)    # runs on this machine without an emulator
set(VENDOR_FUZZ OFF)
if(VENDOR_TARGET STREQUAL "image")
    set(VENDOR_IMAGE ON)
    set(VENDOR_HOSTED OFF)
elseif(VENDOR_TARGET STREQUAL "host")
    set(VENDOR_NATIVE ON)
elseif(NOT VENDOR_TARGET MATCHES "^(arm32|arm64)$")
    message(FATAL_ERROR "VENDOR_TARGET must be host, arm32, arm64 or image")
endif()

if(VENDOR_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined)
    if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND VENDOR_NATIVE)
        set(VENDOR_FUZZ ON)
    endif()
endif()

if(VENDOR_HOSTED)
    find_package(Threads REQUIRED)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    include(GoogleTest)
endif()
if(VENDOR_NATIVE AND NOT VENDOR_SANITIZE)
    find_package(benchmark QUIET)
endif()

# Our own code only: third-party sources above are built without these.
add_compile_options(-Wall -Wextra -Werror)
if(VENDOR_FUZZ)
    # Coverage feedback for every library the fuzz targets link.
    add_compile_options(-fsanitize=fuzzer-no-link)
endif()

function(vendor_add_area area)
    if(VENDOR_AREAS AND NOT area IN_LIST VENDOR_AREAS)
        return()
    endif()
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${area}/CMakeLists.txt)
        add_subdirectory(${area})
    endif()
endfunction()

# vendor_test(name SOURCES ... [LIBS ...] [WORKDIR dir] [TIMEOUT s])
# A GoogleTest executable whose cases ctest discovers (through the emulator in cross builds).
function(vendor_test name)
    if(NOT VENDOR_HOSTED)
        return()
    endif()
    cmake_parse_arguments(T "" "WORKDIR;TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${T_SOURCES})
    target_link_libraries(${name} PRIVATE ${T_LIBS} gmock gtest_main Threads::Threads)
    if(NOT T_WORKDIR)
        set(T_WORKDIR ${CMAKE_CURRENT_SOURCE_DIR})
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 120
                         WORKING_DIRECTORY ${T_WORKDIR}
                         PROPERTIES TIMEOUT ${T_TIMEOUT})
endfunction()

# vendor_fuzzer(name SOURCES ... [LIBS ...] CORPUS dir [SECONDS n])
# A libFuzzer target; ctest runs it briefly over the committed corpus. New inputs go to the build
# tree, never into the repository.
function(vendor_fuzzer name)
    if(NOT VENDOR_FUZZ)
        return()
    endif()
    cmake_parse_arguments(F "" "CORPUS;SECONDS" "SOURCES;LIBS" ${ARGN})
    if(NOT F_SECONDS)
        set(F_SECONDS 10)
    endif()
    add_executable(${name} ${F_SOURCES})
    target_link_libraries(${name} PRIVATE ${F_LIBS})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
    set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.corpus)
    file(MAKE_DIRECTORY ${out})
    add_test(NAME fuzz.${name}
             COMMAND ${name} -max_total_time=${F_SECONDS} -seed=1 -rss_limit_mb=2048
                     -print_final_stats=1 ${out} ${F_CORPUS})
    set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300 LABELS fuzz)
endfunction()

# vendor_benchmark(name SOURCES ... [LIBS ...])
# Google Benchmark executables, built in the optimised host preset only; scripts/bench.sh runs
# them. ctest runs each once, very briefly, so a broken benchmark is noticed.
function(vendor_benchmark name)
    if(NOT VENDOR_NATIVE OR VENDOR_SANITIZE OR NOT benchmark_FOUND)
        return()
    endif()
    cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${B_SOURCES})
    target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
    add_test(NAME bench.${name} COMMAND ${name} --benchmark_min_time=0.001)
    set_tests_properties(bench.${name} PROPERTIES TIMEOUT 300 LABELS bench)
    set_property(GLOBAL APPEND PROPERTY VENDOR_BENCHMARKS $<TARGET_FILE:${name}>)
endfunction()

# Freestanding code that also builds into the ARM image: no exceptions, RTTI or static
# constructors there; the host build keeps exceptions because the seams throw typed events.
function(vendor_image_code target)
    if(VENDOR_IMAGE)
        target_compile_options(${target} PRIVATE
            $<$<COMPILE_LANGUAGE:CXX>:-fno-exceptions -fno-rtti -fno-threadsafe-statics
                                      -fno-use-cxa-atexit>)
    endif()
endfunction()
