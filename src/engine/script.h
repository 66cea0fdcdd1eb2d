// The compiled script: the stack-machine program, its variable cells and the
// source it came from. `code` is the program as the compiler emitted it; the
// evaluator runs a pre-translated copy of it (see program.h) that behaves
// identically.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/operations.h"
#include "engine/program.h"

namespace quirnel {

enum scalar : uint8_t {
  scalarDouble = 0,
  scalarSingle = 1,
  scalarInteger = 2,
};

// The descriptor of a declared name.
struct variable {
  int64_t base = 0;
  int64_t first = 0;
  int64_t count = 0;
  scalar kind = scalarDouble;
  bool array = false;
  bool readOnly = false;

  friend bool operator==(const variable&, const variable&) = default;
};

// One instruction; the fields its operation does not use are zero.
struct instruction {
  operation op = opPush;
  double number = 0.0;
  int64_t target = 0;
  quirnel::variable variable;

  friend bool operator==(const instruction&, const instruction&) = default;
};

inline constexpr size_t kMaxSourceBytes = 131072;
inline constexpr size_t kMaxInstructions = 4096;
inline constexpr int64_t kMaxCells = 65536;
inline constexpr int kMaxDepth = 64;
inline constexpr int kStackSize = 64;

// What the host tells a script, read through the predeclared read-only
// variables of the same names.
enum class hostValue : uint8_t {
  SampleRate,
  Tempo,
  Playing,
  SamplePosition,
  BeatPosition,
  TimeSigNumerator,
  TimeSigDenominator,
  Count,
};

// The names of the host values as the lexer gives them, in hostValue order.
inline constexpr std::string_view kHostValueNames[] = {
    "samplerate",         "tempo", "playing", "sampleposition", "beatposition", "timesignumerator",
    "timesigdenominator",
};

// The host's set-up and transport for the frames that follow, with the
// values a script sees when the host gives none.
struct hostState {
  double sampleRate = 48000.0;
  double tempo = 120.0;
  bool playing = false;
  double samplePosition = 0.0;  // of the first frame
  double beatPosition = 0.0;    // of the first frame, in quarter notes
  double timeSigNumerator = 4.0;
  double timeSigDenominator = 4.0;
};

// A cell the compiler gave a host value that the script reads.
struct hostCell {
  hostValue value;
  int64_t cell;

  friend bool operator==(const hostCell&, const hostCell&) = default;
};

// The most parameters a script declares: the plug-in's bank of host slots.
inline constexpr size_t kMaxParameters = 32;
// The most options of a choice parameter.
inline constexpr size_t kMaxOptions = 64;

// A parameter the script declares: what the host shows and how its
// normalised position (0 to 1) maps to the plain value the script reads.
struct parameterDeclaration {
  std::string name;  // as spelt in the declaration
  std::string unit;  // shown after the value; may be empty
  double minimum = 0.0;
  double maximum = 1.0;
  double defaultValue = 0.0;  // plain
  // 0: continuous; whole numbers: maximum - minimum; a choice: its options
  // less one.
  int32_t steps = 0;
  bool logarithmic = false;          // minimum > 0; equal ratios per equal travel
  std::vector<std::string> options;  // a choice's names as spelt; plain values 0, 1, ...

  // The plain value at a normalised position; not-a-number counts as 0 and
  // the position is clamped to 0..1. The default's own position gives the
  // default exactly, which the curve's rounding might miss by an ulp.
  // [thread-safe] No allocation.
  double plain(double normalized) const noexcept;
  // The normalised position of a plain value, clamped to 0..1.
  double position(double plain) const noexcept;

  friend bool operator==(const parameterDeclaration&, const parameterDeclaration&) = default;
};

// The strength of the curve of a logarithmic parameter over
// minimum..maximum (both above zero), as the curve
// minimum + (maximum - minimum) * expm1(x * log1p(f)) / f with this f runs
// through equal ratios of the range for equal steps of x.
inline double logarithmicFactor(double minimum, double maximum) { return maximum / minimum - 1.0; }

// A cell the compiler gave a parameter that the script reads.
struct parameterCell {
  size_t index;  // into script::parameters
  int64_t cell;

