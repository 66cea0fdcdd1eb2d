// The compiled script: the stack-machine program, its variable cells and the
// source it came from. `code` is the program as the compiler emitted it; the
// evaluator runs a pre-translated copy of it (see program.h) that behaves
// identically.
#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/parameter_curve.h"
#include "base/result.h"
#include "engine/cell_memory.h"
#include "engine/host_values.h"
#include "engine/instruction.h"
#include "engine/program.h"
#include "engine/rate_analysis.h"

namespace quirnel {

inline constexpr size_t kMaxSourceBytes = 131072;

// A cell the compiler gave a host value that the script reads.
struct HostCell {
  HostValue value;
  int64_t cell;

  friend bool operator==(const HostCell&, const HostCell&) = default;
};

// The most parameters a script declares: the plug-in's bank of host slots.
inline constexpr size_t kMaxParameters = 32;
// The most options of a choice parameter.
inline constexpr size_t kMaxOptions = 64;

// A parameter the script declares: what the host shows and how its
// normalised position (0 to 1) maps to the plain value the script reads.
struct ParameterDeclaration {
  std::string name;  // as spelt in the declaration
  std::string unit;  // shown after the value; may be empty
  double minimum = 0.0;
  double maximum = 1.0;
  double default_value = 0.0;  // plain
  // 0: continuous; whole numbers: maximum - minimum; a choice: its options
  // less one.
  int32_t steps = 0;
  bool logarithmic = false;          // minimum > 0; equal ratios per equal travel
  std::vector<std::string> options;  // a choice's names as spelt; plain values 0, 1, ...

  // The curve between normalised position and plain value, the default
  // pinned; the host's parameter built from this declaration has the same.
  // [thread-safe] No allocation.
  base::ParameterCurve Curve() const noexcept;
  // The plain value at a normalised position; not-a-number counts as 0 and
  // the position is clamped to 0..1. The default's own position gives the
  // default exactly, which the curve's rounding might miss by an ulp.
  // [thread-safe] No allocation.
  double Plain(double normalized) const noexcept;
  // The normalised position of a plain value, clamped to 0..1.
  double Position(double plain) const noexcept;

  friend bool operator==(const ParameterDeclaration&, const ParameterDeclaration&) = default;
};

// The strength of the curve of a logarithmic parameter over
// minimum..maximum (both above zero), as the curve
// minimum + (maximum - minimum) * expm1(x * log1p(f)) / f with this f runs
// through equal ratios of the range for equal steps of x.
inline double LogarithmicFactor(double minimum, double maximum) { return maximum / minimum - 1.0; }

// A cell the compiler gave a parameter that the script reads.
struct ParameterCell {
  size_t index;  // into script::parameters
  int64_t cell;

  friend bool operator==(const ParameterCell&, const ParameterCell&) = default;
};

// What the runs of a script have faulted: how many samples, and where the
// first fault was and what it was.
struct FaultReport {
  uint64_t samples = 0;  // or frames, for a frame script
  bool frames = false;
  SourcePosition at;  // of the first fault's operation; 0:0 when none
  std::string what;   // "array index 4096 outside 0..4095", ...; empty when none

  // "1234 samples faulted; first at 23:14, array index 4096 outside 0..4095"
  // ("frames" for a frame script), or empty when nothing faulted.
  std::string Text() const;

