/*
 * Replaces a script file's whole text through the platform layer and hands its error back
 * unchanged.
 */
#include "quirnel/editor/script_files.h"

#include "platform/replace_file.h"

namespace quirnel::editor {

base::Error replaceScriptFile(const std::string& path, std::string_view text) {
  return platform::ReplaceFileContents(path, text, kScriptTemporaryPattern);
}

}  // namespace quirnel::editor
