// The evaluator's execution form of a compiled script.
//
// The compiler's instruction records are wide (every field present) and one
// binary operation takes three of them (push, push, operate). Translate()
// turns them once into compact records run by a direct-threaded loop with
// the top of the stack held in a register. A binary operation absorbs the
// pushes that feed it: each operand may come from the stack, a constant, a
// scalar cell, or an array element indexed by a scalar cell. Indexed loads
// and stores with a cell index are fused the same way. Every behaviour,
// including where a run faults and which stores happen before the fault, is
// the same as executing the instructions one by one.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/instruction.h"
#include "engine/operations.h"

namespace quirnel {

struct Instruction;
class NativeCode;

// Where the operands of a binary operation come from, left then right:
// S the stack, K a constant, C a scalar cell, I an array element whose index
// is a scalar cell. Forms with a left operand other than S push their result.
#define QUIRNEL_OPERAND_FORMS(X, name) \
  X(name, SS)                          \
  X(name, SK) X(name, SC) X(name, SI) X(name, KK) X(name, KC) X(name, KI) X(name, CK) X(name, CC) X(name, CI)

enum class OperandForm : uint8_t { kSs, kSk, kSc, kSi, kKk, kKc, kKi, kCk, kCc, kCi, kCount };

inline constexpr int kFormCount = static_cast<int>(OperandForm::kCount);

enum class FastCode : uint8_t {
  kEnd,
  kPush,
  kLoad,
  kLoadIndexed,
  kLoadIndexedByCell,  // push cells[element(cells[index])]
  kStoreDouble,
  kStoreSingle,
  kStoreInteger,
  kStoreIndexedDouble,
  kStoreIndexedSingle,
  kStoreIndexedInteger,
  // Index from a cell, value from a cell (...Cell) or a constant (...Constant);
  // the stack is untouched.
  kStoreIndexedDoubleCell,
  kStoreIndexedSingleCell,
  kStoreIndexedIntegerCell,
  kStoreIndexedDoubleConstant,
  kStoreIndexedSingleConstant,
  kStoreIndexedIntegerConstant,
  kJump,
  kJumpIfFalse,
  // Then the pure operations of the table in its order: one code for each
  // unary and ternary one, one per operand form for each binary one.
  kFirstPure,
};

// The number of codes a pure operation of `shape` takes.
constexpr int CodesOf(OperationShape shape) {
  switch (shape) {
    case OperationShape::kUnary:
    case OperationShape::kTernary: return 1;
    case OperationShape::kBinary: return kFormCount;
    default: return 0;
  }
}

// The first code of each operation (its SS form for a binary one); -1 for a
// special operation.
inline constexpr auto kFirstCodes = [] {
  std::array<int, kOperationCount> first{};
  int next = static_cast<int>(FastCode::kFirstPure);
  for (size_t op = 0; op < kOperationCount; ++op) {
    const int codes = CodesOf(kOperations[op].shape);
    first[op] = codes > 0 ? next : -1;
    next += codes;
  }
  return first;
}();

inline constexpr int kFastCodeCount = [] {
  int count = static_cast<int>(FastCode::kFirstPure);
  for (const OperationInfo& o : kOperations) count += CodesOf(o.shape);
  return count;
}();
static_assert(kFastCodeCount <= 256, "fast codes are one byte");

struct FastOp {
  FastCode code = FastCode::kEnd;
  int32_t cell = 0;    // variable or array base, or the right operand's cell
  int32_t index = 0;   // the cell holding an array index
  int32_t left = 0;    // the left operand's cell, or a stored value's cell
  int32_t target = 0;  // jump destination, an index into the translated ops
  int32_t site = 0;    // the instruction that may fault here, for fault sites
  double first = 0;    // lowest array index, as a double for the bounds test
  double count = 0;    // array length, likewise
  double number = 0;   // constant of a push, a right operand or a stored value
  double left_number = 0;
};

static_assert(sizeof(FastOp) == 56, "the site fits in the padding before the numbers");

struct Program {
  std::vector<FastOp> ops;  // always ends with FastCode::End
  // The same program as machine code where the machine allows it; run
  // instead of `ops` when present. Shared by copies of a script: it is
  // never written after translation.
  std::shared_ptr<const NativeCode> native;
};

// The locals, cleared before every sample, are the cells from `first_local`
// up to `local_end`; cells beyond hold host values.
Program Translate(std::span<const Instruction> code, size_t cell_count, size_t first_local, size_t local_end,
                  EntryKind entry = EntryKind::kSample);

}  // namespace quirnel
