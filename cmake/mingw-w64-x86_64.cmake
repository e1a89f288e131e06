# Cross build for 64-bit Windows with Debian's mingw-w64 toolchain:
#   cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# scripts/build-windows does this, with the cross-built libpng and GoogleTest
# found through G00KIT_CROSS_PREFIX.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(G00KIT_MINGW x86_64-w64-mingw32)
# The posix threading flavour: the command-line tool runs its jobs on
# std::thread, which the win32 flavour of GCC 12 lacks.
set(CMAKE_C_COMPILER ${G00KIT_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${G00KIT_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${G00KIT_MINGW}-windres)

# Libraries and headers come from the mingw sysroot and the cross prefix only,
# never from the build machine; programs (windres, awk, ...) from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${G00KIT_MINGW} ${G00KIT_CROSS_PREFIX})
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES G00KIT_CROSS_PREFIX G00KIT_WINE_LOCALES)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config sees the cross prefix's libraries only (libdeflate's).
set(ENV{PKG_CONFIG_LIBDIR} "${G00KIT_CROSS_PREFIX}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# Self-contained programs: the C++ runtime and the threads library are linked
# in, so an .exe runs on its own without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(ZLIB_USE_STATIC_LIBS ON)

# Tests and other built programs run under Wine on the build machine, in
# the Japanese locale, so that Wine's 8-bit code page is 932 as on the
# original platform (Wine needs no system locale for that). File names with
# Japanese characters need the locale itself on the Unix side, where Wine
# names files in its characters: G00KIT_WINE_LOCALES, a folder holding
# ja_JP.UTF-8 (scripts/build-windows makes one), is where glibc finds it.
find_program(G00KIT_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(G00KIT_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR env LC_ALL=ja_JP.UTF-8)
  if(G00KIT_WINE_LOCALES)
    list(APPEND CMAKE_CROSSCOMPILING_EMULATOR LOCPATH=${G00KIT_WINE_LOCALES})
  endif()
  list(APPEND CMAKE_CROSSCOMPILING_EMULATOR ${G00KIT_WINE})
endif()
