include(GoogleTest)

# nolt_library(NAME SOURCES ... DEPS ...): one static library per subsystem, included as
# "dir/file.h" from src/.
function(nolt_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# nolt_test(NAME SOURCES ... DEPS ...): a GoogleTest program registered with CTest.
function(nolt_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE nolt_testsupport ${ARG_DEPS} GTest::gmock GTest::gtest_main)
  # g++ 12 reports -Wrestrict falsely for `"text" + std::string` once inlined at -O2 and above
  # (fixed in g++ 13), which tests write everywhere; there it stays a warning.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-error=restrict)
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    PROPERTIES TIMEOUT 300
      ENVIRONMENT "NOLT_SOURCE_DIR=${PROJECT_SOURCE_DIR};NOLT_BUILD_DIR=${PROJECT_BINARY_DIR}")
endfunction()

# nolt_fuzzer(NAME SOURCES ... DEPS ...): a libFuzzer program, built only with -DNOLT_FUZZ=ON
# and clang (scripts/fuzz).
function(nolt_fuzzer name)
  if(NOT NOLT_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  # One target that builds every fuzzer and nothing else (scripts/fuzz).
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${name})
endfunction()
