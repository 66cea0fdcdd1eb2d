#include "engine/program.h"

#include <optional>

#include "engine/native_code.h"
#include "engine/script.h"

namespace quirnel {
namespace {

bool isBinary(operation op) {
  const operationInfo* info = operationOf(op);
  return info != nullptr && info->shape == operationShape::binary;
}

fastCode binaryCode(operation op, operandForm form) {
  return static_cast<fastCode>(kFirstCodes[op] + static_cast<int>(form));
}

fastCode storeCode(scalar kind, fastCode forDouble) {
  switch (kind) {
    case scalarSingle: return static_cast<fastCode>(static_cast<int>(forDouble) + 1);
    case scalarInteger: return static_cast<fastCode>(static_cast<int>(forDouble) + 2);
    default: return forDouble;
  }
}

void setArray(fastOp& op, const variable& v) {
  op.cell = static_cast<int32_t>(v.base);
  op.first = static_cast<double>(v.first);
  op.count = static_cast<double>(v.count);
}

// One value that an instruction sequence pushes without side effects: a
// constant (K), a scalar cell (C) or an array element indexed by a cell (I).
struct operand {
  enum kindOf { K, C, I } kind;
  size_t length;  // instructions it spans
  double number = 0;
  int32_t cell = 0;  // K: unused; C: the cell; I: the index cell
  const variable* array = nullptr;
};

class translator {
 public:
  explicit translator(std::span<const instruction> code) : code_(code), isTarget_(code.size() + 1, false) {
    for (const instruction& ins : code_) {
      if (ins.op == opJump || ins.op == opJumpIfFalse) isTarget_[static_cast<size_t>(ins.target)] = true;
    }
  }

  program run() {
    const size_t n = code_.size();
    program p;
    p.ops.reserve(n + 1);
    std::vector<int32_t> newIndex(n + 1, 0);
    for (size_t i = 0; i < n;) {
      auto [op, length] = fuse(i);
      for (size_t k = i; k < i + length; ++k) newIndex[k] = static_cast<int32_t>(p.ops.size());
      p.ops.push_back(op);
      i += length;
    }
    newIndex[n] = static_cast<int32_t>(p.ops.size());
    p.ops.push_back(fastOp{});
    for (fastOp& op : p.ops) {
      if (op.code == fastCode::Jump || op.code == fastCode::JumpIfFalse) {
        op.target = newIndex[static_cast<size_t>(op.target)];
      }
    }
    return p;
  }

 private:
  // True when no jump lands on the instructions after `from` up to `to`, so
  // they can run as one fused operation that starts at `from`.
  bool straight(size_t from, size_t to) const {
    if (to >= code_.size()) return false;
    for (size_t k = from + 1; k <= to; ++k) {
      if (isTarget_[k]) return false;
    }
    return true;
  }

  std::optional<operand> operandAt(size_t i) const {
    if (i >= code_.size()) return std::nullopt;
    const instruction& ins = code_[i];
    if (ins.op == opPush) return operand{operand::K, 1, ins.number};
    if (ins.op != opLoad) return std::nullopt;
    if (straight(i, i + 1) && code_[i + 1].op == opLoadIndexed) {
      return operand{operand::I, 2, 0, static_cast<int32_t>(ins.variable.base), &code_[i + 1].variable};
    }
    return operand{operand::C, 1, 0, static_cast<int32_t>(ins.variable.base)};
  }

  static void setRight(fastOp& op, const operand& r) {
    switch (r.kind) {
      case operand::K: op.number = r.number; break;
      case operand::C: op.cell = r.cell; break;
      case operand::I:
        setArray(op, *r.array);
        op.index = r.cell;
        break;
    }
  }

  std::pair<fastOp, size_t> fuse(size_t i) const {
    fastOp op;
    const std::optional<operand> first = operandAt(i);
    if (first && first->kind != operand::I) {
      // Index cell, stored value (cell or constant), indexed store.
      if (first->kind == operand::C && straight(i, i + 2) && code_[i + 2].op == opStoreIndexed) {
        const std::optional<operand> value = operandAt(i + 1);
        if (value && value->length == 1) {
          const fastCode base = value->kind == operand::C ? fastCode::StoreIndexedDoubleCell
                                                          : fastCode::StoreIndexedDoubleConstant;
          op.code = storeCode(code_[i + 2].variable.kind, base);
          setArray(op, code_[i + 2].variable);
          op.index = first->cell;
          op.left = value->cell;
          op.number = value->number;
          return {op, 3};
        }
      }
      // Two pushed operands and the operation that consumes them.
      if (const std::optional<operand> second = operandAt(i + first->length)) {
        const size_t at = i + first->length + second->length;
        if (straight(i, at) && isBinary(code_[at].op)) {
          static constexpr operandForm kForms[2][3] = {{operandForm::KK, operandForm::KC, operandForm::KI},
                                                       {operandForm::CK, operandForm::CC, operandForm::CI}};
          op.code = binaryCode(code_[at].op, kForms[first->kind][second->kind]);
          op.leftNumber = first->number;
          op.left = first->cell;
          setRight(op, *second);
          return {op, at - i + 1};
        }
      }
    }
    if (first) {
      // One pushed operand consumed at once: the left one is on the stack.
      const size_t at = i + first->length;
      if (straight(i, at) && isBinary(code_[at].op)) {
        static constexpr operandForm kForms[3] = {operandForm::SK, operandForm::SC, operandForm::SI};
        op.code = binaryCode(code_[at].op, kForms[first->kind]);
        setRight(op, *first);
        return {op, at - i + 1};
      }
      if (first->kind == operand::I) {
        op.code = fastCode::LoadIndexedByCell;
        setRight(op, *first);
        return {op, 2};
      }
    }
    return {plain(code_[i]), 1};
  }

  static fastOp plain(const instruction& ins) {
    fastOp op;
    switch (ins.op) {
      case opPush:
        op.code = fastCode::Push;
        op.number = ins.number;
        break;
      case opLoad:
        op.code = fastCode::Load;
        op.cell = static_cast<int32_t>(ins.variable.base);
        break;
      case opLoadIndexed:
        op.code = fastCode::LoadIndexed;
        setArray(op, ins.variable);
        break;
      case opStore:
        op.code = storeCode(ins.variable.kind, fastCode::StoreDouble);
        op.cell = static_cast<int32_t>(ins.variable.base);
        break;
      case opStoreIndexed:
        op.code = storeCode(ins.variable.kind, fastCode::StoreIndexedDouble);
        setArray(op, ins.variable);
        break;
      case opJump:
        op.code = fastCode::Jump;
        op.target = static_cast<int32_t>(ins.target);
        break;
      case opJumpIfFalse:
        op.code = fastCode::JumpIfFalse;
        op.target = static_cast<int32_t>(ins.target);
        break;
      default:
        // A pure operation; for a binary one this is its stack-only form.
        op.code = static_cast<fastCode>(kFirstCodes[ins.op]);
        break;
    }
    return op;
  }

  std::span<const instruction> code_;
  std::vector<bool> isTarget_;
};

}  // namespace

program translate(std::span<const instruction> code, size_t cellCount, size_t firstLocal, size_t localEnd) {
  program p = translator(code).run();
  p.native = nativeCode::translate(code, cellCount, firstLocal, localEnd);
  return p;
}

}  // namespace quirnel
