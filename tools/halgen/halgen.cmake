# Build-time generation of interface packages.
#
#   halgen_package(<target> PACKAGE <pkg@M.m> DIR <dir with the .hal files>
#                  [BASE] [IMPORTS <pkg@M.m> ...] [LIBS <target> ...] [OLDER]
#                  [OUTPUT_NAME <name>])
#
# Generates the package's sources into the build tree and builds them as <target>, a shared
# library that exports only what the generated headers declare. (Always shared: the load-time
# registration of its factories would be dropped from a static archive.) IMPORTS names
# the packages its definitions refer to (parents, imported types); each must have been declared
# by an earlier halgen_package, whose target is linked. OLDER selects the older generation of
# generated code.
#
# What the library links: always the platform runtime; with BASE also the base package's library
# android.hidl.base@1.0 (without it the base package is reached through the runtime); the
# libraries of its IMPORTS; the targets of LIBS. Nothing else.
#
#   halgen_check_links(<target> TEST <name> [ELF_CLASS ELF32|ELF64])
#
# Adds the test <name>, which fails unless the built library needs exactly those libraries (and
# otherwise only the toolchain's own) and, with ELF_CLASS, is of that class.
#
#   halgen_check_symbols(<target> TEST <name> [DEFINES <text> ...] [NEEDS <text> ...]
#                        [LACKS <text> ...])
#
# Adds the test <name>, which fails unless the library exports a symbol whose demangled name holds
# each DEFINES text and takes from another library one that holds each NEEDS text, and exports
# none whose name holds a LACKS text.
#
# The generator runs on the build machine: in cross builds it is compiled with the host compiler.

