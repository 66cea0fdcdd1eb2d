/*
 * Turns a script path into source text plus compiled script, or into one line on the error stream
 * and an empty optional, so a caller only tests the result.
 */
#include "script_source.h"

#include <iostream>

#include "quirnel/script_file.h"

namespace quirnel::cli {

std::string LocatedMistake(const std::string& path, const CompileError& error) {
  if (error.line == 0) return path + ": " + error.message;
  return path + ":" + error.Text();
}

std::optional<ScriptSource> LoadScript(std::string_view command, const std::string& path, std::ostream& err) {
  base::Result<std::string> text = ReadScriptFile(path);
  if (!text) {
    // The system's failures name the file; the size limit does not.
    const std::string message = text.error().Message();
    // A message that already names the file is left alone, so the path isn't printed twice.
    err << "quirnel " << command << ": " << (message.find(path) == std::string::npos ? path + ": " : "")
        << message << '\n';
    return std::nullopt;
  }
  CompileError first;
  base::Result<Script> compiled = Compile(*text, &first);
  if (!compiled) {
    err << "quirnel " << command << ": " << LocatedMistake(path, first) << '\n';
    return std::nullopt;
  }
  // The source goes along because SnapshotCommand hands it to a processor that compiles it itself.
  return ScriptSource{std::move(*text), std::move(*compiled)};
}

}  // namespace quirnel::cli
