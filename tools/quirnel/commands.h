// The subcommands of the quirnel tool. Each returns the process exit code.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace quirnel::cli {

using arguments = std::vector<std::string>;

int checkCommand(const arguments& args, std::ostream& out, std::ostream& err);
int evalCommand(const arguments& args, std::istream& in, std::ostream& out, std::ostream& err);
int infoCommand(const arguments& args, std::ostream& out, std::ostream& err);
int renderCommand(const arguments& args, std::ostream& out, std::ostream& err);
int snapshotCommand(const arguments& args, std::ostream& out, std::ostream& err);
int plotCommand(const arguments& args, std::ostream& out, std::ostream& err);

}  // namespace quirnel::cli
