include(GoogleTest)

# nolt_library(NAME SOURCES ... DEPS ...): one static library per subsystem, included as
# "dir/file.h" from src/.
function(nolt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# The Windows build's list of tests left to Linux is read when configuring; an edit reconfigures.
if(CMAKE_CROSSCOMPILING)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${PROJECT_SOURCE_DIR}/tests/windows/linux-only.txt)
endif()

# nolt_test_code(TARGET): compile options of code that only tests run. The code under test keeps
# the build type's optimisation; the tests' own code is built at -Og, which checks the same and
# compiles in about two thirds of the time.
function(nolt_test_code target)
  target_compile_options(${target} PRIVATE $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:-Og>)
  # g++ 12 reports -Wrestrict falsely for `"text" + std::string` once inlined at -O2 and above
  # (fixed in g++ 13), which tests write everywhere: a false alarm, silenced where it arises.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE -Wno-restrict)
  endif()
endfunction()

# The headers every test program parses again in each file (the test framework, JSON, {fmt})
# take about a third of a test file's compile time: they are compiled once, into the header of
# one small target that every test program reuses. Reuse needs the same flags, so every test
# program links the same libraries as that target.
set(NOLT_TEST_HEAVY_LIBS GTest::gmock GTest::gtest nlohmann_json::nlohmann_json fmt::fmt)
if(TARGET GTest::gmock)
  add_library(nolt_testpch OBJECT ${PROJECT_SOURCE_DIR}/tests/support/pch.cpp)
  target_link_libraries(nolt_testpch PRIVATE ${NOLT_TEST_HEAVY_LIBS})
  nolt_test_code(nolt_testpch)
  target_precompile_headers(nolt_testpch PRIVATE
    <gmock/gmock.h> <gtest/gtest.h> <nlohmann/json.hpp> <fmt/format.h>
    <filesystem> <map> <optional> <string> <string_view> <vector>)
endif()

# nolt_test(NAME [POSTGRES] SOURCES ... DEPS ...): a GoogleTest program registered with CTest.
# POSTGRES: its tests need the throwaway database server (the "postgres" fixture below), which
# CTest starts before the first of them and stops after the last; they find it through
# NOLT_PG_STATE.
function(nolt_test name)
  if(NOT NOLT_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "POSTGRES" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE nolt_testsupport ${ARG_DEPS} ${NOLT_TEST_HEAVY_LIBS}
    GTest::gtest_main)
  nolt_test_code(${name})
  target_precompile_headers(${name} REUSE_FROM nolt_testpch)
  if(CMAKE_CROSSCOMPILING)
    # One CTest entry per program, run through the emulator (Wine): starting it once per test
    # case would cost more than the tests themselves.
    file(STRINGS ${PROJECT_SOURCE_DIR}/tests/windows/linux-only.txt skipped REGEX "^[^#]")
    list(JOIN skipped ":" skipped)
    add_test(NAME ${name} COMMAND ${name} --gtest_filter=-${skipped}
      WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
    set_tests_properties(${name} PROPERTIES TIMEOUT 600
      ENVIRONMENT "NOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR};NOLT_BUILD_DIR=${PROJECT_BINARY_DIR}")
    return()
  endif()
  # Discovery flattens list values into the property list, so ENVIRONMENT, whose value is a
  # list, must stay last; the database's state file travels in a property of its own.
  set(postgres "")
  if(ARG_POSTGRES)
    set(postgres FIXTURES_REQUIRED postgres
      ENVIRONMENT_MODIFICATION "NOLT_PG_STATE=set:${NOLT_PG_STATE}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 300 ${postgres}
      ENVIRONMENT "NOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR};NOLT_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# The throwaway PostgreSQL server of the POSTGRES tests: one per test run, started by a setup
# test and stopped (and its directory removed) by a cleanup test that runs even when tests
# fail. When it cannot start, the setup test fails and so does every test that needs it.
set(NOLT_PG_STATE "${PROJECT_BINARY_DIR}/pg-cluster.state")
if(NOT CMAKE_CROSSCOMPILING AND NOLT_TESTS)
  add_test(NAME pg_cluster_start
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/pg-cluster" start "${NOLT_PG_STATE}")
  add_test(NAME pg_cluster_stop
    COMMAND "${PROJECT_SOURCE_DIR}/scripts/pg-cluster" stop "${NOLT_PG_STATE}")
  set_tests_properties(pg_cluster_start PROPERTIES FIXTURES_SETUP postgres TIMEOUT 120)
  set_tests_properties(pg_cluster_stop PROPERTIES FIXTURES_CLEANUP postgres TIMEOUT 60)
endif()

# nolt_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer program, built with -DNOLT_FUZZ=ON and
# clang (scripts/fuzz). In every other Linux build the same sources are linked with a small
# replay program instead, and the test fuzz_replay.NAME runs each saved input of fuzz/corpus/NAME
# through them: an input that once broke a parser stays a test.
function(nolt_fuzzer name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  if(NOT NOLT_FUZZ)
    if(WIN32 OR NOT NOLT_TESTS)
      return()
    endif()
    add_executable(${name} ${ARG_SOURCES} ${PROJECT_SOURCE_DIR}/fuzz/replay.cpp)
    target_link_libraries(${name} PRIVATE ${ARG_DEPS})
    add_test(NAME fuzz_replay.${name}
      COMMAND ${name} ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
    set_tests_properties(fuzz_replay.${name} PROPERTIES TIMEOUT 300
      ENVIRONMENT "NOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
    return()
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # One target that builds every fuzzer and nothing else (scripts/fuzz).
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
