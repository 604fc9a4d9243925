# Shared build settings for every target of the project.

# All 8-bit literals are GBK at run time. gcc converts them itself. GB18030 is
# named instead of GBK because it encodes every GBK character with the same
# bytes (checked against glibc's tables for all 21791 of them) and also accepts
# the one non-GBK literal of libstdc++'s <chrono> ("\u00b5s"), which makes a
# GBK build of any file including <chrono> fail.
# clang cannot convert at all, so the fuzz build compiles a copy of the tree
# whose literals were transcoded beforehand (tools/gbk_literals).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(MJ_CHARSET_FLAGS -finput-charset=UTF-8 -fexec-charset=GB18030)
else()
  set(MJ_CHARSET_FLAGS -Wno-invalid-source-encoding)
endif()

set(MJ_WARN_FLAGS -Wall -Wextra -Werror)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  # gcc 12 reports std::string copies and std::vector inserts inlined at -O2/-O3
  # as overlapping, overflowing, overreading or out of bounds (known false
  # positives of -Wrestrict, -Wstringop-overflow, -Wstringop-overread and
  # -Warray-bounds); they would fail the optimised builds. The sanitizer build
  # checks the same copies at run time.
  list(APPEND MJ_WARN_FLAGS -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread -Wno-array-bounds)
endif()

# Instrumented builds: a sanitizer or fuzzer report needs line tables, not full
# debug info, and -O1 keeps stacks readable; both halve the compile time.
if(MJ_SANITIZE OR MJ_TSAN OR MJ_FUZZ)
  foreach(_lang C CXX)
    set(CMAKE_${_lang}_FLAGS_RELWITHDEBINFO "-O1 -g1 -DNDEBUG")
  endforeach()
endif()

set(MJ_SAN_COMPILE "")
set(MJ_SAN_LINK "")
if(MJ_SANITIZE)
  list(APPEND MJ_SAN_COMPILE -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  list(APPEND MJ_SAN_LINK -fsanitize=address,undefined)
endif()
if(MJ_TSAN)
  list(APPEND MJ_SAN_COMPILE -fsanitize=thread -fno-omit-frame-pointer)
  list(APPEND MJ_SAN_LINK -fsanitize=thread)
endif()
if(MJ_FUZZ)
  # Undefined behaviour must end the run like a crash, so libFuzzer keeps the input.
  list(APPEND MJ_SAN_COMPILE -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer)
  list(APPEND MJ_SAN_LINK -fsanitize=address,undefined)
endif()
add_compile_options(${MJ_SAN_COMPILE})
add_link_options(${MJ_SAN_LINK})

# The instrumented programs are large: lld links them three times as fast as
# the default linker, which counts on a two-core machine.
find_program(MJ_LLD ld.lld)
if(MJ_LLD AND (MJ_SANITIZE OR MJ_TSAN OR MJ_FUZZ))
  add_link_options(-fuse-ld=lld)
endif()

# Settings for our own code (libraries, tools, tests, benchmarks).
function(mj_settings target)
  target_compile_options(${target} PRIVATE ${MJ_CHARSET_FLAGS} ${MJ_WARN_FLAGS})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
endfunction()

# mj_library(name [sources...]): a static library of the project.
function(mj_library name)
  add_library(${name} STATIC ${ARGN})
  mj_settings(${name})
endfunction()

# mj_test(name SUITE suite SOURCES ... LIBS ... [SHARDS n] [TIMEOUT s] [COST s]): a
# GoogleTest binary registered with CTest as "<suite>.<name>", or as "<suite>.<name>.<i>"
# for each of n shards (GoogleTest's own sharding), so "ctest -R <suite>" selects it.
# One process runs many cases: a sanitizer process's start-up and leak check cost more
# than most cases do. TIMEOUT bounds one shard (600 s by default); COST, the seconds a
# shard takes, lets CTest start the long ones first.
# SCREENS "WxH:l,t,r,b" ... instead registers "<suite>.<name>.<WxH>" once per headless screen
# (MJ_SCREEN) and work area (MJ_WORKAREA), for a program that must see both screen classes.
# Its main (tests/test_main) fails a test that ends the process with exit() midway.
function(mj_test name)
  cmake_parse_arguments(T "" "SUITE;TIMEOUT;SHARDS;COST" "SOURCES;LIBS;SCREENS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  mj_settings(${name})
  # A test's own code is thin calls into the libraries, which keep -O1; under the
  # sanitizers -O0 more than halves the compile time of a GoogleTest file.
  if(MJ_SANITIZE OR MJ_TSAN)
    target_compile_options(${name} PRIVATE -O0)
  endif()
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest mj_test_main Threads::Threads)
  # Where pictures of windows go for a person to look at (tests/common/shots.h).
  target_compile_definitions(${name} PRIVATE MJ_SHOT_DIR="${CMAKE_BINARY_DIR}/shots")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  if(NOT T_SHARDS)
    set(T_SHARDS 1)
  endif()
  foreach(_screen ${T_SCREENS})
    string(REPLACE ":" ";" _parts "${_screen}")
    list(GET _parts 0 _size)
    list(GET _parts 1 _area)
    mj_add_test_entry(${T_SUITE}.${name}.${_size} ${name} ${T_TIMEOUT} "${T_COST}"
      "MJ_SCREEN=${_size};MJ_WORKAREA=${_area}")
  endforeach()
  if(T_SCREENS)
    return()
  endif()
  math(EXPR _last "${T_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    if(T_SHARDS EQUAL 1)
      set(_test ${T_SUITE}.${name})
    else()
      set(_test ${T_SUITE}.${name}.${_i})
    endif()
    mj_add_test_entry(${_test} ${name} ${T_TIMEOUT} "${T_COST}"
      "GTEST_TOTAL_SHARDS=${T_SHARDS};GTEST_SHARD_INDEX=${_i}")
  endforeach()
endfunction()

# One CTest entry of a test program: its time limit, its cost when given, and
# `env` beside MJ_DISPLAY=headless (headless unless a test asks for SDL itself,
# also when a display is present).
function(mj_add_test_entry test program timeout cost env)
  add_test(NAME ${test} COMMAND ${program} WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${test} PROPERTIES TIMEOUT ${timeout} ENVIRONMENT "MJ_DISPLAY=headless;${env}")
  if(NOT "${cost}" STREQUAL "")
    set_tests_properties(${test} PROPERTIES COST ${cost})
  endif()
endfunction()

# mj_bench(name SOURCES ... LIBS ...): a Google Benchmark binary (never a test).
function(mj_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  mj_settings(${name})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
endfunction()

# mj_fuzz(name SOURCES ... LIBS ...): a libFuzzer target; the fuzz smoke runs every one.
function(mj_fuzz name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${F_SOURCES})
  mj_settings(${name})
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set_property(GLOBAL APPEND PROPERTY MJ_FUZZ_TARGETS ${name})
endfunction()

find_package(Threads REQUIRED)
