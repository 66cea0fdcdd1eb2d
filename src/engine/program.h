// The evaluator's execution form of a compiled script.
//
// The compiler's instruction records are wide (every field present) and one
// binary operation takes three of them (push, push, operate). translate()
// turns them once into compact records run by a direct-threaded loop with
// the top of the stack held in a register, and folds a constant or scalar
// variable operand into the binary operation that consumes it. Every
// behaviour, including where a run faults and which stores happen before
// the fault, is the same as executing the instructions one by one.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace quirnel {

struct instruction;

// Operation codes of the execution form. The binary operations come in three
// forms: both operands on the stack, the right operand a constant, or the
// right operand a scalar cell.
#define QUIRNEL_BINARY_OPS(X) \
  X(Add) X(Subtract) X(Multiply) X(Divide) X(IntDivide) X(Modulo) X(And) X(Or) X(Equal) X(NotEqual) \
  X(Less) X(LessEqual) X(Greater) X(GreaterEqual)

enum class fastCode : uint8_t {
  End,
  Push,
  Load,
  LoadIndexed,
  StoreDouble,
  StoreSingle,
  StoreInteger,
  StoreIndexedDouble,
  StoreIndexedSingle,
  StoreIndexedInteger,
  Negate,
  Not,
  Jump,
  JumpIfFalse,
#define QUIRNEL_FAST_BINARY(name) name, name##Constant, name##Cell,
  QUIRNEL_BINARY_OPS(QUIRNEL_FAST_BINARY)
#undef QUIRNEL_FAST_BINARY
  Count
};

struct fastOp {
  fastCode code = fastCode::End;
  int32_t cell = 0;    // variable base, or the operand cell of a ...Cell form
  int32_t target = 0;  // jump destination, an index into the translated ops
  int32_t first = 0;   // lowest array index
  double count = 0;    // array length, as a double for the bounds test
  double number = 0;   // constant of a push or a ...Constant form
};

struct program {
  std::vector<fastOp> ops;  // always ends with fastCode::End
};

program translate(std::span<const instruction> code);

// Runs the program over `cells` (the parameters already placed, the locals
// cleared). Returns false when the run faulted. [audio-thread]
bool runProgram(const program& p, double* cells) noexcept;

}  // namespace quirnel
