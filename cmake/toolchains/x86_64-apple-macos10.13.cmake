# macOS 10.13 on Intel, compiled and linked on Debian (see apple-cross.cmake).
set(QUIRNEL_APPLE_TARGET x86_64-apple-macos10.13)
set(QUIRNEL_APPLE_GLIBC_ARCH x86_64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/apple-cross.cmake)
