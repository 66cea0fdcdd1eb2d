/*
 * Turns a script's instruction list into the shorter list of fused records that the interpreter
 * runs, and requests machine code from the same instructions. A first pass marks every jump
 * destination. A second walks the list from the front, takes the first pattern that fits at each
 * position and steps past the instructions it absorbed. Jumps carry instruction indices until the
 * whole list is out; a last pass turns them into record indices. The marks must be complete before
 * fusing starts, because a jump into the middle of a fused record would have nowhere to land.
 */
#include "engine/program.h"

#include <optional>

#include "engine/instruction.h"
#include "engine/native_code.h"

namespace quirnel {
namespace {

bool IsBinary(Operation op) {
  const OperationInfo* info = OperationOf(op);
  return info != nullptr && info->shape == OperationShape::kBinary;
}

// Needs a binary `op`: its forms take consecutive codes in the order of OperandForm, while a
// special operation's first code is -1. The pure codes start at 19 with the ten of Add, so
// Subtract starts at 29, and a cell minus a constant (kCk, 7) is 36.
FastCode BinaryCode(Operation op, OperandForm form) {
  return static_cast<FastCode>(kFirstCodes[op] + static_cast<int>(form));
}

// Relies on FastCode listing each family of stores as Double, Single, Integer without a gap;
// reordering those enumerators would silently select another store.
FastCode StoreCode(Scalar kind, FastCode for_double) {
  switch (kind) {
    case kScalarSingle: return static_cast<FastCode>(static_cast<int>(for_double) + 1);
    case kScalarInteger: return static_cast<FastCode>(static_cast<int>(for_double) + 2);
    default: return for_double;
  }
}

void SetArray(FastOp& op, const Variable& v) {
  op.cell = static_cast<int32_t>(v.base);
  op.first = static_cast<double>(v.first);
  op.count = static_cast<double>(v.count);
}

// One value that an instruction sequence pushes without side effects: a
// constant (K), a scalar cell (C) or an array element indexed by a cell (I).
struct Operand {
  // These values index the tables of forms in Fuse(), so their order must match the entries there.
  enum KindOf { kK, kC, kI } kind;
  size_t length;  // instructions it spans
  double number = 0;
  int32_t cell = 0;  // K: unused; C: the cell; I: the index cell
  const Variable* array = nullptr;
};

class Translator {
 public:
  explicit Translator(std::span<const Instruction> code) : code_(code), is_target_(code.size() + 1, false) {
    for (const Instruction& ins : code_) {
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target_[static_cast<size_t>(ins.target)] = true;
    }
  }

  Program Run() {
    const size_t n = code_.size();
    Program p;
    p.ops.reserve(n + 1);
    // Maps each instruction to the record that holds it. The extra entry is for a jump to the end
    // of the code, which lands on the closing kEnd record.
    std::vector<int32_t> new_index(n + 1, 0);
    for (size_t i = 0; i < n;) {
      auto [op, length] = Fuse(i);
      for (size_t k = i; k < i + length; ++k) {
        new_index[k] = static_cast<int32_t>(p.ops.size());
        // A fused operation holds at most one instruction that may fault.
        const Operation o = code_[k].op;
        if (o == kOpLoadIndexed || o == kOpStore || o == kOpStoreIndexed) op.site = static_cast<int32_t>(k);
      }
      p.ops.push_back(op);
      i += length;
    }
    new_index[n] = static_cast<int32_t>(p.ops.size());
    p.ops.push_back(FastOp{});
    // Only now are all positions known: the destination of a forward jump had no record yet when
    // the jump was emitted.
    for (FastOp& op : p.ops) {
      if (op.code == FastCode::kJump || op.code == FastCode::kJumpIfFalse) {
        op.target = new_index[static_cast<size_t>(op.target)];
      }
    }
    return p;
  }

 private:
  // True when no jump lands on the instructions after `from` up to `to`, so
  // they can run as one fused operation that starts at `from`.
  bool Straight(size_t from, size_t to) const {
    // Fuse() reads code_[to] once this holds, so a pattern that would run past the last
    // instruction has to fail here.
    if (to >= code_.size()) return false;
    // A jump to `from` itself does no harm, since the fused record begins there.
    for (size_t k = from + 1; k <= to; ++k) {
      if (is_target_[k]) return false;
    }
    return true;
  }

  std::optional<Operand> OperandAt(size_t i) const {
    if (i >= code_.size()) return std::nullopt;
    const Instruction& ins = code_[i];
    if (ins.op == kOpPush) return Operand{Operand::kK, 1, ins.number};
    if (ins.op != kOpLoad) return std::nullopt;
    // If a jump lands on the indexed load, the two instructions stay apart and this one counts as
    // a plain cell.
    if (Straight(i, i + 1) && code_[i + 1].op == kOpLoadIndexed) {
      return Operand{Operand::kI, 2, 0, static_cast<int32_t>(ins.variable.base), &code_[i + 1].variable};
    }
    return Operand{Operand::kC, 1, 0, static_cast<int32_t>(ins.variable.base)};
  }