  friend bool operator==(const parameterCell&, const parameterCell&) = default;
};

struct script {
  std::string source;
  std::vector<instruction> code;
  std::vector<double> cells;
  int64_t firstLocal = 2;

  // Runs the program once for one sample of one channel (0 left, 1 right)
  // and returns the data parameter, or `input` unchanged when the run faults.
  // Stores made before a fault stay. [audio-thread] No allocation, no lock,
  // no exception. Not for two threads at once: it writes `cells`.
  double sample(int64_t channel, double input) noexcept;

  // sample(0, ·) then sample(1, ·) on each of `count` interleaved left/right
  // frames of `in`, the results into `out`; `out` may be `in`.
  // [audio-thread] As sample().
  void sampleFrames(const double* in, double* out, size_t count) noexcept;

  // Sets the host values for the frames from now on: the first frame gets
  // the positions of `host`, each later one (of this and later calls of
  // sampleFrames) its sample more, and a quarter note more every
  // 60 * sampleRate / tempo samples while playing. [audio-thread] No
  // allocation. sample() sees the values of the next frame.
  void setHost(const hostState& host) noexcept;

  // Gives parameter `index` the plain value the script reads from the next
  // sample on; an index beyond the declarations is ignored. [audio-thread]
  // No allocation.
  void setParameter(size_t index, double plain) noexcept;

  // The translated form that sample() executes; built by compile().
  program compiled;

  // The host values the script reads, in cells from `localEnd` on that the
  // per-sample clearing of locals leaves alone.
  std::vector<hostCell> hostCells;
  // The declared parameters in declaration order, and the cells (beside the
  // host values') of those the script reads; each starts at its default.
  std::vector<parameterDeclaration> parameters;
  std::vector<parameterCell> parameterCells;
  int64_t localEnd = -1;  // -1: the locals run to the last cell
  // Where the locals end: the cells up to here from firstLocal are cleared
  // before each sample.
  size_t clearedEnd() const { return localEnd < 0 ? cells.size() : static_cast<size_t>(localEnd); }

 private:
  void writeHostCells(size_t frame) noexcept;

  hostState host_;
  bool hostMoves_ = false;  // playing, and a position is read
  double beatsPerSample_ = 0.0;
  size_t hostFrame_ = 0;
};

// What a compile error is about, for callers that place or reword it.
enum class compileErrorKind : uint8_t {
  general,
  unknownVariable,
  duplicateVariable,
  readOnlyName,      // assignment to a predeclared name
  notAFunction,      // a predeclared value called with arguments
  argumentCount,     // a function called with too few or too many arguments
  missingArguments,  // a function used without its argument list
};

// The first fault of a compile as a record.
struct compileError {
  int64_t line = 0;  // 1-based; 0 (and column 0) for a fault of the whole text
  int64_t column = 0;
  std::string message;  // what is wrong, without the position
  std::string name;     // the offending name as the compiler reads it (lower case); empty if none
  compileErrorKind kind = compileErrorKind::general;

  // The formatted text compile() reports: "line:column: message", or the
  // message alone for a fault of the whole text.
  std::string text() const;

  friend bool operator==(const compileError&, const compileError&) = default;
};

// Compiles script text. The error is the first fault, as "line:column: message",
// or "script is larger than 131072 bytes"; when `firstError` is given it
// receives the same fault as a record. [thread-safe] Keeps no state.
base::Result<script> compile(std::string_view source, compileError* firstError = nullptr);

// The pure function behind every binary operation of the table.
// Throws std::invalid_argument("invalid Quirnel operation") for any other value,
// which no compiled program contains.
double evaluate(operation op, double a, double b);

}  // namespace quirnel
