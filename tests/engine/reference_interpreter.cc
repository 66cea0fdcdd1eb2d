#include "engine/reference_interpreter.h"

#include <bit>
#include <cmath>

#include "engine/standard_functions.h"

namespace quirnel::testing {
namespace {

constexpr int kReferenceStack = 64;

bool elementCell(const variable& v, double index, int64_t& cell) {
  double d = index - static_cast<double>(v.first);
  if (std::isnan(d) || std::isinf(d)) return false;
  if (d < 0.0 || d >= static_cast<double>(v.count)) return false;
  if (std::trunc(d) != d) return false;
  cell = v.base + static_cast<int64_t>(d);
  return true;
}

bool convert(scalar kind, double& v) {
  switch (kind) {
    case scalarDouble: return std::isfinite(v);
    case scalarSingle: {
      float f = static_cast<float>(v);
      if (!std::isfinite(f)) return false;
      v = static_cast<double>(f);
      return true;
    }
    case scalarInteger:
      if (std::isnan(v) || v < -2147483648.0 || v > 2147483647.0) return false;
      v = std::trunc(v);
      return true;
  }
  return false;
}

// The one-argument functions, written apart from the engine's: the
// elementary ones can only come from the same library.
double standardFunction(operation op, double x) {
  switch (op) {
    case opAbs: return std::bit_cast<double>(std::bit_cast<uint64_t>(x) & ~(uint64_t{1} << 63));
    case opSqr: return x * x;
    case opSqrt: return std::sqrt(x);
    case opExp: return math::exp(x);
    case opLn: return math::ln(x);
    case opLog10: return math::log10(x);
    case opLog2: return math::log2(x);
    case opSin: return math::sin(x);
    case opCos: return math::cos(x);
    case opTan: return math::tan(x);
    case opArcSin: return math::arcSin(x);
    case opArcCos: return math::arcCos(x);
    case opArcTan: return math::arcTan(x);
    case opSinh: return math::sinh(x);
    case opCosh: return math::cosh(x);
    case opTanh: return math::tanh(x);
    case opFloor: return std::floor(x);
    case opCeil: return std::ceil(x);
    case opRound: return std::nearbyint(x);  // the default mode rounds halves to even
    case opTrunc:
    case opInt: return std::trunc(x);
    case opFrac: return x - std::trunc(x);
    case opSign: return x > 0.0 ? 1.0 : x < 0.0 ? -1.0 : 0.0;
    default: return std::nan("");
  }
}

}  // namespace

referenceRun referenceSample(const std::vector<instruction>& code, std::vector<double>& cells,
                             int64_t firstLocal, int64_t channel, double input, int64_t localEnd) {
  cells[0] = static_cast<double>(channel);
  cells[1] = input;
  const size_t end = localEnd < 0 ? cells.size() : static_cast<size_t>(localEnd);
  for (size_t i = static_cast<size_t>(firstLocal); i < end; ++i) cells[i] = 0.0;

  double stack[kReferenceStack];
  int depth = 0;
  referenceRun fault{input, true, false};
  referenceRun broken{input, true, true};
  size_t pc = 0;
  while (pc < code.size()) {
    const instruction& ins = code[pc];
    size_t nextPc = pc + 1;
    switch (ins.op) {
      case opPush:
        if (depth == kReferenceStack) return broken;
        stack[depth++] = ins.number;
        break;
      case opLoad:
        if (depth == kReferenceStack) return broken;
        stack[depth++] = cells[static_cast<size_t>(ins.variable.base)];
        break;
      case opLoadIndexed: {
        if (depth < 1) return broken;
        int64_t cell = 0;
        if (!elementCell(ins.variable, stack[depth - 1], cell)) return fault;
        stack[depth - 1] = cells[static_cast<size_t>(cell)];
        break;
      }
      case opStore: {
        if (depth < 1) return broken;
        double v = stack[depth - 1];
        if (!convert(ins.variable.kind, v)) return fault;
        cells[static_cast<size_t>(ins.variable.base)] = v;
        --depth;
        break;
      }
      case opStoreIndexed: {
        if (depth < 2) return broken;
        double v = stack[depth - 1];
        if (!convert(ins.variable.kind, v)) return fault;
        int64_t cell = 0;
        if (!elementCell(ins.variable, stack[depth - 2], cell)) return fault;
        cells[static_cast<size_t>(cell)] = v;
        depth -= 2;
        break;
      }
      case opNegate:
        if (depth < 1) return broken;
        stack[depth - 1] =
            std::bit_cast<double>(std::bit_cast<uint64_t>(stack[depth - 1]) ^ (uint64_t{1} << 63));
        break;
      case opNot:
        if (depth < 1) return broken;
        stack[depth - 1] = stack[depth - 1] == 0.0 ? 1.0 : 0.0;
        break;
      case opAbs:
      case opSqr:
      case opSqrt:
      case opExp:
      case opLn:
      case opLog10:
      case opLog2:
      case opSin:
      case opCos:
      case opTan:
      case opArcSin:
      case opArcCos:
      case opArcTan:
      case opSinh:
      case opCosh:
      case opTanh:
      case opFloor:
      case opCeil:
      case opRound:
      case opTrunc:
      case opInt:
      case opFrac:
      case opSign: {
        if (depth < 1) return broken;
        stack[depth - 1] = standardFunction(ins.op, stack[depth - 1]);
        break;
      }
      case opEnsureRange: {
        if (depth < 3) return broken;
        const double hi = stack[--depth];
        const double lo = stack[--depth];
        double& x = stack[depth - 1];
        if (x < lo) x = lo;
        if (x > hi) x = hi;
        break;
      }
      case opJump: nextPc = static_cast<size_t>(ins.target); break;
      case opJumpIfFalse: {
        if (depth < 1) return broken;
        double v = stack[--depth];
        if (v == 0.0) nextPc = static_cast<size_t>(ins.target);
        break;
      }
      default: {
        if (depth < 2) return broken;
        double b = stack[--depth];
        double a = stack[depth - 1];
        double r = 0.0;
        switch (ins.op) {
          case opAdd: r = a + b; break;
          case opSubtract: r = a - b; break;
          case opMultiply: r = a * b; break;
          case opDivide: r = a / b; break;
          case opIntDivide: r = std::trunc(std::trunc(a) / std::trunc(b)); break;
          case opModulo: r = std::fmod(std::trunc(a), std::trunc(b)); break;
          case opAnd: r = (a != 0.0 && b != 0.0) ? 1.0 : 0.0; break;
          case opOr: r = (a != 0.0 || b != 0.0) ? 1.0 : 0.0; break;
          case opEqual: r = a == b ? 1.0 : 0.0; break;
          case opNotEqual: r = !(a == b) ? 1.0 : 0.0; break;
          case opLess: r = a < b ? 1.0 : 0.0; break;
          case opLessEqual: r = a <= b ? 1.0 : 0.0; break;
          case opGreater: r = a > b ? 1.0 : 0.0; break;
          case opGreaterEqual: r = a >= b ? 1.0 : 0.0; break;
          case opPower: r = math::power(a, b); break;
          case opArcTan2: r = math::arcTan2(a, b); break;
          case opMin: r = b <= a || std::isnan(a) || std::isnan(b) ? b : a; break;
          case opMax: r = b >= a || std::isnan(a) || std::isnan(b) ? b : a; break;
          default: return broken;
        }
        stack[depth - 1] = r;
        break;
      }
    }
    // Only forward jumps exist; anything else could loop for ever.
    if (nextPc <= pc || nextPc > code.size()) return broken;
    pc = nextPc;
  }
  if (depth != 0) return broken;
  return {cells[1], false, false};
}

}  // namespace quirnel::testing
