#include <iostream>

#include "commands.h"
#include "script_source.h"

namespace quirnel::cli {

// quirnel check FILE...: compiles each script and reports each result; the
// mistakes on standard error, where an editor reading the output finds them.
int CheckCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << UsageOf("check");
    return 2;
  }
  int status = 0;
  for (const std::string& path : args) {
    if (LoadScript("check", path, err)) {
      out << path << ": Succesfully compiled\n";
    } else {
      status = 1;
    }
  }
  return status;
}

}  // namespace quirnel::cli
