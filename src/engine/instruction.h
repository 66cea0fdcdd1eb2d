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

// Where an operation stands in the source: 1-based line and column, or 0
// for one the compiler made up.
struct SourcePosition {
  int32_t line = 0;
  int32_t column = 0;

  friend bool operator==(const SourcePosition&, const SourcePosition&) = default;
};

// One instruction; the fields its operation does not use are zero.
struct Instruction {
  Operation op = kOpPush;
  double number = 0.0;
  int64_t target = 0;
  quirnel::Variable variable;
  // For the operations that may fault (indexed loads, stores): the name of
  // the variable they read or assign, which a fault report points at. Not
  // part of what the instruction does, so not compared.
  SourcePosition at;

  friend bool operator==(const Instruction& a, const Instruction& b) {
    return a.op == b.op && a.number == b.number && a.target == b.target && a.variable == b.variable;
  }
};

// How a program is entered. kSample: once per sample of each channel, with
// the channel in cell 0 and the sample in cell 1 (VSTProcessSample).
// kFrame: once per frame, with the left sample in cell 0 and the right one
// in cell 1 (VSTProcessFrame); a fault passes the whole frame through.
enum class EntryKind : uint8_t { kSample, kFrame };

// A place in a program where a run may fault: the instruction, and which of
// its checks (an indexed store checks its value, then its index).
enum class FaultCheck : uint8_t { kValue = 0, kIndex = 1 };
inline constexpr int64_t FaultSite(int64_t instruction, FaultCheck check) {
  return 2 * instruction + static_cast<int64_t>(check);
}

// Every run keeps, in three cells after the program's own, a record of its
// faults: how many runs faulted, the first fault's site plus one (0 while
// none has) and, for an index fault, the index less the array's lowest
// bound. The evaluator and the machine code write it alike.
inline constexpr size_t kFaultRecordCells = 3;

// The most instructions a program holds, each call expanded in place and
// each loop's body once: what both code generators are held to reach.
inline constexpr size_t kMaxInstructions = 4096;
// The most operations one run of a program may execute in the worst case:
// loops count their trips times their bodies, calls their bodies. Enough
// for a 4,096-tap FIR filter or a reverb of 16 combs and 4 all-passes.
inline constexpr int64_t kMaxOperationsPerSample = 262144;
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
