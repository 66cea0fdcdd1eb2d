// Replacing a file's contents so that a reader, or a crash at any moment,
// sees either the old file or the new one whole. Every save of the project's
// (the editor's scripts, the command-line tool's sounds and plots) goes
// through ReplaceFile.
//
// Access rights: an existing file keeps its own; a new file gets 0666 less
// the umask, the rights any editor or tool gives a file it creates, so that
// scripts and sounds a user saves are as shareable as their other files.
// The temporary file is never readable by more users than the file it
// replaces.
//
// Thread safety: one call per target file at a time. [thread-safe]
#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace quirnel::platform {

// What went wrong when a replacement failed; both empty on success.
struct ReplaceFailure {
  // One line per failed step, naming the step and the file, e.g.
  // "rename <tmp> <path>: Permission denied"; or the writer's own answer.
  std::string message;
  // The system's words for the first failed step ("Permission denied");
  // empty when the writer failed.
  std::string reason;

  bool Failed() const { return !message.empty(); }
};

// Fills the temporary file at `temporary` (UTF-8): opens it by name (it exists
// and is empty), writes it whole and closes it; answers "" or its failure.
using TemporaryWriter = std::function<std::string(const std::string& temporary)>;

// Makes a new temporary file beside `path` (UTF-8), created exclusively and
// named by `temporary_pattern`, whose one '*' becomes a random part; has
// `write` fill it; puts its bytes on disk; gives it the access rights above;
// and puts it in place of `path` in one step. On failure `path` is untouched
// and no temporary file is left.
ReplaceFailure ReplaceFile(const std::string& path, std::string_view temporary_pattern,
                           const TemporaryWriter& write);

// ReplaceFile with `bytes` as the new contents; the answer is the failure's
// message, empty on success.
std::string ReplaceFileContents(const std::string& path, std::string_view bytes,
                                std::string_view temporary_pattern);

#if !defined(_WIN32)
// Who may read a file that the replacement creates (an existing file's
// rights always carry over).
enum class NewFileAccess {
  kUserOnly,  // 0600: a file only its owner may read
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
