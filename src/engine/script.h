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
#include "engine/program.h"

namespace quirnel {

enum operation : uint8_t {
  opPush = 0,
  opLoad = 1,
  opLoadIndexed = 2,
  opStore = 3,
  opStoreIndexed = 4,
  opAdd = 5,
  opSubtract = 6,
  opMultiply = 7,
  opDivide = 8,
  opIntDivide = 9,
  opModulo = 10,
  opNegate = 11,
  opNot = 12,
  opAnd = 13,
  opOr = 14,
  opEqual = 15,
  opNotEqual = 16,
  opLess = 17,
  opLessEqual = 18,
  opGreater = 19,
  opGreaterEqual = 20,
  opJump = 21,
  opJumpIfFalse = 22,
};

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

  // The translated form that sample() executes; built by compile().
  program compiled;
};

// Compiles script text. The error is the first fault, as "line:column: message",
// or "script is larger than 131072 bytes". [thread-safe] Keeps no state.
base::Result<script> compile(std::string_view source);

// The pure function behind every binary operation (values 5..10 and 13..20).
// Throws std::invalid_argument("invalid Quirnel operation") for any other value,
// which no compiled program contains.
double evaluate(operation op, double a, double b);

}  // namespace quirnel
