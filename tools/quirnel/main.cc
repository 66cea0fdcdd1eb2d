// quirnel: the command-line face of the script engine and effect.
#include <iostream>

#include "commands.h"

int main(int argc, char** argv) {
  const quirnel::cli::Arguments args(argv + 1, argv + argc);
  return quirnel::cli::RunTool(args, std::cin, std::cout, std::cerr);
}
