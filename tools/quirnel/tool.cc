// The tool's one table of commands, and what every command shares: help,
// the version and the dispatch.
#include <array>
#include <iostream>

#include "commands.h"
#include "project_version.h"

namespace quirnel::cli {
namespace {

// This and the adapters below give the commands one signature, so that the table can hold them and
// RunTool can call any of them alike. The unnamed stream is standard input, which this command
// does not take.
int RunCheck(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return CheckCommand(a, out, err);
}
// The one adapter that passes the input stream on, since eval reads its samples from it.
int RunEval(const Arguments& a, std::istream& in, std::ostream& out, std::ostream& err) {
  return EvalCommand(a, in, out, err);
}
int RunInfo(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return InfoCommand(a, out, err);
}
int RunRender(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return RenderCommand(a, out, err);
}
int RunSnapshot(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return SnapshotCommand(a, out, err);
}
int RunTest(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return TestCommand(a, out, err);
}
int RunPlot(const Arguments& a, std::istream&, std::ostream& out, std::ostream& err) {
  return PlotCommand(a, out, err);
}

// Kept apart from the table because several commands share it; Help adds it after the details of
// those that TakesSettings names.
constexpr std::string_view kSettingHelp =
    "  --set NAME=VALUE  give a declared parameter a value for the whole run (repeatable): a\n"
    "                    number in its range, with or without its unit (-12dB, 50%), or a\n"
    "                    choice's option by name; letter case does not matter\n";

// Dispatch, usage lines and help texts all come from this table, and the overview lists the
// commands in its order. A new command needs an entry and an adapter here, and a place in
// TakesSettings if it accepts --set. The details should end with a newline, because Help may print
// the settings text directly after them.
constexpr std::array kCommands = {
    Command{"check", "FILE...", "compile scripts and report each",
            "Compiles each script and reports \"FILE: Succesfully compiled\" or its first mistake\n"
            "as FILE:LINE:COLUMN: message on standard error. Exit status 1 if any failed.\n",
            RunCheck},
    Command{"eval", "[--set NAME=VALUE]... [--tempo BPM] [--playing] FILE < SAMPLES",
            "run a script on \"CHANNEL INPUT\" lines from standard input",
            "Reads lines \"CHANNEL INPUT\" (0 left, 1 right; a decimal number) and prints the\n"
            "script's output for each, one per line, to standard output; a VSTProcessFrame\n"
            "script reads and prints \"LEFT RIGHT\" frames. A line whose run faulted (its\n"
            "input passes through) is followed by \"faulted at LINE:COLUMN, what\".\n"
            "  --tempo BPM       the tempo the script reads (1 to 999; default 120)\n"
            "  --playing         the transport runs: positions advance with each frame\n",
            RunEval},
    Command{"info", "[--script FILE] [BUNDLE]",
            "show the factory, classes, buses, parameters and units of a plug-in bundle",
            "  --script FILE     load the script into the instance first, so that its\n"
            "                    parameters show\n"
            "  BUNDLE            the plug-in bundle (default: found as for render)\n",
            RunInfo},
    Command{"render",
            "[--plugin BUNDLE] [--tempo BPM] [--playing] [--set NAME=VALUE]... SCRIPT (IN | --demo) OUT",
            "run a stereo sound file (or a built-in test signal) through the script",
            "Runs the sound through the script in the plug-in, as a host would, and writes OUT\n"
            "whole or not at all. Prints the settings used and the levels before and after.\n"
            "  --plugin BUNDLE   the plug-in bundle (default: beside this program, in its build\n"
            "                    tree, then the user's and the system's VST3 folders)\n"
            "  --tempo BPM       the host's tempo (1 to 999; default 120)\n"
            "  --playing         the host's transport runs\n"
            "  --demo            a 2-second test signal at 48 kHz instead of IN\n",
            RunRender},
    Command{"snapshot",
            "SCRIPT OUT.png [--focus] [--caret OFFSET] [--select ANCHOR] [--scroll ROW[,COLUMN]] "
            "[--splitter Y] [--status TEXT] [--scale 1|2|3]",
            "paint the script editor as it opens on the script",
            "The caret and the selection show only with --focus, as in the editor.\n"
            "  --scale N         paint at N pixels per point (a host's content scale), from the\n"
            "                    glyph atlas made for N\n",
            RunSnapshot},
    Command{"plot", "[--plugin BUNDLE] [--sweep] [--duration MS|auto] [--set NAME=VALUE]... SCRIPT OUT.png",
            "draw the script's magnitude response and test waveforms at 48 kHz",
            "  --plugin BUNDLE   the plug-in bundle (default: as for render)\n"
            "  --sweep           measure with a stepped sine sweep even if the script is linear\n"
            "  --duration MS     the waveforms' length in milliseconds (1 to 10000), or auto (the\n"
            "                    default): long enough for what the script does\n",
            RunPlot},
    Command{"test", "[--update] [--plugin BUNDLE] TEST...",
            "render scripts over stored inputs and compare with stored expected outputs",
            "Each TEST file has lines \"KEY VALUE\" (paths relative to the file; # starts a comment):\n"
            "  script FILE       the script to render\n"
            "  input FILE        the stored input (a stereo sound file), or \"demo\"\n"
            "  expected FILE     the expected output, a 32-bit float WAV file\n"
            "  set NAME=VALUE    a parameter's value, as --set (repeatable)\n"
            "  rate HZ           the sample rate the input must have\n"
            "  tempo BPM         the host's tempo (default 120); \"playing\" starts the transport\n"
            "  tolerance DB dB   the largest difference allowed (default -120 dB of full scale)\n"
            "A failure names the test and its script, the first differing sample's time and the\n"
            "difference in dB; exit status 1 if any failed.\n"
            "  --update          write the expected outputs from what the scripts do now\n"
            "  --plugin BUNDLE   the plug-in bundle (default: as for render)\n",
            RunTest},
};

// Matches names written out here, so it has to be kept in step with the table by hand. The test
// command is left out because it takes its settings from the test files, not from the command
// line.
bool TakesSettings(std::string_view name) { return name == "eval" || name == "render" || name == "plot"; }

// Matches the exact name, letter case included, and gives null when there is none. The pointer
// leads into the constant table, so it stays valid for the whole run.
const Command* Find(std::string_view name) {
  for (const Command& c : kCommands) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// The caller picks the stream: standard output when the user asked for help, standard error when
// the command line was wrong, so that piped output is not mixed with usage text.
void Overview(std::ostream& out) {
  out << "usage: quirnel COMMAND [OPTION]... [ARGUMENT]...\n"
         "       quirnel help [COMMAND] | --help | -h | --version\n\n"
         "Commands:\n";
  for (const Command& c : kCommands) {
    out << "  " << c.name << ' ' << c.synopsis << "\n      " << c.summary << '\n';
  }
  out << "\nEvery command takes --help (or -h). \"quirnel help COMMAND\" explains its options.\n"
         "Exit status: 0 done, 1 failed, 2 used wrongly.\n";
}

// UsageOf ends its line itself, so the summary starts on the next one, followed by a blank line
// and the details.
void Help(const Command& c, std::ostream& out) {
  out << UsageOf(c.name) << c.summary << "\n\n" << c.details;
  if (TakesSettings(c.name)) out << kSettingHelp;
}

bool IsHelp(std::string_view word) { return word == "--help" || word == "-h"; }

}  // namespace

// A view of the constant table, not a copy; it can be kept for as long as the program runs.
std::span<const Command> Commands() { return kCommands; }

// For "check" this gives "usage: quirnel check FILE..." and a newline. An unknown name gives an
// empty string, so callers can print the result without testing it. TestCommand prints it when its
// arguments are wrong.
std::string UsageOf(std::string_view name) {
  const Command* c = Find(name);
  if (c == nullptr) return {};
  return "usage: quirnel " + std::string(c->name) + " " + std::string(c->synopsis) + "\n";
}

// The result is the exit status: 0 done, 1 failed, 2 used wrongly. Words that belong to the tool
// itself (--help, -h, --version, help) are tried before the table, so a command with one of those
// names could not be reached.
int RunTool(const Arguments& args, std::istream& in, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    Overview(err);
    return 2;
  }
  const std::string& word = args[0];
  if (IsHelp(word)) {
    Overview(out);
    return 0;
  }
  if (word == "--version") {
    out << "quirnel " << kProjectVersion << '\n';
    return 0;
  }
  if (word == "help") {
    if (args.size() == 1) {
      Overview(out);
      return 0;
    }
    // The size is at least 2 here, since no arguments and help alone have already been answered,
    // so args[1] exists.
    const Command* c = Find(args[1]);
    if (c == nullptr || args.size() > 2) {
      err << "quirnel help: unknown command \"" << args[1] << "\"\n";
      Overview(err);
      return 2;
    }
    Help(*c, out);
    return 0;
  }
  const Command* c = Find(word);
  if (c == nullptr) {
    err << "quirnel: unknown command \"" << word << "\"\n";
    Overview(err);
    return 2;
  }
  // The command gets only what follows its name, so its own parsing starts at index 0.
  const Arguments rest(args.begin() + 1, args.end());
  // Help wins wherever it stands and before the command sees anything: "render a b c -h" prints
  // the help and renders nothing. It follows that no command can receive --help or -h as an
  // argument, not even as an option's value.
  for (const std::string& a : rest) {
    if (IsHelp(a)) {
      Help(*c, out);
      return 0;
    }
  }
  // Commands report expected failures through their return value. This turns an exception they let
  // through, such as a failed allocation, into a message with the command's name and status 1.
  // Only types derived from std::exception are caught.
  try {
    return c->run(rest, in, out, err);
  } catch (const std::exception& e) {
    err << "quirnel " << c->name << ": " << e.what() << '\n';
    return 1;
  }
}

}  // namespace quirnel::cli
