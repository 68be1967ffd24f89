# How a module folder declares its library, tests, fuzz targets and benchmarks.
#
#   project_library(<target> [SUBDIRS <dir>...] [DEPS <target>...])
#       A static library of the folder's .cpp files (and those of SUBDIRS), without tests,
#       fuzz targets and benchmarks. Includes are written from the repository root.
#   project_tests(<target> [SUBDIRS <dir>...] [LIBS <target>...])
#       One GoogleTest program of the folder's *_test.cpp files, registered with ctest.
#   project_fuzz_target(<name> SOURCE <file> CORPUS <dir> [MAX_LEN <bytes>] [RUNS <count>]
#                       [LIBS <target>...])
#       A libFuzzer target (FUZZ builds, clang) or a corpus replayer (every other build).
#       MAX_LEN raises libFuzzer's input limit (else the largest seed, at least 4096 bytes)
#       for formats whose faults hide in large inputs; timed runs reach it from the start.
#       RUNS bounds the fixed-count run (FUZZ_RUNS) for targets whose every input is a whole
#       connection, so that they take about as long as the others.
#   project_benchmark(<name> SOURCES <file>... [LIBS <target>...])
#       A Google Benchmark program, built only with BUILD_BENCHMARKS.
#   project_subfolders([EXCEPT <name>...])
#       Adds every subfolder of the current folder that has a CMakeLists.txt.

option(BUILD_BENCHMARKS "Build the benchmark programs" OFF)
set(FUZZ_SECONDS 10 CACHE STRING "Seconds each libFuzzer target runs under ctest in FUZZ builds")
set(FUZZ_RUNS 0 CACHE STRING "When set, a fixed number of inputs from a fixed seed instead of a time")

# lld links the large sanitizer test programs about five times faster than the default linker,
# and linking is most of what a rebuild from the compiler cache still does.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PROJECT_LINKER_LLD)
if(PROJECT_LINKER_LLD)
    add_link_options(-fuse-ld=lld)
endif()

set(PROJECT_WARNINGS -Wall -Wextra -Wno-missing-field-initializers)
if(WARNINGS_AS_ERRORS)
    list(APPEND PROJECT_WARNINGS -Werror)
endif()

if(FUZZ)
    add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer -g)
    add_link_options(-fsanitize=address,undefined)
    add_custom_target(fuzz_targets)
elseif(SANITIZE)
    # GCC leaves a double that overflows its integer out of "undefined"; peers send doubles.
    add_compile_options(-fsanitize=address,undefined,float-cast-overflow
                        -fno-sanitize-recover=undefined,float-cast-overflow
                        -fno-omit-frame-pointer)
    add_link_options(-fsanitize=address,undefined,float-cast-overflow)
elseif(TSAN)
    # Asio's atomic_thread_fence is what -Wtsan warns about; its handlers are ordered by its
    # own locks, which ThreadSanitizer sees.
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer -Wno-tsan)
    add_link_options(-fsanitize=thread)
endif()

# Compressed debug sections: the debug and sanitizer trees hold about a hundred large test
# programs, and their debug information is most of each tree's size.
add_compile_options($<$<CONFIG:Debug>:-gz>)
add_link_options($<$<CONFIG:Debug>:-gz>)

set(PROJECT_TEST_ENVIRONMENT
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
    "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
    "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/tools/lsan.supp"
    "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${CMAKE_SOURCE_DIR}/tools/tsan.supp"
    "PROJECT_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
    "SDL_VIDEODRIVER=dummy"
    "SDL_AUDIODRIVER=dummy")

