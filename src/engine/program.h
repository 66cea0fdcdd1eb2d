// The evaluator's execution form of a compiled script.
//
// The compiler's instruction records are wide (every field present) and one
// binary operation takes three of them (push, push, operate). translate()
// turns them once into compact records run by a direct-threaded loop with
// the top of the stack held in a register. A binary operation absorbs the
// pushes that feed it: each operand may come from the stack, a constant, a
// scalar cell, or an array element indexed by a scalar cell. Indexed loads
// and stores with a cell index are fused the same way. Every behaviour,
// including where a run faults and which stores happen before the fault, is
// the same as executing the instructions one by one.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace quirnel {

struct instruction;
class nativeCode;

#define QUIRNEL_BINARY_OPS(X)                                                                        \
  X(Add)                                                                                             \
  X(Subtract)                                                                                        \
  X(Multiply)                                                                                        \
  X(Divide) X(IntDivide) X(Modulo) X(And) X(Or) X(Equal) X(NotEqual) X(Less) X(LessEqual) X(Greater) \
      X(GreaterEqual)

// Where the operands of a binary operation come from, left then right:
// S the stack, K a constant, C a scalar cell, I an array element whose index
// is a scalar cell. Forms with a left operand other than S push their result.
#define QUIRNEL_OPERAND_FORMS(X, name) \
  X(name, SS)                          \
  X(name, SK) X(name, SC) X(name, SI) X(name, KK) X(name, KC) X(name, KI) X(name, CK) X(name, CC) X(name, CI)

enum class operandForm : uint8_t { SS, SK, SC, SI, KK, KC, KI, CK, CC, CI, Count };

enum class fastCode : uint8_t {
  End,
  Push,
  Load,
  LoadIndexed,
  LoadIndexedByCell,  // push cells[element(cells[index])]
  StoreDouble,
  StoreSingle,
  StoreInteger,
  StoreIndexedDouble,
  StoreIndexedSingle,
  StoreIndexedInteger,
  // Index from a cell, value from a cell (...Cell) or a constant (...Constant);
  // the stack is untouched.
  StoreIndexedDoubleCell,
  StoreIndexedSingleCell,
  StoreIndexedIntegerCell,
  StoreIndexedDoubleConstant,
  StoreIndexedSingleConstant,
  StoreIndexedIntegerConstant,
  Negate,
  Not,
  Jump,
  JumpIfFalse,
  FirstBinary,
};

struct fastOp {
  fastCode code = fastCode::End;
  int32_t cell = 0;    // variable or array base, or the right operand's cell
  int32_t index = 0;   // the cell holding an array index
  int32_t left = 0;    // the left operand's cell, or a stored value's cell
  int32_t target = 0;  // jump destination, an index into the translated ops
  double first = 0;    // lowest array index, as a double for the bounds test
  double count = 0;    // array length, likewise
  double number = 0;   // constant of a push, a right operand or a stored value
  double leftNumber = 0;
};

struct program {
  std::vector<fastOp> ops;  // always ends with fastCode::End
  // The same program as machine code where the machine allows it; run
  // instead of `ops` when present. Shared by copies of a script: it is
  // never written after translation.
  std::shared_ptr<const nativeCode> native;
};

program translate(std::span<const instruction> code, size_t cellCount, size_t firstLocal);

}  // namespace quirnel
