// The calling convention of machine code generated at run time. The x86-64
// code generator follows the System V convention on every system; on
// Windows, where C++ otherwise uses the Microsoft convention, the entry
// points and the helpers that generated code calls are declared with it, so
// the compiler passes arguments and saves registers the way the generated
// code expects.
#pragma once

#if defined(__x86_64__)
#define QUIRNEL_SYSV_ABI __attribute__((sysv_abi))
#else
#define QUIRNEL_SYSV_ABI
#endif