function(_project_sources out_var suffix_regex)
    set(dirs ${CMAKE_CURRENT_SOURCE_DIR})
    foreach(sub IN LISTS ARGN)
        list(APPEND dirs ${CMAKE_CURRENT_SOURCE_DIR}/${sub})
    endforeach()
    set(found)
    foreach(dir IN LISTS dirs)
        file(GLOB files CONFIGURE_DEPENDS ${dir}/*.cpp)
        list(APPEND found ${files})
    endforeach()
    if(suffix_regex STREQUAL "LIBRARY")
        list(FILTER found EXCLUDE REGEX "(_test|_fuzz|_bench)\\.cpp$")
    else()
        list(FILTER found INCLUDE REGEX "${suffix_regex}")
    endif()
    set(${out_var} ${found} PARENT_SCOPE)
endfunction()

function(project_apply_settings target)
    target_compile_options(${target} PRIVATE ${PROJECT_WARNINGS})
    target_include_directories(${target} PUBLIC ${CMAKE_SOURCE_DIR})
endfunction()

function(project_library target)
    cmake_parse_arguments(ARG "" "" "SUBDIRS;DEPS" ${ARGN})
    _project_sources(sources LIBRARY ${ARG_SUBDIRS})
    add_library(${target} STATIC ${sources})
    project_apply_settings(${target})
    target_link_libraries(${target} PUBLIC ${ARG_DEPS})
endfunction()

function(project_tests target)
    if(FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SUBDIRS;LIBS" ${ARGN})
    _project_sources(sources "_test\\.cpp$" ${ARG_SUBDIRS})
    if(NOT sources)
        return()
    endif()
    add_executable(${target} ${sources})
    project_apply_settings(${target})
    target_link_libraries(${target} PRIVATE ${ARG_LIBS} testkit_main GTest::gmock)
    add_test(NAME ${target} COMMAND ${target} --gtest_brief=1)
    set_tests_properties(${target} PROPERTIES ENVIRONMENT "${PROJECT_TEST_ENVIRONMENT}"
                                              TIMEOUT 600)
endfunction()

function(project_fuzz_target name)
    cmake_parse_arguments(ARG "" "SOURCE;CORPUS;MAX_LEN;RUNS" "LIBS" ${ARGN})
    set(corpus ${CMAKE_CURRENT_SOURCE_DIR}/${ARG_CORPUS})
    add_executable(${name} ${ARG_SOURCE})
    project_apply_settings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS})
    if(FUZZ)
        target_link_options(${name} PRIVATE -fsanitize=fuzzer)
        add_dependencies(fuzz_targets ${name})
        # libFuzzer writes new inputs into the first corpus folder: give it a scratch one.
        set(scratch ${CMAKE_CURRENT_BINARY_DIR}/${name}_corpus)
        # A fixed seed and count make the regression run repeatable; a time budget explores.
        if(FUZZ_RUNS GREATER 0)
            set(runs ${FUZZ_RUNS})
            if(ARG_RUNS AND ARG_RUNS LESS runs)
                set(runs ${ARG_RUNS})
            endif()
            set(budget -runs=${runs} -seed=1)
        else()
            set(budget -max_total_time=${FUZZ_SECONDS})
        endif()
        if(ARG_MAX_LEN)
            list(APPEND budget -max_len=${ARG_MAX_LEN})
            # Left to itself, libFuzzer grows its input limit so slowly that a timed run never
            # comes near the large inputs these formats need.
            if(NOT FUZZ_RUNS GREATER 0)
                list(APPEND budget -len_control=0)
            endif()
        endif()
        # Undefined behaviour is a finding like a crash: the run stops at the first report.
        add_test(NAME ${name}
                 COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1
                         UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
                         $<TARGET_FILE:${name}> ${budget} -timeout=10
                         -rss_limit_mb=2048 -print_final_stats=0 ${scratch} ${corpus})
        set_tests_properties(${name} PROPERTIES FIXTURES_REQUIRED ${name}_scratch)
        add_test(NAME ${name}_scratch COMMAND ${CMAKE_COMMAND} -E make_directory ${scratch})
        set_tests_properties(${name}_scratch PROPERTIES FIXTURES_SETUP ${name}_scratch)
    else()
        target_link_libraries(${name} PRIVATE fuzz_replay_main)
        add_test(NAME ${name} COMMAND ${name} ${corpus})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${PROJECT_TEST_ENVIRONMENT}")
    endif()
endfunction()

function(project_benchmark name)
    if(NOT BUILD_BENCHMARKS OR FUZZ)
        return()
    endif()
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    project_apply_settings(${name})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark)
    set_property(GLOBAL APPEND PROPERTY PROJECT_BENCHMARKS ${name})
endfunction()

function(project_subfolders)
    cmake_parse_arguments(ARG "" "" "EXCEPT" ${ARGN})
    file(GLOB children LIST_DIRECTORIES true CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*)
    foreach(child IN LISTS children)
        get_filename_component(name ${child} NAME)
        if(IS_DIRECTORY ${child} AND EXISTS ${child}/CMakeLists.txt AND NOT name IN_LIST ARG_EXCEPT)
            add_subdirectory(${name})
        endif()
    endforeach()
endfunction()
