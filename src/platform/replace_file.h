// Replacing a file's contents so that a reader, or a crash at any moment,
// sees either the old file or the new one whole.
//
// Thread safety: one call per target file at a time. [thread-safe]
#pragma once

#include <string>
#include <string_view>

namespace quirnel::platform {

// Writes `bytes` to a new temporary file beside `path` (UTF-8), created
// exclusively and readable only by the user, puts them on disk, gives them
// the access rights of the file being replaced (if there is one), and puts
// the temporary file in place of `path` in one step. `temporaryPattern` names
// the temporary file; its one '*' becomes a random part. On failure `path` is
// untouched and no temporary file is left, and the answer says which step
// failed, e.g. "rename <tmp> <path>: Permission denied" (one line per failed
// step); empty on success.
std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern);

}  // namespace quirnel::platform
