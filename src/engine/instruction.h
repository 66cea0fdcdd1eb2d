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

// The most instructions a program holds, each call expanded in place and
// each loop's body once: what both code generators are held to reach.
inline constexpr size_t kMaxInstructions = 4096;
// The most operations one run of a program may execute in the worst case:
// loops count their trips times their bodies, calls their bodies. Enough
// for a 4,096-tap FIR filter or a reverb of 16 combs and 4 all-passes.
inline constexpr int64_t kMaxOperationsPerSample = 262144;
inline constexpr int64_t kMaxCells = 65536;
inline constexpr int kMaxDepth = 64;
inline constexpr int kStackSize = 64;

// The pure function behind every binary operation of the table.
// Throws std::invalid_argument("invalid Quirnel operation") for any other value,
// which no compiled program contains.
double Evaluate(Operation op, double a, double b);

}  // namespace quirnel
