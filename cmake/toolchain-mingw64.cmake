# Cross build for 64-bit Windows with Debian's MinGW-w64 (GCC, posix threads: std::thread and
# std::mutex need them). The Windows dependencies come from tools/windows-deps; give their prefixes
# as CMAKE_PREFIX_PATH (tools/build windows does). Only those prefixes and the MinGW sysroot are
# searched for headers, libraries, packages and pkg-config files: a host library found by mistake
# would link or compile against the wrong system. Programs (glslc, spirv-val) run on the build
# machine and are found there.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(BRISVELDAN_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${BRISVELDAN_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${BRISVELDAN_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${BRISVELDAN_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${BRISVELDAN_MINGW_TRIPLE}-ar CACHE FILEPATH "")
set(CMAKE_RANLIB ${BRISVELDAN_MINGW_TRIPLE}-ranlib CACHE FILEPATH "")
set(CMAKE_DLLTOOL ${BRISVELDAN_MINGW_TRIPLE}-dlltool CACHE FILEPATH "")

set(BRISVELDAN_MINGW_SYSROOT /usr/${BRISVELDAN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH ${BRISVELDAN_MINGW_SYSROOT} ${CMAKE_PREFIX_PATH})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the Windows .pc files alone, never the host's (PKG_CONFIG_LIBDIR replaces its
# default search path; CMake adds each prefix's lib/pkgconfig from CMAKE_PREFIX_PATH on its own).
set(pkgconfig_dirs ${BRISVELDAN_MINGW_SYSROOT}/lib/pkgconfig)
foreach(prefix IN LISTS CMAKE_PREFIX_PATH)
  list(APPEND pkgconfig_dirs ${prefix}/lib/pkgconfig ${prefix}/share/pkgconfig)
endforeach()
string(REPLACE ";" ":" pkgconfig_dirs "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_LIBDIR} "${pkgconfig_dirs}")
set(ENV{PKG_CONFIG_PATH} "")
unset(pkgconfig_dirs)

# The dependencies are static libraries, and so are the compiler's own run-time libraries
# (libstdc++, libgcc, winpthread): the program ships its own DLLs, nothing of the compiler
# (OpenAL32.dll is the player's, loaded at run time). The import library of vulkan-1 is linked by
# its full path, which -static leaves alone.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")
# The sysroot's zlib comes as libz.a and as an import library of zlib1.dll: the static one.
set(ZLIB_USE_STATIC_LIBS ON)
