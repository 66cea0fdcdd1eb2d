// The subcommands of the quirnel tool. Each returns the process exit code:
// 0 done, 1 failed, 2 used wrongly. Messages go to `err` as
// "quirnel COMMAND: ..." (with FILE:LINE:COLUMN: for a script's mistake),
// results to `out`.
#pragma once

#include <iosfwd>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quirnel {
struct Script;
}  // namespace quirnel

namespace quirnel::cli {

using Arguments = std::vector<std::string>;

int CheckCommand(const Arguments& args, std::ostream& out, std::ostream& err);
// The line `check` prints after a script compiles: "worst case: N operations
// per sample (limit L); memory: M cells (B bytes)".
std::string CostLine(const Script& script);
int EvalCommand(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int InfoCommand(const Arguments& args, std::ostream& out, std::ostream& err);
// quirnel info for a .clap path (InfoCommand comes here for one).
int ClapInfoCommand(const std::string& path, const std::string& script_text, const std::string& script_path,
                    std::ostream& out, std::ostream& err);
int RenderCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int SnapshotCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int PlotCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int TestCommand(const Arguments& args, std::ostream& out, std::ostream& err);

// One command of the tool: everything the overview, the help and the
// dispatch know of it, so that a new command is one entry.
struct Command {
  std::string_view name;
  std::string_view synopsis;  // the arguments after the name, as in the usage line
  std::string_view summary;   // one line for the overview
  std::string_view details;   // the options and what the command does, for its help
  int (*run)(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
};

// Every command, in the order the overview lists them.
std::span<const Command> Commands();

// "usage: quirnel NAME SYNOPSIS\n" of a command in the table.
std::string UsageOf(std::string_view name);

// The whole tool: `args` are the words after the program's name.
int RunTool(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);

}  // namespace quirnel::cli
