// The operations both code generators compute while generating, when their
// operands are constants: only where the result is the same in every
// floating-point environment a script may run in (rounding mode, denormals
// flushed or not), so that folding never changes a bit.
#pragma once

#include <cmath>
#include <optional>

#include "engine/instruction.h"
#include "engine/operations.h"

namespace quirnel::folding {

inline bool Subnormal(double v) { return std::fpclassify(v) == FP_SUBNORMAL; }
inline bool WholeWithin(double v, double limit) { return std::trunc(v) == v && std::fabs(v) <= limit; }

// The result of `op` on the constants a and b, or nullopt where it may
// depend on the environment.
inline std::optional<double> Folded(Operation op, double a, double b) {
  switch (op) {
    case kOpAdd:
    case kOpSubtract: {
      // Whole numbers below 2^52 add exactly; an exact zero takes its sign
      // from the rounding mode.
      if (!WholeWithin(a, 0x1p52) || !WholeWithin(b, 0x1p52)) return std::nullopt;
      const double r = Evaluate(op, a, b);
      if (r == 0.0) return std::nullopt;
      return r;
    }
    case kOpMultiply:
      if (!WholeWithin(a, 0x1p26) || !WholeWithin(b, 0x1p26)) return std::nullopt;
      return Evaluate(op, a, b);
    case kOpAnd:
    case kOpOr:
    case kOpEqual:
    case kOpNotEqual:
    case kOpLess:
    case kOpLessEqual:
    case kOpGreater:
    case kOpGreaterEqual:
      if (Subnormal(a) || Subnormal(b)) return std::nullopt;
      return Evaluate(op, a, b);
    default: return std::nullopt;
  }
}

}  // namespace quirnel::folding