  static void SetRight(FastOp& op, const Operand& r) {
    switch (r.kind) {
      case Operand::kK: op.number = r.number; break;
      case Operand::kC: op.cell = r.cell; break;
      // The array's base occupies `cell`, so the index cell goes into `index`.
      case Operand::kI:
        SetArray(op, *r.array);
        op.index = r.cell;
        break;
    }
  }

  // Returns the record for the instructions from `i` on and how many it covers, at least 1 so that
  // Run() advances. For x + y * z over cells, nothing fits at x, which becomes a plain load; y * z
  // fuses into one kCc record, and the add keeps its stack-only form.
  std::pair<FastOp, size_t> Fuse(size_t i) const {
    FastOp op;
    const std::optional<Operand> first = OperandAt(i);
    // No form has an array element on the left: a[i] + x becomes an indexed load, then an add in
    // form kSc.
    if (first && first->kind != Operand::kI) {
      // Index cell, stored value (cell or constant), indexed store.
      if (first->kind == Operand::kC && Straight(i, i + 2) && code_[i + 2].op == kOpStoreIndexed) {
        const std::optional<Operand> value = OperandAt(i + 1);
        if (value && value->length == 1) {
          const FastCode base = value->kind == Operand::kC ? FastCode::kStoreIndexedDoubleCell
                                                           : FastCode::kStoreIndexedDoubleConstant;
          op.code = StoreCode(code_[i + 2].variable.kind, base);
          SetArray(op, code_[i + 2].variable);
          op.index = first->cell;
          op.left = value->cell;
          op.number = value->number;
          return {op, 3};
        }
      }
      // Two pushed operands and the operation that consumes them.
      if (const std::optional<Operand> second = OperandAt(i + first->length)) {
        // For x + a[i] the operands span 1 and 2 instructions, so the add is at i + 3 and the
        // record covers 4.
        const size_t at = i + first->length + second->length;
        if (Straight(i, at) && IsBinary(code_[at].op)) {
          static constexpr OperandForm kForms[2][3] = {
              {OperandForm::kKk, OperandForm::kKc, OperandForm::kKi},
              {OperandForm::kCk, OperandForm::kCc, OperandForm::kCi}};
          op.code = BinaryCode(code_[at].op, kForms[first->kind][second->kind]);
          op.left_number = first->number;
          op.left = first->cell;
          SetRight(op, *second);
          return {op, at - i + 1};
        }
      }
    }
    if (first) {
      // One pushed operand consumed at once: the left one is on the stack.
      const size_t at = i + first->length;
      if (Straight(i, at) && IsBinary(code_[at].op)) {
        static constexpr OperandForm kForms[3] = {OperandForm::kSk, OperandForm::kSc, OperandForm::kSi};
        op.code = BinaryCode(code_[at].op, kForms[first->kind]);
        SetRight(op, *first);
        return {op, at - i + 1};
      }
      // Tested after the binary operation above, which would otherwise never absorb the element.
      if (first->kind == Operand::kI) {
        op.code = FastCode::kLoadIndexedByCell;
        SetRight(op, *first);
        return {op, 2};
      }
    }
    return {Plain(code_[i]), 1};
  }

  static FastOp Plain(const Instruction& ins) {
    FastOp op;
    switch (ins.op) {
      case kOpPush:
        op.code = FastCode::kPush;
        op.number = ins.number;
        break;
      case kOpLoad:
        op.code = FastCode::kLoad;
        op.cell = static_cast<int32_t>(ins.variable.base);
        break;
      case kOpLoadIndexed:
        op.code = FastCode::kLoadIndexed;
        SetArray(op, ins.variable);
        break;
      case kOpStore:
        op.code = StoreCode(ins.variable.kind, FastCode::kStoreDouble);
        op.cell = static_cast<int32_t>(ins.variable.base);
        break;
      case kOpStoreIndexed:
        op.code = StoreCode(ins.variable.kind, FastCode::kStoreIndexedDouble);
        SetArray(op, ins.variable);
        break;
      case kOpJump:
        op.code = FastCode::kJump;
        // Still an instruction index; Run() remaps it at the end.
        op.target = static_cast<int32_t>(ins.target);
        break;
      case kOpJumpIfFalse:
        op.code = FastCode::kJumpIfFalse;
        op.target = static_cast<int32_t>(ins.target);
        break;
      default:
        // A pure operation; for a binary one this is its stack-only form.
        op.code = static_cast<FastCode>(kFirstCodes[ins.op]);
        break;
    }
    return op;
  }

  std::span<const Instruction> code_;
  std::vector<bool> is_target_;
};

}  // namespace

Program Translate(std::span<const Instruction> code, size_t cell_count, size_t first_local, size_t local_end,
                  EntryKind entry) {
  Program p = Translator(code).Run();
  // Made from the instructions, not the fused records, and may be null; the records exist either
  // way for the interpreter.
  p.native = NativeCode::Translate(code, cell_count, first_local, local_end, entry);
  return p;
}

}  // namespace quirnel
