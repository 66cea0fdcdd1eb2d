// The stack machine's program as the compiler emits it: instructions over
// numbered cells, with the limits every program keeps. The compiler writes
// it; the evaluator's program form, the code generators and the
// disassembly read it.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/operations.h"

namespace quirnel {

enum Scalar : uint8_t {
  kScalarDouble = 0,
  kScalarSingle = 1,
  kScalarInteger = 2,
};

// The descriptor of a declared name.
struct Variable {
  int64_t base = 0;
  int64_t first = 0;
  int64_t count = 0;
  Scalar kind = kScalarDouble;
  bool array = false;
  bool read_only = false;

  friend bool operator==(const Variable&, const Variable&) = default;
};

// One instruction; the fields its operation does not use are zero.
struct Instruction {
  Operation op = kOpPush;
  double number = 0.0;
  int64_t target = 0;
  quirnel::Variable variable;

  friend bool operator==(const Instruction&, const Instruction&) = default;
};

inline constexpr size_t kMaxInstructions = 4096;
// 64 MiB of cells: a stereo delay line of more than 40 s at 96 kHz. The
// memory is taken only for the cells a script declares.
inline constexpr int64_t kMaxCells = 8388608;
inline constexpr int kMaxDepth = 64;
inline constexpr int kStackSize = 64;

// The pure function behind every binary operation of the table.
// Throws std::invalid_argument("invalid Quirnel operation") for any other value,
// which no compiled program contains.
double Evaluate(Operation op, double a, double b);

}  // namespace quirnel
