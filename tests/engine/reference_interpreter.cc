/*
 * Runs a compiled instruction list once over the caller's cells and reports the output, a fault or
 * a broken program. ReferenceSample steps through the code with a stack of doubles; each
 * instruction that takes or adds stack values checks the depth before it touches them. Arithmetic
 * itself never faults: infinities and NaN travel on the stack until Convert refuses to store them
 * or ElementCell refuses them as an index. A fault gives the input back, while the stores made
 * before it stay in the cells.
 */
#include "engine/reference_interpreter.h"

#include <bit>
#include <cmath>

#include "engine/standard_functions.h"

namespace quirnel::testing {
namespace {

constexpr int kReferenceStack = 64;

bool ElementCell(const Variable& v, double index, int64_t& cell) {
  double d = index - static_cast<double>(v.first);
  // NaN compares false with both bounds, so the range check alone would let it through.
  if (std::isnan(d) || std::isinf(d)) return false;
  if (d < 0.0 || d >= static_cast<double>(v.count)) return false;
  if (std::trunc(d) != d) return false;
  cell = v.base + static_cast<int64_t>(d);
  return true;
}

// Turns a value into what a variable of this kind can hold, or returns false for a fault. An
// Integer is checked before it is cut: -2.5 becomes -2, but 2147483647.5 is refused although its
// whole part would fit.
bool Convert(Scalar kind, double& v) {
  switch (kind) {
    case kScalarDouble: return std::isfinite(v);
    case kScalarSingle: {
      float f = static_cast<float>(v);
      if (!std::isfinite(f)) return false;
      v = static_cast<double>(f);
      return true;
    }
    case kScalarInteger:
      if (std::isnan(v) || v < -2147483648.0 || v > 2147483647.0) return false;
      v = std::trunc(v);
      return true;
  }
  return false;
}

// The one-argument functions, written apart from the engine's: the
// elementary ones can only come from the same library.
double StandardFunction(Operation op, double x) {
  switch (op) {
    case kOpAbs: return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63));
    case kOpSqr: return x * x;
    case kOpSqrt: return std::sqrt(x);
    case kOpExp: return math::Exp(x);
    case kOpLn: return math::Ln(x);
    case kOpLog10: return math::Log10(x);
    case kOpLog2: return math::Log2(x);
    case kOpSin: return math::Sin(x);
    case kOpCos: return math::Cos(x);
    case kOpTan: return math::Tan(x);
    case kOpArcSin: return math::ArcSin(x);
    case kOpArcCos: return math::ArcCos(x);
    case kOpArcTan: return math::ArcTan(x);
    case kOpSinh: return math::Sinh(x);
    case kOpCosh: return math::Cosh(x);
    case kOpTanh: return math::Tanh(x);
    case kOpFloor: return std::floor(x);
    case kOpCeil: return std::ceil(x);
    case kOpRound: return std::nearbyint(x);  // the default mode rounds halves to even
    case kOpTrunc:
    case kOpInt: return std::trunc(x);
    case kOpFrac: {  // the sign of x, also where nothing is cut off
      const double fraction = x - std::trunc(x);
      // For -2.0 the difference is +0.0, which copysign turns into -0.0; -2.5 gives -0.5 directly.
      return fraction == 0.0 ? std::copysign(0.0, x) : fraction;
    }
    case kOpSign: return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0;
    default: return std::nan("");
  }
}

}  // namespace

