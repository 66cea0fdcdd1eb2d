// Compiles arbitrary bytes and runs whatever compiles on both channels with
// odd inputs. It must never crash or hang; every error must carry the
// "line:column: " prefix (or be the size message); the evaluator must agree
// with the reference interpreter bit for bit, through either entry (one
// sample per call or whole frames), and report the same faults; and a
// program with x86-64 code must have arm64 code too.
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <limits>
#include <string_view>
#include <vector>

#include "engine/native_code.h"
#include "engine/reference_interpreter.h"
#include "engine/script.h"

namespace {

bool DigitsThen(std::string_view text, size_t& i, char end) {
  size_t start = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == start || i >= text.size() || text[i] != end) return false;
  ++i;
  return true;
}

bool Positioned(std::string_view message) {
  if (message == "script is larger than 131072 bytes") return true;
  size_t i = 0;
  return DigitsThen(message, i, ':') && DigitsThen(message, i, ':') && i < message.size() &&
         message[i] == ' ';
}

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

constexpr double kInputs[] = {
    0.0,
    -0.0,
    0.5,
    -1.0,
    1.5,
    3.0,
    1e308,
    std::numeric_limits<double>::quiet_NaN(),
    std::numeric_limits<double>::infinity(),
    -std::numeric_limits<double>::infinity(),
    2147483647.5,
    3.4028235677973366e38,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view source(reinterpret_cast<const char*>(data), size);
  quirnel::CompileError first;
  base::Result<quirnel::Script> r = quirnel::Compile(source, &first);
  if (!r.Ok()) {
    if (!Positioned(r.error().Message()) || first.Text() != r.error().Message()) __builtin_trap();
    return 0;
  }
  quirnel::Script& s = *r;
  if (s.code.size() > quirnel::kMaxInstructions || s.cells.size() > static_cast<size_t>(quirnel::kMaxCells) ||
      s.cells.size() < 2 || s.first_local < 2 || s.first_local > static_cast<int64_t>(s.cells.size()) ||
      s.source != source) {
    __builtin_trap();
  }
  // Whichever processor generates it, a program with x86-64 code has arm64
  // code too, and the host runs its own.
  using Processor = quirnel::NativeCode::Processor;
  const auto generates = [&s](Processor which) {
    return !quirnel::NativeCode::GeneratedFor(which, s.code, s.cells.size(),
                                              static_cast<size_t>(s.first_local), s.ClearedEnd())
                .bytes.empty();
  };
  const bool x86 = generates(quirnel::NativeCode::Processor::kX8664);
  if (x86 && !generates(quirnel::NativeCode::Processor::kArm64)) __builtin_trap();
#if defined(__x86_64__) || defined(__aarch64__)
  if (x86 && !s.compiled.native) __builtin_trap();
#endif
  // The same program three ways: machine code (where the machine has it) one
  // sample per call, the interpreter, and machine code a block of frames at
  // a time; all must agree with the reference on every output and cell.
  // Host values away from the defaults, stopped so that they stay.
  // The reference runs the script as written, nothing computed ahead; its
  // cells are the first cells of the compiled script.
  const quirnel::HostState host{96000.0, 133.0, false, 777.0, 3.5, 3.0, 8.0};
  s.SetHost(host);
  base::Result<quirnel::Script> as_written =
      quirnel::Compile(source, nullptr, quirnel::CompileOptions{.separate_rates = false});
  if (!as_written.Ok() || as_written->cells.size() > s.cells.size()) __builtin_trap();
  quirnel::Script& written = *as_written;
  written.SetHost(host);
  quirnel::Script interpreted = s;
  interpreted.compiled.native.reset();
  quirnel::Script framed = s;
  std::vector<double> cells(written.cells.begin(), written.cells.end());
  std::vector<double> frames;
  std::vector<double> wanted;
  // Locals may have other cells in the compiled script, and those left
  // unwritten while their assignments cannot fault keep their cleared value.
  auto same_cells = [&cells](const quirnel::Script& run) {
    for (size_t k = 0; k < cells.size(); ++k) {
      const auto f = static_cast<size_t>(run.knobs.CellOf(static_cast<int64_t>(k)));
      if (run.knobs.Unwritten(static_cast<int64_t>(f))) continue;
      if (Bits(cells[k]) != Bits(run.cells[f])) return false;
    }
    return true;
  };
  if (s.entry == quirnel::EntryKind::kFrame) {
    // A frame program: every input on the left beside another on the
    // right, frame by frame through both engines, then as one block.
    for (size_t i = 0; i < std::size(kInputs); ++i) {
      const double left = kInputs[i], right = kInputs[(i * 5 + 3) % std::size(kInputs)];
      double fast_left = left, fast_right = right, slow_left = left, slow_right = right;
      s.Frame(fast_left, fast_right);
      interpreted.Frame(slow_left, slow_right);
      const quirnel::testing::ReferenceFrameRun want = quirnel::testing::ReferenceFrame(
          written.code, cells, written.first_local, left, right, written.local_end);
      if (want.broken || Bits(fast_left) != Bits(want.left) || Bits(fast_right) != Bits(want.right) ||
          Bits(slow_left) != Bits(want.left) || Bits(slow_right) != Bits(want.right)) {
        __builtin_trap();
      }
      if (!same_cells(s) || !same_cells(interpreted)) __builtin_trap();
      frames.push_back(left);
      frames.push_back(right);
      wanted.push_back(want.left);
      wanted.push_back(want.right);
    }
  } else {
    for (double input : kInputs) {
      for (int64_t channel = 0; channel < 2; ++channel) {
        double out = s.Sample(channel, input);
        double slow = interpreted.Sample(channel, input);
        quirnel::testing::ReferenceRun want = quirnel::testing::ReferenceSample(
            written.code, cells, written.first_local, channel, input, written.local_end);
        if (want.broken || Bits(out) != Bits(want.output) || Bits(slow) != Bits(want.output))
          __builtin_trap();
        // A completed run returns a finite value; a faulted one the input.
        if (!std::isfinite(out) && Bits(out) != Bits(input)) __builtin_trap();
        if (!same_cells(s) || !same_cells(interpreted)) __builtin_trap();
        frames.push_back(input);
        wanted.push_back(want.output);
      }
    }
  }
  std::vector<double> outputs(frames.size());
  framed.SampleBlock(frames.data(), outputs.data(), frames.size() / 2);
  for (size_t i = 0; i < outputs.size(); ++i) {
    if (Bits(outputs[i]) != Bits(wanted[i])) __builtin_trap();
  }
  if (!same_cells(framed)) __builtin_trap();
  // Every way reports the same faults, the first one's value included.
  if (s.ReportFaults() != interpreted.ReportFaults() || s.ReportFaults() != framed.ReportFaults()) {
    __builtin_trap();
  }
  return 0;
}
