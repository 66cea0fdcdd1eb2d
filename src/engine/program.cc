#include "engine/program.h"

#include <cmath>
#include <stdexcept>

#include "engine/script.h"

namespace quirnel {
namespace {

fastCode binaryCode(operation op) {
  switch (op) {
#define QUIRNEL_CASE(name) \
  case op##name:           \
    return fastCode::name;
    QUIRNEL_BINARY_OPS(QUIRNEL_CASE)
#undef QUIRNEL_CASE
    default:
      return fastCode::End;
  }
}

bool isBinary(operation op) { return binaryCode(op) != fastCode::End; }

fastCode withConstant(fastCode c) { return static_cast<fastCode>(static_cast<int>(c) + 1); }
fastCode withCell(fastCode c) { return static_cast<fastCode>(static_cast<int>(c) + 2); }

fastCode storeCode(scalar kind, bool indexed) {
  switch (kind) {
    case scalarSingle: return indexed ? fastCode::StoreIndexedSingle : fastCode::StoreSingle;
    case scalarInteger: return indexed ? fastCode::StoreIndexedInteger : fastCode::StoreInteger;
    default: return indexed ? fastCode::StoreIndexedDouble : fastCode::StoreDouble;
  }
}

fastOp withVariable(fastCode code, const variable& v) {
  fastOp op;
  op.code = code;
  op.cell = static_cast<int32_t>(v.base);
  op.first = static_cast<int32_t>(v.first);
  op.count = static_cast<double>(v.count);
  return op;
}

}  // namespace

program translate(std::span<const instruction> code) {
  const size_t n = code.size();
  std::vector<bool> isTarget(n + 1, false);
  for (const instruction& ins : code) {
    if (ins.op == opJump || ins.op == opJumpIfFalse) isTarget[static_cast<size_t>(ins.target)] = true;
  }

  program p;
  p.ops.reserve(n + 1);
  std::vector<int32_t> newIndex(n + 1, 0);
  for (size_t i = 0; i < n; ++i) {
    const instruction& ins = code[i];
    newIndex[i] = static_cast<int32_t>(p.ops.size());
    // A push or scalar load whose value a binary operation consumes at once
    // becomes that operation's right operand (unless a jump lands between).
    if ((ins.op == opPush || ins.op == opLoad) && i + 1 < n && isBinary(code[i + 1].op) && !isTarget[i + 1]) {
      fastCode base = binaryCode(code[i + 1].op);
      fastOp op = withVariable(ins.op == opPush ? withConstant(base) : withCell(base), ins.variable);
      op.number = ins.number;
      p.ops.push_back(op);
      newIndex[++i] = static_cast<int32_t>(p.ops.size()) - 1;
      continue;
    }
    fastOp op;
    switch (ins.op) {
      case opPush: op.code = fastCode::Push, op.number = ins.number; break;
      case opLoad: op = withVariable(fastCode::Load, ins.variable); break;
      case opLoadIndexed: op = withVariable(fastCode::LoadIndexed, ins.variable); break;
      case opStore: op = withVariable(storeCode(ins.variable.kind, false), ins.variable); break;
      case opStoreIndexed: op = withVariable(storeCode(ins.variable.kind, true), ins.variable); break;
      case opNegate: op.code = fastCode::Negate; break;
      case opNot: op.code = fastCode::Not; break;
      case opJump: op.code = fastCode::Jump, op.target = static_cast<int32_t>(ins.target); break;
      case opJumpIfFalse: op.code = fastCode::JumpIfFalse, op.target = static_cast<int32_t>(ins.target); break;
      default: op.code = binaryCode(ins.op); break;
    }
    p.ops.push_back(op);
  }
  newIndex[n] = static_cast<int32_t>(p.ops.size());
  p.ops.push_back(fastOp{});
  for (fastOp& op : p.ops) {
    if (op.code == fastCode::Jump || op.code == fastCode::JumpIfFalse) op.target = newIndex[static_cast<size_t>(op.target)];
  }
  return p;
}

namespace {

// The conversions a store makes; false when the value may not be stored.
inline bool toDouble(double& v) { return std::isfinite(v); }
inline bool toSingle(double& v) {
  // Magnitudes from FLT_MAX plus half an ulp upward round to infinity; testing
  // first keeps the narrowing conversion inside float's range.
  if (!(std::fabs(v) < 3.4028235677973366e38)) return false;
  v = static_cast<double>(static_cast<float>(v));
  return true;
}
inline bool toInteger(double& v) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  v = std::trunc(v);
  return true;
}

// The element number of an array access; false for an invalid index.
inline bool element(const fastOp& op, double index, int32_t& cell) {
  double d = index - static_cast<double>(op.first);
  if (!(d >= 0.0 && d < op.count)) return false;
  auto k = static_cast<int32_t>(d);
  if (static_cast<double>(k) != d) return false;
  cell = op.cell + k;
  return true;
}

}  // namespace

