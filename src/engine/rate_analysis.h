// The rates at which a program's values change. Most of what an effect
// computes from its knobs (a filter's coefficients from its cutoff, a gain
// from decibels) depends only on constants, parameters and the host values
// that hold for a whole piece of a block (sample rate, tempo, playing, time
// signature). Such a value is the same on every sample until one of its
// inputs moves, so it is computed once then, into a cell of its own, and
// the per-sample program reads that cell instead of computing it again.
// Values of constants alone are computed here, at compile time.
//
// Only pure operations move: they never fault, so the program faults where
// and when it did (the stores and indexed accesses that may fault all stay
// in the per-sample program), and a value computed ahead is the same bits
// as the one it replaces because it is computed by the same functions in
// the same floating-point environment.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/instruction.h"

namespace quirnel {

// An argument of a knob step: a cell, or a constant when `cell` is -1.
struct KnobOperand {
  int64_t cell = -1;
  double number = 0.0;

  friend bool operator==(const KnobOperand&, const KnobOperand&) = default;
};

// What a knob step computes from its arguments: a pure operation of up to
// three; the first as a store into a variable of `kind` leaves it when the
// store succeeds; or whether that store succeeds (1 or 0).
enum class KnobAction : uint8_t { kCompute, kConvert, kCheck };

// One value computed ahead into `cell`.
struct KnobStep {
  KnobAction action = KnobAction::kCompute;
  Operation op = kOpPush;  // kCompute's
  Scalar kind = kScalarDouble;
  KnobOperand arguments[3];
  int64_t cell = 0;

  friend bool operator==(const KnobStep&, const KnobStep&) = default;
};

// The steps in the order they are computed (each reads only cells the
// script's knobs and host values hold, or earlier steps' cells), and the
// cells of the knobs and host values they read.
struct KnobProgram {
  std::vector<KnobStep> steps;
  std::vector<int64_t> inputs;
  // Locals that the program leaves unwritten while none of their
  // assignments can fault (each use reads what it computed ahead instead),
  // as the script writes them, in order. They move past the other locals,
  // which keep their order, and the locals cleared before each sample end
  // before them, at `local_end` (-1: no local moved; the locals ran from
  // `first_local` to `written_local_end`).
  std::vector<int64_t> unwritten;
  int64_t local_end = -1;
  int64_t first_local = 0;
  int64_t written_local_end = 0;

  // The cell in the compiled program of a cell of the script as written.
  int64_t CellOf(int64_t written) const;
  // Whether a cell of the compiled program is a local left unwritten.
  bool Unwritten(int64_t cell) const {
    return local_end >= 0 && cell >= local_end && cell < written_local_end;
  }

  // Computes every step into the cells. [audio-thread] No allocation, no
  // lock; cannot fault.
  void Run(double* cells) const noexcept;

  friend bool operator==(const KnobProgram&, const KnobProgram&) = default;
};

// Rewrites `code` so that its values of constants alone become constants
// and its other values of `inputs` (cells that change only between runs)
// are read from cells numbered from `cell_count` on, which it raises by as
// many; returns the steps that compute those cells. A variable counts as
// such a value where it was last assigned one on the straight path just
// before, or where every path to its use has passed its only assignment
// (from such a value) first; an assignment under a condition or in a loop
// keeps it a value of the sample. Must run in round-to-nearest with
// subnormals kept, the environment of every run of a script.
//
// Assignments of such values to the locals from `first_local` up to
// `local_end` that nothing else reads are left out of the program while
// none of them would fault: it starts by testing a cell computed ahead and
// runs either the program without them or the whole one.
KnobProgram SeparateRates(std::vector<Instruction>& code, std::span<const int64_t> inputs,
                          int64_t first_local, int64_t local_end, int64_t& cell_count);

}  // namespace quirnel
