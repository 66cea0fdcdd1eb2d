// A command's script: read from its file and compiled, or refused with the
// mistake where compilers put it, "quirnel COMMAND: FILE:LINE:COLUMN:
// message", so that an editor can jump to it.
#pragma once

#include <iosfwd>
#include <optional>
#include <string>
#include <string_view>

#include "engine/script.h"

namespace quirnel::cli {

struct ScriptSource {
  std::string text;
  Script compiled;
};

// The compile error of the script at `path` as FILE:LINE:COLUMN: message
// (FILE: message for a fault of the whole text).
std::string LocatedMistake(const std::string& path, const CompileError& error);

// Reads and compiles the script at `path`; on failure writes the message,
// prefixed "quirnel COMMAND: ", to `err` and answers nothing.
std::optional<ScriptSource> LoadScript(std::string_view command, const std::string& path, std::ostream& err);

}  // namespace quirnel::cli