  friend bool operator==(const FaultReport&, const FaultReport&) = default;
};

// The fault count and first site as the audio thread publishes them: written
// by the one thread that runs the script, read by any. Copies take the
// values at the time.
class FaultTally {
 public:
  FaultTally() = default;
  FaultTally(const FaultTally& other) noexcept { *this = other; }
  FaultTally& operator=(const FaultTally& other) noexcept {
    samples_.store(other.samples_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    first_site_.store(other.first_site_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    first_index_.store(other.first_index_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    return *this;
  }

  // Moves the counts of a fault record into the tally and clears its count.
  // [audio-thread] Lock-free, no allocation.
  void Take(double* record) noexcept {
    if (record[0] == 0.0) return;
    if (first_site_.load(std::memory_order_relaxed) < 0) {
      first_index_.store(record[2], std::memory_order_relaxed);
      first_site_.store(static_cast<int64_t>(record[1]) - 1, std::memory_order_relaxed);
    }
    samples_.store(samples_.load(std::memory_order_relaxed) + static_cast<uint64_t>(record[0]),
                   std::memory_order_release);
    record[0] = 0.0;
  }
  // Starts counting afresh. For the thread that runs the script.
  void Clear() noexcept {
    samples_.store(0, std::memory_order_relaxed);
    first_site_.store(-1, std::memory_order_relaxed);
    first_index_.store(0.0, std::memory_order_relaxed);
  }
  // [thread-safe] Lock-free. The first site is -1 while no sample faulted.
  uint64_t Samples() const noexcept { return samples_.load(std::memory_order_acquire); }
  int64_t FirstSite() const noexcept { return first_site_.load(std::memory_order_relaxed); }
  // The first fault's index less the array's lowest bound, for an index
  // fault. [thread-safe] Lock-free.
  double FirstIndex() const noexcept { return first_index_.load(std::memory_order_relaxed); }

 private:
  std::atomic<uint64_t> samples_{0};
  std::atomic<int64_t> first_site_{-1};
  std::atomic<double> first_index_{0.0};
  static_assert(std::atomic<double>::is_always_lock_free);
};

// A global variable as a watch list shows it: its name as the language
// reads it (in lower case, as names are compared without case), the
// cell of its value (an array's first element), and how it reads.
struct WatchedGlobal {
  std::string name;
  int64_t cell = 0;
  bool array = false;
  bool integer = false;  // an Integer (or an array of them)

  friend bool operator==(const WatchedGlobal&, const WatchedGlobal&) = default;
};

// What a `latency` or `tail` declaration gives, as a function of the sample
// rate: a few steps of a stack machine over numbers and SampleRate, or
// (a tail only) infinite.
struct RateExpression {
  enum class Step : uint8_t { kNumber, kSampleRate, kAdd, kSubtract, kMultiply, kDivide, kNegate };
  struct Term {
    Step step = Step::kNumber;
    double number = 0.0;  // for kNumber

    friend bool operator==(const Term&, const Term&) = default;
  };
  std::vector<Term> terms;
  bool infinite = false;

  // The value at `sample_rate` (infinity when infinite), in double
  // arithmetic step by step. [thread-safe] No allocation.
  double At(double sample_rate) const noexcept;

  friend bool operator==(const RateExpression&, const RateExpression&) = default;
};

// The sample rate at which the compiler checks a declaration's value.
inline constexpr double kCheckedSampleRate = 48000.0;

struct Script {
  std::string source;
  std::vector<Instruction> code;
  CellMemory cells;
  int64_t first_local = 2;
  // VSTProcessSample or VSTProcessFrame.
  EntryKind entry = EntryKind::kSample;

  // Runs the program once for one sample of one channel (0 left, 1 right)
  // and returns the data parameter, or `input` unchanged when the run faults.
  // Stores made before a fault stay. [audio-thread] No allocation, no lock,
  // no exception. Not for two threads at once: it writes `cells`.
  double Sample(int64_t channel, double input) noexcept;

  // Runs a frame script once for one frame: the left and right samples in,
  // the results out, or both unchanged when the run faults. Stores made
  // before a fault stay. [audio-thread] As Sample().
  void Frame(double& left, double& right) noexcept;

  // Sample(0, ·) then Sample(1, ·) on each of `count` interleaved left/right
  // frames of `in` (Frame() on each, for a frame script), the results into
  // `out`; `out` may be `in`. [audio-thread] As Sample().
  void SampleBlock(const double* in, double* out, size_t count) noexcept;

  // SampleBlock over the two channels of a host's block, `in[c]` into
  // `out[c]`, in the machine code's own loop: each input widened to double,
  // each result narrowed to single precision (to nearest) or, where it lies
  // beyond single precision's range or is not a number, the input itself.
  // An output channel may be its input channel but must overlap no other.
  // Does nothing and answers false where that loop cannot give what
  // narrowing the results of SampleBlock in the caller's floating-point
  // mode would (no machine code, host values that move from frame to
  // frame, or a caller's mode other than round-to-nearest with subnormals
  // kept); the caller converts then. [audio-thread] As Sample().
  bool SampleFloatChannels(const float* const in[2], float* const out[2], size_t count) noexcept;
  // The same over channels of doubles, each result as SampleBlock gives it;
  // false only without machine code or with moving host values.
  bool SampleDoubleChannels(const double* const in[2], double* const out[2], size_t count) noexcept;

  // Sets the host values for the frames from now on: the first frame gets
  // the positions of `host`, each later one (of this and later calls of
  // SampleBlock) its sample more, and a quarter note more every
  // 60 * sample_rate / tempo samples while playing. [audio-thread] No
  // allocation. Sample() sees the values of the next frame.
  void SetHost(const HostState& host) noexcept;

  // Gives parameter `index` the plain value the script reads from the next
  // sample on; an index beyond the declarations is ignored. [audio-thread]
  // No allocation.
  void SetParameter(size_t index, double plain) noexcept;

  // The translated form that Sample() executes; built by Compile().
  Program compiled;
  // What `code` reads from cells of its own, computed from the knobs and
  // host values before a run whenever one of them has changed since.
  KnobProgram knobs;
  // Computes `knobs` now, for the values the cells hold. [not audio]
  // Allocates; Compile() calls it.
  void StartKnobs();

  // The faults of every run so far. [thread-safe] Lock-free; a reader on
  // another thread sees the counts as of the end of a recent call of
  // Sample() or SampleBlock().
  const FaultTally& Faults() const noexcept { return faults_; }
  // The same as a report with its position and wording. [thread-safe, not
  // audio] Allocates the text.
  FaultReport ReportFaults() const;
  // Forgets the faults so far: the next fault is the first again. Not while
  // another thread runs the script.
  void ForgetFaults() noexcept;

  // The host values the script reads, in cells from `local_end` on that the
  // per-sample clearing of locals leaves alone.
  std::vector<HostCell> host_cells;
  // The declared parameters in declaration order, and the cells (beside the
  // host values') of those the script reads; each starts at its default.
  std::vector<ParameterDeclaration> parameters;
  std::vector<ParameterCell> parameter_cells;
  // The global variables in declaration order, for a watch list.
  std::vector<WatchedGlobal> globals;
  // Tells compilations apart: every Compile() gives a new number (a copy
  // keeps it), where an address may be reused once a script is gone.
  uint64_t serial = 0;
  // The declared latency in samples and tail in seconds; absent: none.
  std::optional<RateExpression> latency;
  std::optional<RateExpression> tail;
  int64_t local_end = -1;  // -1: the locals run to the last cell
  // The most operations one run executes (loops by their trips, calls by
  // their bodies, the costlier branch of each if) and the cells declared,
  // as the compiler counted them for the user to see.
  int64_t worst_case_operations = 0;
  int64_t memory_cells = 0;
  // Where the locals end: the cells up to here from `first_local` are cleared
  // before each sample.
  size_t ClearedEnd() const { return local_end < 0 ? cells.size() : static_cast<size_t>(local_end); }

 private:
  void WriteHostCells(size_t frame) noexcept;
  // Runs `knobs` when an input's bits differ from those of the last run.
  // [audio-thread]
  void RefreshKnobs() noexcept {
    if (!knobs.steps.empty()) RefreshChangedKnobs();
  }
  void RefreshChangedKnobs() noexcept;
  // One interleaved frame through the entry, `in` to `out` (which may be
  // `in`). [audio-thread]
  void RunFrame(const double* in, double* out) noexcept;

  FaultTally faults_;
  std::vector<uint64_t> knobs_seen_;  // the inputs' bits at the last run of `knobs`

  HostState host_;
  bool host_moves_ = false;  // playing, and a position is read
  double beats_per_sample_ = 0.0;
  size_t host_frame_ = 0;
};

// What a compile error is about, for callers that place or reword it.
enum class CompileErrorKind : uint8_t {
  kGeneral,
  kUnknownVariable,
  kDuplicateVariable,
  kReadOnlyName,      // assignment to a predeclared name
  kNotAFunction,      // a predeclared value called with arguments
  kArgumentCount,     // a function called with too few or too many arguments
  kMissingArguments,  // a function used without its argument list
};

// The first fault of a compile as a record.
struct CompileError {
  int64_t line = 0;  // 1-based; 0 (and column 0) for a fault of the whole text
  int64_t column = 0;
  std::string message;  // what is wrong, without the position
  std::string name;     // the offending name as the compiler reads it (lower case); empty if none
  CompileErrorKind kind = CompileErrorKind::kGeneral;

  // The formatted text Compile() reports: "line:column: message", or the
  // message alone for a fault of the whole text.
  std::string Text() const;

  friend bool operator==(const CompileError&, const CompileError&) = default;
};

// How Compile() treats a script that compiles.
struct CompileOptions {
  // Values of constants alone computed at compile time, and values of
  // knobs and host values that hold for a block computed ahead of the
  // samples (see rate_analysis.h). Off: every value computed where the
  // script writes it, the program as written, for comparing the two.
  bool separate_rates = true;
};

// Compiles script text. The error is the first fault, as "line:column: message",
// or "script is larger than 131072 bytes"; when `first_error` is given it
// receives the same fault as a record. [thread-safe] Keeps no state.
base::Result<Script> Compile(std::string_view source, CompileError* first_error = nullptr,
                             const CompileOptions& options = {});

}  // namespace quirnel
