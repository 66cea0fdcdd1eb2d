// Writing an output file whole or not at all: the bytes go to a new file
// beside the target (the same directory, so that the rename is atomic) that
// has no name until it is complete where the system allows it, and that is
// synced and put in place of the target only when every step succeeded. On
// any failure the target, which may be the command's own input, is as it
// was, and nothing is left beside it, even by a process killed meanwhile.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace quirnel::cli {

// Calls `write` with the new file's descriptor (open for reading and
// writing; `write` must not close it); `write` fills the file and reports
// its failures naming `target`. A target that is a directory fails first
// with "write %s: Is a directory" (the system's text); other failures read
// "write TARGET: STEP FILE: reason". An existing target's permissions carry
// over; a new file gets the usual ones (0666 less the umask).
base::Error ReplaceFile(const std::string& target, const std::function<base::Error(int descriptor)>& write);

// Writes all of `bytes` to `descriptor`; "write %s: %s" naming `target`.
base::Error WriteAll(int descriptor, const std::string& target, const void* bytes, size_t size);

}  // namespace quirnel::cli
