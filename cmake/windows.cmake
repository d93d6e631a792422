# Dependencies of the Windows cross build (cmake/mingw-w64-x86_64.cmake, scripts/build-windows).

# {fmt} compiled into each user rather than linked: the cache holds only its headers.
find_path(NOLT_FMT_INCLUDE fmt/format.h REQUIRED)
add_library(fmt::fmt INTERFACE IMPORTED)
target_include_directories(fmt::fmt INTERFACE ${NOLT_FMT_INCLUDE})
target_compile_definitions(fmt::fmt INTERFACE FMT_HEADER_ONLY=1)

find_path(NOLT_JSON_INCLUDE nlohmann/json.hpp REQUIRED)
add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
target_include_directories(nlohmann_json::nlohmann_json INTERFACE ${NOLT_JSON_INCLUDE})

option(NOLT_WINDOWS_TESTS "cross-build the unit test programs as well" OFF)
if(NOLT_WINDOWS_TESTS)
  find_package(GTest CONFIG REQUIRED)
  # CTest runs the test programs under Wine, in the prefix the caller's WINEPREFIX names.
  find_program(NOLT_WINE NAMES wine REQUIRED)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NOLT_WINE})
endif()

# Wide-character Windows calls throughout; the program's own text stays UTF-8. MinGW's time.h
# offers the POSIX gmtime_r and localtime_r (over the C runtime's _s forms) when asked.
add_compile_definitions(UNICODE _UNICODE WIN32_LEAN_AND_MEAN NOMINMAX _WIN32_WINNT=0x0A00
  _POSIX_THREAD_SAFE_FUNCTIONS=200112L)
