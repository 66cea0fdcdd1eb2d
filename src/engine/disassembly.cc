/*
 * Builds the text in one pass: Disassemble looks up each operation's name, and Operands supplies
 * the part that depends on the operation, with KindName wording the scalar kind of cells.
 */
#include "engine/disassembly.h"

#include "base/format.h"

namespace quirnel {
namespace {

const char* KindName(Scalar kind) {
  switch (kind) {
    case kScalarSingle: return "single";
    case kScalarInteger: return "integer";
    default: return "double";
  }
}

std::string Operands(const Instruction& ins) {
  const Variable& v = ins.variable;
  switch (ins.op) {
    case kOpPush: return base::Sprintf(" %v", ins.number);
    case kOpLoad:
    case kOpStore: return base::Sprintf(" cell %d %s", v.base, KindName(v.kind));
    case kOpLoadIndexed:
    case kOpStoreIndexed:
      // Both bounds are inclusive: base 8, first 1 and count 4 give "cells 8[1..4]".
      return base::Sprintf(" cells %d[%d..%d] %s", v.base, v.first, v.first + v.count - 1, KindName(v.kind));
    case kOpJump:
    case kOpJumpIfFalse: return base::Sprintf(" to %d", ins.target);
    default: return {};
  }
}

}  // namespace

std::string Disassemble(std::span<const Instruction> code) {
  std::string listing;
  for (size_t i = 0; i < code.size(); ++i) {
    const Instruction& ins = code[i];
    const OperationInfo* info = OperationOf(ins.op);
    // Without a table entry there is no name to read, so the raw number stands in and the index
    // still gets its line.
    if (info == nullptr) {
      listing += base::Sprintf("%4d  operation %d\n", i, static_cast<int>(ins.op));
      continue;
    }
    listing += base::Sprintf("%4d  %s%s\n", i, info->text, Operands(ins));
  }
  return listing;
}

}  // namespace quirnel