ReferenceRun ReferenceSample(const std::vector<Instruction>& code, std::vector<double>& cells,
                             int64_t first_local, int64_t channel, double input, int64_t local_end) {
  cells[0] = static_cast<double>(channel);
  cells[1] = input;
  const size_t end = local_end < 0 ? cells.size() : static_cast<size_t>(local_end);
  // Locals start each run at zero; cells from 2 up to first_local keep what earlier runs stored.
  for (size_t i = static_cast<size_t>(first_local); i < end; ++i) cells[i] = 0.0;

  double stack[kReferenceStack];
  int depth = 0;
  ReferenceRun fault{input, true, false};
  // A broken run counts as faulted too, and both give the input back.
  ReferenceRun broken{input, true, true};
  size_t pc = 0;
  int64_t executed = 0;
  while (pc < code.size()) {
    // A loop jumps back, but no program runs longer than the compiler's
    // worst-case bound.
    if (++executed > kMaxOperationsPerSample) return broken;
    const Instruction& ins = code[pc];
    size_t next_pc = pc + 1;
    switch (ins.op) {
      case kOpPush:
        if (depth == kReferenceStack) return broken;
        stack[depth++] = ins.number;
        break;
      case kOpLoad:
        if (depth == kReferenceStack) return broken;
        stack[depth++] = cells[static_cast<size_t>(ins.variable.base)];
        break;
      case kOpLoadIndexed: {
        if (depth < 1) return broken;
        int64_t cell = 0;
        if (!ElementCell(ins.variable, stack[depth - 1], cell)) return fault;
        stack[depth - 1] = cells[static_cast<size_t>(cell)];
        break;
      }
      case kOpStore: {
        if (depth < 1) return broken;
        double v = stack[depth - 1];
        // Converted before the cell is written, so a faulting store leaves the old value.
        if (!Convert(ins.variable.kind, v)) return fault;
        cells[static_cast<size_t>(ins.variable.base)] = v;
        --depth;
        break;
      }
      case kOpStoreIndexed: {
        if (depth < 2) return broken;
        double v = stack[depth - 1];
        if (!Convert(ins.variable.kind, v)) return fault;
        int64_t cell = 0;
        if (!ElementCell(ins.variable, stack[depth - 2], cell)) return fault;
        cells[static_cast<size_t>(cell)] = v;
        depth -= 2;
        break;
      }
      case kOpNegate:
        if (depth < 1) return broken;
        // Flipping the sign bit turns 0.0 into -0.0, which a subtraction from zero would not.
        stack[depth - 1] =
            std::bit_cast<double>(std::bit_cast<uint64_t>(stack[depth - 1]) ^ (uint64_t{1} << 63));
        break;
      case kOpNot:
        if (depth < 1) return broken;
        stack[depth - 1] = stack[depth - 1] == 0.0 ? 1.0 : 0.0;
        break;
      case kOpAbs:
      case kOpSqr:
      case kOpSqrt:
      case kOpExp:
      case kOpLn:
      case kOpLog10:
      case kOpLog2:
      case kOpSin:
      case kOpCos:
      case kOpTan:
      case kOpArcSin:
      case kOpArcCos:
      case kOpArcTan:
      case kOpSinh:
      case kOpCosh:
      case kOpTanh:
      case kOpFloor:
      case kOpCeil:
      case kOpRound:
      case kOpTrunc:
      case kOpInt:
      case kOpFrac:
      case kOpSign: {
        if (depth < 1) return broken;
        stack[depth - 1] = StandardFunction(ins.op, stack[depth - 1]);
        break;
      }
      case kOpEnsureRange: {
        if (depth < 3) return broken;
        const double hi = stack[--depth];
        const double lo = stack[--depth];
        double& x = stack[depth - 1];
        // The upper bound is applied last and wins when the bounds cross: 5 with lo 10 and hi 1
        // becomes 10, then 1. A NaN passes unchanged.
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        break;
      }
      case kOpJump: next_pc = static_cast<size_t>(ins.target); break;
      case kOpJumpIfFalse: {
        if (depth < 1) return broken;
        double v = stack[--depth];
        if (v == 0.0) next_pc = static_cast<size_t>(ins.target);
        break;
      }
      default: {
        if (depth < 2) return broken;
        // The right operand lies on top; the result takes the left one's place.
        double b = stack[--depth];
        double a = stack[depth - 1];
        double r = 0.0;
        switch (ins.op) {
          case kOpAdd: r = a + b; break;
          case kOpSubtract: r = a - b; break;
          case kOpMultiply: r = a * b; break;
          case kOpDivide: r = a / b; break;
          // Both sides are cut first: -7.5 by 2 gives -7 / 2, cut to -3. A divisor of 0.5 becomes
          // 0 and gives an infinity or NaN, not a fault here.
          case kOpIntDivide: r = std::trunc(std::trunc(a) / std::trunc(b)); break;
          case kOpModulo: r = std::fmod(std::trunc(a), std::trunc(b)); break;
          case kOpAnd: r = (a != 0.0 && b != 0.0) ? 1.0 : 0.0; break;
          case kOpOr: r = (a != 0.0 || b != 0.0) ? 1.0 : 0.0; break;
          case kOpEqual: r = a == b ? 1.0 : 0.0; break;
          case kOpNotEqual: r = !(a == b) ? 1.0 : 0.0; break;
          case kOpLess: r = a < b ? 1.0 : 0.0; break;
          case kOpLessEqual: r = a <= b ? 1.0 : 0.0; break;
          case kOpGreater: r = a > b ? 1.0 : 0.0; break;
          case kOpGreaterEqual: r = a >= b ? 1.0 : 0.0; break;
          case kOpPower: r = math::Power(a, b); break;
          case kOpArcTan2: r = math::ArcTan2(a, b); break;
          // Equal values and NaN on either side give b, so NaN with 1 gives 1, but 1 with NaN
          // gives NaN.
          case kOpMin: r = b <= a || std::isnan(a) || std::isnan(b) ? b : a; break;
          case kOpMax: r = b >= a || std::isnan(a) || std::isnan(b) ? b : a; break;
          default: return broken;
        }
        stack[depth - 1] = r;
        break;
      }
    }
    // A target equal to the code's size ends the program normally. A negative one has become a
    // huge size_t and is caught here, as is a jump to itself.
    if (next_pc == pc || next_pc > code.size()) return broken;
    pc = next_pc;
  }
  if (depth != 0) return broken;
  return {cells[1], false, false};
}

}  // namespace quirnel::testing
