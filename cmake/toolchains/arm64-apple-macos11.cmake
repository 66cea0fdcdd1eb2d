# macOS 11 on Apple silicon, compiled and linked on Debian (see apple-cross.cmake).
set(QUIRNEL_APPLE_TARGET arm64-apple-macos11)
set(QUIRNEL_APPLE_GLIBC_ARCH aarch64-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/apple-cross.cmake)