set(HALGEN_SOURCE_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")
# The hash chain uses the product's SHA-256, found from the repository root.
get_filename_component(halgen_repo_root ${HALGEN_SOURCE_DIR}/../.. ABSOLUTE)
set(HALGEN_REPO_ROOT ${halgen_repo_root} CACHE INTERNAL "")
set(HALGEN_SOURCES
    ${HALGEN_SOURCE_DIR}/src/emit.cpp
    ${HALGEN_SOURCE_DIR}/src/emit_interface.cpp
    ${HALGEN_SOURCE_DIR}/src/emit_types.cpp
    ${HALGEN_SOURCE_DIR}/src/model.cpp
    ${HALGEN_SOURCE_DIR}/src/names.cpp
    ${HALGEN_SOURCE_DIR}/src/parser.cpp
    ${HALGEN_REPO_ROOT}/programmer/security/sha256.cpp
    CACHE INTERNAL "")

function(halgen_define_tool)
    if(TARGET halgen_tool)
        return()
    endif()
    if(NOT CMAKE_CROSSCOMPILING)
        add_library(halgen_core STATIC ${HALGEN_SOURCES})
        target_include_directories(halgen_core PUBLIC ${HALGEN_SOURCE_DIR}/src ${HALGEN_REPO_ROOT})
        add_executable(halgen ${HALGEN_SOURCE_DIR}/src/main.cpp)
        target_link_libraries(halgen PRIVATE halgen_core)
        add_custom_target(halgen_tool DEPENDS halgen)
        set_property(GLOBAL PROPERTY HALGEN_EXECUTABLE $<TARGET_FILE:halgen>)
        return()
    endif()
    find_program(HALGEN_HOST_CXX NAMES g++ c++ clang++ REQUIRED NO_CMAKE_FIND_ROOT_PATH)
    set(exe ${CMAKE_BINARY_DIR}/host-tools/halgen)
    add_custom_command(
        OUTPUT ${exe}
        COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/host-tools
        COMMAND ${HALGEN_HOST_CXX} -std=c++20 -O1 -Wall -Wextra -Werror -I${HALGEN_REPO_ROOT} -o ${exe}
                ${HALGEN_SOURCES} ${HALGEN_SOURCE_DIR}/src/main.cpp
        DEPENDS ${HALGEN_SOURCES} ${HALGEN_SOURCE_DIR}/src/main.cpp
        COMMENT "Building the interface generator for the build machine"
        VERBATIM)
    add_custom_target(halgen_tool DEPENDS ${exe})
    set_property(GLOBAL PROPERTY HALGEN_EXECUTABLE ${exe})
endfunction()

function(halgen_package target)
    cmake_parse_arguments(H "OLDER;BASE" "PACKAGE;DIR;OUTPUT_NAME" "IMPORTS;LIBS" ${ARGN})
    if(NOT H_PACKAGE OR NOT H_DIR)
        message(FATAL_ERROR "halgen_package(${target}): PACKAGE and DIR are required")
    endif()
    halgen_define_tool()
    get_property(halgen_exe GLOBAL PROPERTY HALGEN_EXECUTABLE)
    get_filename_component(dir ${H_DIR} ABSOLUTE)
    set_property(GLOBAL PROPERTY HALGEN_DIR_${H_PACKAGE} ${dir})
    set_property(GLOBAL PROPERTY HALGEN_TARGET_${H_PACKAGE} ${target})

    # <package words as folders>/<version>/
    string(REGEX MATCH "^([^@]+)@([0-9]+\\.[0-9]+)$" ok ${H_PACKAGE})
    if(NOT ok)
        message(FATAL_ERROR "halgen_package(${target}): bad package ${H_PACKAGE}")
    endif()
    string(REPLACE "." "/" words ${CMAKE_MATCH_1})
    set(rel ${words}/${CMAKE_MATCH_2})
    set(gen ${CMAKE_CURRENT_BINARY_DIR}/${target}-gen)

    file(GLOB hals CONFIGURE_DEPENDS ${dir}/*.hal)
    set(outputs ${gen}/${rel}/Registration.cpp)
    set(sources ${gen}/${rel}/Registration.cpp)
    foreach(hal ${hals})
        get_filename_component(stem ${hal} NAME_WE)
        if(stem STREQUAL "types")
            list(APPEND outputs ${gen}/${rel}/types.h ${gen}/${rel}/hwtypes.h ${gen}/${rel}/types.cpp)
            list(APPEND sources ${gen}/${rel}/types.cpp)
        else()
            string(SUBSTRING ${stem} 1 -1 base)
            list(APPEND outputs ${gen}/${rel}/${stem}.h ${gen}/${rel}/IHw${base}.h
                 ${gen}/${rel}/BpHw${base}.h ${gen}/${rel}/BnHw${base}.h ${gen}/${rel}/Bs${base}.h
                 ${gen}/${rel}/${base}All.cpp)
            list(APPEND sources ${gen}/${rel}/${base}All.cpp)
        endif()
    endforeach()

    # Every package the definitions may name, with the imports of the imported packages.
    set(pkg_args ${H_PACKAGE}=${dir})
    set(deps ${hals})
    set(libs)
    set(pass_on)
    foreach(imp ${H_IMPORTS})
        get_property(imp_dir GLOBAL PROPERTY HALGEN_DIR_${imp})
        get_property(imp_target GLOBAL PROPERTY HALGEN_TARGET_${imp})
        if(NOT imp_dir)
            message(FATAL_ERROR "halgen_package(${target}): ${imp} must be declared first")
        endif()
        get_property(imp_pkg_args GLOBAL PROPERTY HALGEN_PKG_ARGS_${imp})
        list(APPEND pkg_args ${imp}=${imp_dir} ${imp_pkg_args})
        list(APPEND pass_on ${imp}=${imp_dir} ${imp_pkg_args})
        file(GLOB imp_hals CONFIGURE_DEPENDS ${imp_dir}/*.hal)
        list(APPEND deps ${imp_hals})
        list(APPEND libs ${imp_target})
    endforeach()
    list(REMOVE_DUPLICATES pkg_args)
    set_property(GLOBAL PROPERTY HALGEN_PKG_ARGS_${H_PACKAGE} ${pass_on})
    set(args -o ${gen})
    foreach(pkg_arg ${pkg_args})
        list(APPEND args -p ${pkg_arg})
    endforeach()
    if(H_OLDER)
        list(APPEND args --older)
    endif()

    add_custom_command(
        OUTPUT ${outputs}
        COMMAND ${halgen_exe} ${args} ${H_PACKAGE}
        DEPENDS ${deps} halgen_tool ${halgen_exe}
        COMMENT "Generating ${H_PACKAGE}"
        VERBATIM)

    add_library(${target} SHARED ${sources})
    set_target_properties(${target} PROPERTIES CXX_VISIBILITY_PRESET hidden
                                               VISIBILITY_INLINES_HIDDEN ON)
    if(H_OUTPUT_NAME)
        set_target_properties(${target} PROPERTIES OUTPUT_NAME ${H_OUTPUT_NAME} PREFIX "")
    endif()
    target_include_directories(${target} PUBLIC ${gen})
    target_link_libraries(${target} PUBLIC ${libs} ${H_LIBS} hidlgen_headers PRIVATE hidlgen_common)
    # Private, so that a package importing this one does not link the base library through it.
    # A program that uses a package names base symbols itself, so programs get it in any case.
    if(H_BASE)
        target_link_libraries(${target} PRIVATE hidlgen_base)
    endif()
    target_link_libraries(${target}
        INTERFACE "$<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:hidlgen_base>")
    set(links hidlgen_runtime_lib)
    if(H_BASE)
        list(APPEND links hidlgen_base_lib)
    endif()
    list(APPEND links ${libs} ${H_LIBS})
    set_property(TARGET ${target} PROPERTY HALGEN_LINKS ${links})
endfunction()

function(halgen_check_links target)
    cmake_parse_arguments(C "" "TEST;ELF_CLASS" "" ${ARGN})
    if(NOT C_TEST)
        message(FATAL_ERROR "halgen_check_links(${target}): TEST is required")
    endif()
    get_property(links TARGET ${target} PROPERTY HALGEN_LINKS)
    set(expected)
    foreach(lib ${links})
        # The runtime and the base library stand for the platform's; their targets are whatever
        # the platform part of the tree calls them.
        if(lib STREQUAL "hidlgen_runtime_lib")
            set(lib ${HIDLGEN_RUNTIME_TARGET})
        elseif(lib STREQUAL "hidlgen_base_lib")
            set(lib ${HIDLGEN_BASE_TARGET})
        endif()
        list(APPEND expected $<TARGET_SONAME_FILE_NAME:${lib}>)
    endforeach()
    string(REPLACE ";" ":" expected "${expected}")
    add_test(NAME ${C_TEST}
             COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DREADELF=${CMAKE_READELF}
                     -DEXPECTED=${expected} -DELF_CLASS=${C_ELF_CLASS}
                     -P ${HALGEN_SOURCE_DIR}/check_links.cmake)
endfunction()

function(halgen_check_symbols target)
    cmake_parse_arguments(C "" "TEST" "DEFINES;NEEDS;LACKS" ${ARGN})
    string(REPLACE ";" "|" defines "${C_DEFINES}")
    string(REPLACE ";" "|" needs "${C_NEEDS}")
    string(REPLACE ";" "|" lacks "${C_LACKS}")
    add_test(NAME ${C_TEST}
             COMMAND ${CMAKE_COMMAND} -DLIB=$<TARGET_FILE:${target}> -DNM=${CMAKE_NM}
                     "-DDEFINES=${defines}" "-DNEEDS=${needs}" "-DLACKS=${lacks}"
                     -P ${HALGEN_SOURCE_DIR}/check_symbols.cmake)
endfunction()
