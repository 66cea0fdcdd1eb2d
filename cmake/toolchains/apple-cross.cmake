# Compiling and linking the macOS bundle on Debian, for CI: clang with
# libc++'s headers (the C++ library macOS ships) and lld's Mach-O linker.
# There is no Apple SDK here, so the C library's declarations come from
# Debian's glibc headers and nothing is linked against system libraries:
# the bundle leaves every outside symbol to the loader
# (-undefined dynamic_lookup). That proves that every file compiles against
# libc++, the export list and the bundle's layout; it does not make a bundle
# to ship. On a Mac, configure without a toolchain file instead.
#
# Set by the including file: QUIRNEL_APPLE_TARGET (the clang target triple)
# and QUIRNEL_APPLE_GLIBC_ARCH (the glibc multiarch folder whose bits/ match
# the target's word size and byte order).
set(CMAKE_SYSTEM_NAME Darwin)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET ${QUIRNEL_APPLE_TARGET})
set(CMAKE_CXX_COMPILER_TARGET ${QUIRNEL_APPLE_TARGET})
set(CMAKE_OSX_SYSROOT "" CACHE PATH "no SDK" FORCE)
set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "from the target triple" FORCE)
# Nothing can be linked into an executable without the SDK.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

set(standin "${CMAKE_CURRENT_LIST_DIR}/apple-standin")
# clang predefines __nonnull as a nullability keyword for Apple targets,
# which glibc's headers use as a macro of their own; _GNU_SOURCE gives the
# declarations (posix_memalign, strtod_l) that macOS's headers have by
# default. The stand-in folder supplies the few headers macOS has and glibc
# lacks (xlocale.h), each only forwarding to glibc's.
set(apple_flags "-stdlib=libc++ -U__nonnull -D_GNU_SOURCE -isystem ${standin}/include")
set(apple_flags "${apple_flags} -idirafter /usr/include/${QUIRNEL_APPLE_GLIBC_ARCH}")
set(CMAKE_C_FLAGS_INIT "${apple_flags}")
set(CMAKE_CXX_FLAGS_INIT "${apple_flags}")

find_program(QUIRNEL_LD64 NAMES ld64.lld ld64.lld-14 REQUIRED)
# No system libraries to link against: the host process has libSystem and
# libc++ loaded, and zlib comes from a stub naming the system's copy.
# A linker version new enough that clang passes the target platform on.
set(apple_link "-fuse-ld=${QUIRNEL_LD64} -mlinker-version=711 -nostdlib -undefined dynamic_lookup")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "${apple_link}")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "${apple_link}")
set(CMAKE_EXE_LINKER_FLAGS_INIT "${apple_link}")
set(ZLIB_INCLUDE_DIR /usr/include CACHE PATH "zlib headers")
set(ZLIB_LIBRARY "${standin}/libz.tbd" CACHE FILEPATH "zlib stub")

set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