#define QUIRNEL_EVAL_Add(a, b) ((a) + (b))
#define QUIRNEL_EVAL_Subtract(a, b) ((a) - (b))
#define QUIRNEL_EVAL_Multiply(a, b) ((a) * (b))
#define QUIRNEL_EVAL_Divide(a, b) ((a) / (b))
#define QUIRNEL_EVAL_IntDivide(a, b) std::trunc(std::trunc(a) / std::trunc(b))
#define QUIRNEL_EVAL_Modulo(a, b) std::fmod(std::trunc(a), std::trunc(b))
#define QUIRNEL_EVAL_And(a, b) ((a) == 0.0 ? 0.0 : ((b) != 0.0 ? 1.0 : 0.0))
#define QUIRNEL_EVAL_Or(a, b) ((a) != 0.0 || (b) != 0.0 ? 1.0 : 0.0)
#define QUIRNEL_EVAL_Equal(a, b) ((a) == (b) ? 1.0 : 0.0)
#define QUIRNEL_EVAL_NotEqual(a, b) ((a) != (b) ? 1.0 : 0.0)
#define QUIRNEL_EVAL_Less(a, b) ((a) < (b) ? 1.0 : 0.0)
#define QUIRNEL_EVAL_LessEqual(a, b) ((a) <= (b) ? 1.0 : 0.0)
#define QUIRNEL_EVAL_Greater(a, b) ((a) > (b) ? 1.0 : 0.0)
#define QUIRNEL_EVAL_GreaterEqual(a, b) ((a) >= (b) ? 1.0 : 0.0)

double evaluate(operation op, double a, double b) {
  switch (op) {
#define QUIRNEL_CASE(name) \
  case op##name:           \
    return QUIRNEL_EVAL_##name(a, b);
    QUIRNEL_BINARY_OPS(QUIRNEL_CASE)
#undef QUIRNEL_CASE
    default:
      throw std::invalid_argument("invalid Quirnel operation");
  }
}

// The dispatch loop uses computed goto (a GCC and Clang extension): one
// indirect jump per operation, each predicted on its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

bool runProgram(const program& p, double* cells) noexcept {
  static const void* const kLabels[] = {
      &&End,
      &&Push,
      &&Load,
      &&LoadIndexed,
      &&StoreDouble,
      &&StoreSingle,
      &&StoreInteger,
      &&StoreIndexedDouble,
      &&StoreIndexedSingle,
      &&StoreIndexedInteger,
      &&Negate,
      &&Not,
      &&Jump,
      &&JumpIfFalse,
#define QUIRNEL_LABELS(name) &&name, &&name##Constant, &&name##Cell,
      QUIRNEL_BINARY_OPS(QUIRNEL_LABELS)
#undef QUIRNEL_LABELS
  };
  static_assert(sizeof kLabels / sizeof kLabels[0] == static_cast<size_t>(fastCode::Count));

  // Values below the top live in `stack`; `sp` points at the one just under
  // `top`. The first push parks the initial (meaningless) top in slot 1.
  double stack[kStackSize + 2];
  double* sp = stack;
  double top = 0.0;
  const fastOp* const ops = p.ops.data();
  const fastOp* ip = ops;
  int32_t cell = 0;

#define DISPATCH() goto* kLabels[static_cast<uint8_t>(ip->code)]
#define NEXT()  \
  do {          \
    ++ip;       \
    DISPATCH(); \
  } while (0)

  DISPATCH();

End:
  return true;
Push:
  *++sp = top;
  top = ip->number;
  NEXT();
Load:
  *++sp = top;
  top = cells[ip->cell];
  NEXT();
LoadIndexed:
  if (!element(*ip, top, cell)) return false;
  top = cells[cell];
  NEXT();
StoreDouble:
  if (!toDouble(top)) return false;
  cells[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreSingle:
  if (!toSingle(top)) return false;
  cells[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreInteger:
  if (!toInteger(top)) return false;
  cells[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreIndexedDouble:
  if (!toDouble(top) || !element(*ip, *sp, cell)) return false;
  goto StoreIndexedWrite;
StoreIndexedSingle:
  if (!toSingle(top) || !element(*ip, *sp, cell)) return false;
  goto StoreIndexedWrite;
StoreIndexedInteger:
  if (!toInteger(top) || !element(*ip, *sp, cell)) return false;
StoreIndexedWrite:
  cells[cell] = top;
  top = sp[-1];
  sp -= 2;
  NEXT();
Negate:
  top = -top;
  NEXT();
Not:
  top = top == 0.0 ? 1.0 : 0.0;
  NEXT();
Jump:
  ip = ops + ip->target;
  DISPATCH();
JumpIfFalse: {
  double v = top;
  top = *sp--;
  if (v == 0.0) {
    ip = ops + ip->target;
    DISPATCH();
  }
  NEXT();
}

#define QUIRNEL_HANDLERS(name)                 \
  name : {                                     \
    double a = *sp--;                          \
    top = QUIRNEL_EVAL_##name(a, top);         \
    NEXT();                                    \
  }                                            \
  name##Constant : top = QUIRNEL_EVAL_##name(top, ip->number); \
  NEXT();                                      \
  name##Cell : top = QUIRNEL_EVAL_##name(top, cells[ip->cell]); \
  NEXT();
  QUIRNEL_BINARY_OPS(QUIRNEL_HANDLERS)
#undef QUIRNEL_HANDLERS
#undef NEXT
#undef DISPATCH
}

#pragma GCC diagnostic pop

}  // namespace quirnel
