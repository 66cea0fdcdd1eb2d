#include "engine/disassembly.h"

#include "base/format.h"

namespace quirnel {
namespace {

const char* kindName(scalar kind) {
  switch (kind) {
    case scalarSingle: return "single";
    case scalarInteger: return "integer";
    default: return "double";
  }
}

std::string operands(const instruction& ins) {
  const variable& v = ins.variable;
  switch (ins.op) {
    case opPush: return base::Sprintf(" %v", ins.number);
    case opLoad:
    case opStore: return base::Sprintf(" cell %d %s", v.base, kindName(v.kind));
    case opLoadIndexed:
    case opStoreIndexed:
      return base::Sprintf(" cells %d[%d..%d] %s", v.base, v.first, v.first + v.count - 1, kindName(v.kind));
    case opJump:
    case opJumpIfFalse: return base::Sprintf(" to %d", ins.target);
    default: return {};
  }
}

}  // namespace

std::string disassemble(std::span<const instruction> code) {
  std::string listing;
  for (size_t i = 0; i < code.size(); ++i) {
    const instruction& ins = code[i];
    const operationInfo* info = operationOf(ins.op);
    if (info == nullptr) {
      listing += base::Sprintf("%4d  operation %d\n", i, static_cast<int>(ins.op));
      continue;
    }
    listing += base::Sprintf("%4d  %s%s\n", i, info->text, operands(ins));
  }
  return listing;
}

}  // namespace quirnel
