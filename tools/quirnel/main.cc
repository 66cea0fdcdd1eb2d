// quirnel: the command-line face of the script engine and effect.
#include <iostream>
#include <string>

#include "commands.h"

namespace {

constexpr const char* kUsage =
    "usage: quirnel COMMAND ...\n"
    "  check FILE        compile a script and report the result\n"
    "  eval FILE         run a script on \"CHANNEL INPUT\" lines from standard input\n"
    "  info [BUNDLE]     show the factory, classes, buses, parameters and units of a plug-in bundle\n"
    "                    (default: the Quirnel.vst3 built beside this program)\n"
    "  render [--plugin BUNDLE] [--tempo BPM] [--playing] SCRIPT (IN.wav | --demo) OUT.wav\n"
    "                    run a stereo sound file (or a built-in test signal) through the script\n"
    "                    in the plug-in bundle (default: the Quirnel.vst3 built beside this program)\n"
    "  snapshot SCRIPT OUT.png [--focus] [--caret N] [--select N] [--scroll ROW[,COL]]\n"
    "           [--splitter Y] [--status TEXT]\n"
    "                    paint the script editor as it opens on the script\n"
    "  plot [--plugin BUNDLE] [--sweep] [--duration MS] SCRIPT OUT.png\n"
    "                    draw the script's magnitude response and test waveforms at 48 kHz\n";

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::cerr << kUsage;
    return 2;
  }
  std::string command = argv[1];
  quirnel::cli::Arguments args(argv + 2, argv + argc);
  try {
    if (command == "check") return quirnel::cli::CheckCommand(args, std::cout, std::cerr);
    if (command == "eval") return quirnel::cli::EvalCommand(args, std::cin, std::cout, std::cerr);
    if (command == "info") return quirnel::cli::InfoCommand(args, std::cout, std::cerr);
    if (command == "render") return quirnel::cli::RenderCommand(args, std::cout, std::cerr);
    if (command == "snapshot") return quirnel::cli::SnapshotCommand(args, std::cout, std::cerr);
    if (command == "plot") return quirnel::cli::PlotCommand(args, std::cout, std::cerr);
  } catch (const std::exception& e) {
    std::cerr << "quirnel: " << e.what() << '\n';
    return 1;
  }
  std::cerr << "quirnel: unknown command \"" << command << "\"\n" << kUsage;
  return 2;
}
