// Replacing a file's contents so that a reader, or a crash at any moment,
// sees either the old file or the new one whole.
//
// Thread safety: one call per target file at a time. [thread-safe]
#pragma once

#include <functional>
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

#if !defined(_WIN32)
// Who may read a file that the replacement creates (an existing file's
// rights always carry over).
enum class NewFileAccess {
  kUserOnly,  // 0600: a script is the user's own work
  kUsual,     // 0666 less the umask, as any program's output
};

// Fills the new file through its descriptor (open for reading and writing,
// at offset 0; the writer must not close it) and answers what failed, or
// an empty text.
using FileWriter = std::function<std::string(int descriptor)>;

// ReplaceFileContents for contents made piece by piece (a long render):
// `write` fills the new file, which is then synced and put in place of
// `path` as above. Where the system allows it (Linux's O_TMPFILE) the new
// file has no name at all until it is complete, so a process killed while
// writing leaves nothing behind; elsewhere it is named by
// `temporary_pattern` and removed on every failure. The answer is
// `write`'s own text when `write` failed, else the failed step as above.
std::string ReplaceFileWith(const std::string& path, std::string_view temporary_pattern, NewFileAccess access,
                            const FileWriter& write);
#endif

}  // namespace quirnel::platform
