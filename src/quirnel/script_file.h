// Script files: plain text of at most 131072 bytes.
#pragma once

#include <string>
#include <string_view>

#include "base/result.h"

namespace quirnel {

// Reads a whole script file. Fails with the system's open or read error, or
// with "script exceeds 131072 bytes" past the limit. [main-thread] Blocks on I/O.
base::Result<std::string> ReadScriptFile(const std::string& path);

}  // namespace quirnel
