/*
 * Runs a script over standard input and prints one result line for each line that isn't blank.
 * Options are gathered first, then the script is loaded, then the --set words are resolved against
 * the parameters it declares, and only after that is input read. The script's entry kind picks the
 * path: a frame script goes through ParseFrame and Frame, any other through ParseLine and Sample.
 * One compiled script serves all the lines, and its fault record is cleared after each faulted one
 * so that a mark belongs to a single line.
 */
#include <charconv>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "base/format.h"
#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "script_source.h"

namespace quirnel::cli {
namespace {

// Returns a view into the caller's text, which must outlive it. A carriage return is dropped at
// the end only, which is enough for input with CRLF line ends.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// Parses "CHANNEL INPUT": an integer and a decimal number, blank-separated.
// Empty when the line is one; else what is wrong with it.
std::string ParseLine(std::string_view line, int64_t& channel, double& input) {
  line = Trim(line);
  // With no blank in the line, gap is npos: the first field is then the whole line and the second
  // is empty, which is reported below as a missing INPUT.
  size_t gap = line.find_first_of(" \t");
  std::string_view first = line.substr(0, gap);
  std::string_view second = gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap));
  auto c = std::from_chars(first.data(), first.data() + first.size(), channel);
  // On overflow from_chars still moves its pointer past all the digits. So 99999999999999999999 is
  // reported as out of range, while the same digits followed by "x" fall through to "not an
  // integer".
  if (c.ec == std::errc::result_out_of_range && c.ptr == first.data() + first.size())
    return base::Sprintf("CHANNEL %q is out of range", first);
  if (c.ec != std::errc() || c.ptr != first.data() + first.size())
    return base::Sprintf("CHANNEL %q is not an integer", first);
  if (second.empty()) return "INPUT is missing";
  auto v = std::from_chars(second.data(), second.data() + second.size(), input);
  if (v.ec == std::errc::result_out_of_range && v.ptr == second.data() + second.size())
    return base::Sprintf("INPUT %q is out of range", second);
  // The second field is all that follows the first gap, so a surplus word is caught here: for "0
  // 0.5 0.6" the parse stops after 0.5, short of the end.
  if (v.ec != std::errc() || v.ptr != second.data() + second.size())
    return base::Sprintf("INPUT %q is not a decimal number", second);
  return {};
}

// Parses "LEFT RIGHT", two decimal numbers, for a frame script. Empty when
// the line is one; else what is wrong with it.
std::string ParseFrame(std::string_view line, double& left, double& right) {
  // Splits and checks as ParseLine does, but both fields are decimal numbers, so one loop serves
  // them and the first wrong field is the one named.
  line = Trim(line);
  const size_t gap = line.find_first_of(" \t");
  const std::string_view fields[2] = {
      line.substr(0, gap), gap == std::string_view::npos ? std::string_view() : Trim(line.substr(gap))};
  const char* names[2] = {"LEFT", "RIGHT"};
  double* values[2] = {&left, &right};
  for (int k = 0; k < 2; ++k) {
    const std::string_view f = fields[k];
    if (f.empty()) return base::Sprintf("%s is missing", names[k]);
    auto v = std::from_chars(f.data(), f.data() + f.size(), *values[k]);
    if (v.ec == std::errc::result_out_of_range && v.ptr == f.data() + f.size())
      return base::Sprintf("%s %q is out of range", names[k], f);
    if (v.ec != std::errc() || v.ptr != f.data() + f.size())
      return base::Sprintf("%s %q is not a decimal number", names[k], f);
  }
  return {};
}

// After a faulted run's output: where and what the fault was.
void MarkFault(Script& compiled, std::ostream& out) {
  // Adds to the line being written and leaves the line end to the caller. Forgetting the faults
  // keeps the next line from repeating this one.
  if (compiled.Faults().Samples() == 0) return;
  const FaultReport fault = compiled.ReportFaults();
  out << "  faulted at " << fault.at.line << ':' << fault.at.column << ", " << fault.what;
  compiled.ForgetFaults();
}

}  // namespace

// quirnel eval [--set NAME=VALUE]... [--tempo BPM] [--playing] FILE: runs the
// script on "CHANNEL INPUT" lines from standard input.
int EvalCommand(const Arguments& given, std::istream& in, std::ostream& out, std::ostream& err) {
  Arguments args;
  std::vector<std::string> settings;
  HostState host;
  for (size_t i = 0; i < given.size(); ++i) {
    const std::string& a = given[i];
    // An option that needs a value matches only when a word follows it; as the last word it ends
    // up in the unknown option branch.
    if (a == "--set" && i + 1 < given.size()) {
      settings.push_back(given[++i]);
    } else if (a == "--tempo" && i + 1 < given.size()) {
      const std::optional<double> tempo = ParseTempo(given[++i]);
      if (!tempo) {
        err << "quirnel eval: --tempo takes beats per minute from 1 to 999, not \"" << given[i] << "\"\n";
        return 2;
      }
      host.tempo = *tempo;
    } else if (a == "--playing") {
      // A lone "-" has length 1 and so counts as a file argument, not as an option.
      host.playing = true;
    } else if (a.size() > 1 && a[0] == '-') {
      err << "quirnel eval: unknown option " << a << '\n' << UsageOf("eval");
      return 2;
    } else {
      args.push_back(a);
    }
  }
  if (args.size() != 1) {
    err << UsageOf("eval");
    return 2;
  }
  std::optional<ScriptSource> script = LoadScript("eval", args[0], err);
  if (!script) return 1;
  Script& compiled = script->compiled;
  // Names and ranges are known only once the script has compiled, so the settings wait until here.
  // A bad setting exits with 2, a script that doesn't load with 1.
  base::Result<std::vector<ParameterSetting>> values = ResolveSettings(compiled, settings);
  if (!values) {
    err << "quirnel eval: " << values.error().Message() << '\n';
    return 2;
  }
  compiled.SetHost(host);
  for (const ParameterSetting& v : *values) {
    // Settings hold normalized positions, while SetParameter is given the plain value. They are
    // applied in the order given, so for a repeated name the last one stands.
    compiled.SetParameter(v.slot, compiled.parameters[v.slot].Plain(v.normalized));
  }
  const bool frames = compiled.entry == EntryKind::kFrame;
  std::string line;
  for (int64_t number = 1; std::getline(in, line); ++number) {
    // The count goes up for blank lines too, so the number in an error message is the line's place
    // in the input.
    if (Trim(line).empty()) continue;
    if (frames) {
      double left = 0.0;
      double right = 0.0;
      if (std::string wrong = ParseFrame(line, left, right); !wrong.empty()) {
        err << base::Sprintf("quirnel eval: line %d: expected LEFT RIGHT, found %q: %s\n", number, line,
                             wrong);
        // A malformed line ends the run, but the results of the lines before it have already been
        // written.
        return 2;
      }
      // Frame works on the two variables in place; what is printed next is its output.
      compiled.Frame(left, right);
      out << base::FormatDouble(left) << ' ' << base::FormatDouble(right);
      MarkFault(compiled, out);
      out << '\n';
      continue;
    }
    int64_t channel = 0;
    double input = 0.0;
    if (std::string wrong = ParseLine(line, channel, input); !wrong.empty()) {
      err << base::Sprintf("quirnel eval: line %d: expected CHANNEL INPUT, found %q: %s\n", number, line,
                           wrong);
      return 2;
    }
    out << base::FormatDouble(compiled.Sample(channel, input));
    // A faulted run gives its input back; the line says so and where.
    MarkFault(compiled, out);
    out << '\n';
  }
  return 0;
}

}  // namespace quirnel::cli
