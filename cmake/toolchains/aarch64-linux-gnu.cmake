# Linux on aarch64 from an x86-64 Debian machine: Debian's cross compiler,
# the :arm64 libraries installed beside the native ones (multiarch), and the
# tests run under user-mode qemu.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_LIBRARY_ARCHITECTURE aarch64-linux-gnu)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)

# Packages come from the arm64 multiarch folders only, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/lib/aarch64-linux-gnu/pkgconfig:/usr/share/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")

# No -L: the programs find the arm64 loader and libraries where multiarch
# put them (/lib/ld-linux-aarch64.so.1, /usr/lib/aarch64-linux-gnu). Pointing
# qemu at the cross compiler's own copies instead mixes a loader and a libc
# of different builds, and every program that starts a thread then hangs.
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64-static)
