# Cross-builds for Windows on x86-64 with Debian's MinGW-w64 compiler (POSIX threads, so
# std::thread and std::mutex behave as on Linux). scripts/build-windows passes
# NOLT_MINGW_PREFIXES: the install prefixes of the cross-built dependencies in its cache.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(NOLT_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${NOLT_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NOLT_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${NOLT_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${NOLT_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "archiver")
set(CMAKE_RANLIB ${NOLT_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "ranlib")

# try_compile projects see the same prefixes.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NOLT_MINGW_PREFIXES)
if(NOT NOLT_MINGW_PREFIXES AND DEFINED ENV{NOLT_MINGW_PREFIXES})
  set(NOLT_MINGW_PREFIXES "$ENV{NOLT_MINGW_PREFIXES}")
endif()

# Headers and libraries come only from the MinGW tree and the dependency prefixes, never from
# the Linux system; programs (pkg-config, code generators) run on the build machine.
set(CMAKE_FIND_ROOT_PATH /usr/${NOLT_MINGW_TRIPLE} ${NOLT_MINGW_PREFIXES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config answers for the target: only the prefixes' .pc files count.
set(_pc "")
foreach(p IN LISTS NOLT_MINGW_PREFIXES)
  list(APPEND _pc "${p}/lib/pkgconfig")
endforeach()
string(REPLACE ";" ":" _pc "${_pc}")
set(ENV{PKG_CONFIG_LIBDIR} "${_pc}")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Static libraries first, and one self-contained executable: no DLL to ship beside nolt.exe.
set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
set(ZLIB_USE_STATIC_LIBS ON)
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
