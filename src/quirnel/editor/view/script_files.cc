/*
 * Wraps the platform's atomic file replacement for scripts and turns its failure text into an
 * Error, an empty text meaning success.
 */
#include "quirnel/editor/view/script_files.h"

#include <utility>

#include "platform/replace_file.h"

namespace quirnel::editor {

base::Error ReplaceScriptFile(const std::string& path, std::string_view text) {
  std::string failure = platform::ReplaceFileContents(path, text, kScriptTemporaryPattern);
  if (failure.empty()) return {};
  return base::Error::New(std::move(failure));
}

}  // namespace quirnel::editor
