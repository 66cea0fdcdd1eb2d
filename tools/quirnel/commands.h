// The subcommands of the quirnel tool. Each returns the process exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quirnel::cli {

using Arguments = std::vector<std::string>;

int CheckCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int EvalCommand(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int InfoCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int RenderCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int SnapshotCommand(const Arguments& args, std::ostream& out, std::ostream& err);
int PlotCommand(const Arguments& args, std::ostream& out, std::ostream& err);

}  // namespace quirnel::cli
