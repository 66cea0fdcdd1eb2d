#include <iostream>

#include "commands.h"
#include "engine/script.h"
#include "quirnel/script_file.h"

namespace quirnel::cli {

// quirnel check FILE: compiles the script and reports the result.
int CheckCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
  if (args.size() != 1) {
    err << "usage: quirnel check FILE\n";
    return 2;
  }
  base::Result<std::string> text = ReadScriptFile(args[0]);
  if (!text) {
    out << text.error().Message() << '\n';
    return 1;
  }
  base::Result<Script> compiled = Compile(*text);
  if (!compiled) {
    out << compiled.error().Message() << '\n';
    return 1;
  }
  out << "Succesfully compiled\n";
  return 0;
}

}  // namespace quirnel::cli
