// Writing an output file whole or not at all, through the platform's one
// replacement (platform/replace_file.h): the bytes go to a new temporary file
// beside the target, which is synced and renamed over the target only when
// every step succeeded. On any failure the temporary file is removed and the
// target, which may be the command's own input, is as it was.
#pragma once

#include <functional>
#include <string>

#include "base/error.h"

namespace quirnel::cli {

// Calls `write` with the temporary file's path; `write` opens that (empty)
// file by name, fills it and reports its failures naming `target`. A target
// that is a directory fails first with "write %s: Is a directory" (the
// system's text), and every later step's failure reads "write <target>:
// <the system's words>". An existing target's permissions carry over; a new
// file gets the usual ones (0666 less the umask).
base::Error ReplaceFile(const std::string& target,
                        const std::function<base::Error(const std::string& temporary)>& write);

}  // namespace quirnel::cli
