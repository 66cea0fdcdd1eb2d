// Saving script files. A save writes a temporary file beside the target and
// renames it over the target, so a failed save never leaves a truncated or
// half-written script behind, and nothing stray stays in the directory.
//
// Reading goes through ReadScriptFile (quirnel/script_file.h), which keeps
// the 131072-byte limit.
#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

namespace quirnel::editor {

// The name pattern of the temporary file; the star becomes a random suffix.
inline constexpr std::string_view kScriptTemporaryPattern = ".quirnel-*.qnl";

// Replaces the file at `path` by `text` in one step (platform::ReplaceFile):
// a temporary file in the target's directory, created exclusively, receives
// the bytes and is flushed to disk; an existing target lends it its
// permission bits, a new file gets 0666 less the umask as in any editor; then
// it is renamed onto `path`. The temporary file is removed on
// every way out, and on failure the target is left as it was.
// [main-thread] Blocks on I/O.
base::Error ReplaceScriptFile(const std::string& path, std::string_view text);

}  // namespace quirnel::editor
