// Every operation of the stack machine, with its facts in one row: the
// compiler's instruction enum, the translated program form, the interpreter,
// the machine-code generator and the disassembly are all generated from or
// checked against this table. Adding an operation is adding a row (and, for
// one the machine code does inline, its emitter).
//
// Columns:
//   name        the enumerator's suffix (kOpAdd) and the handlers' names
//   text        how the disassembly prints it
//   syntax      how a script writes it: none (emitted by the compiler for
//               its own purposes), infix (an operator between two
//               operands), prefix (an operator before one operand) or call
//               (a predeclared function, Name(arguments))
//   word        the operator or function name as the lexer gives it
//               (lower case); empty for none
//   precedence  of an infix operator (higher binds tighter); 0 otherwise
//   shape       special (the program form and the generator treat it one by
//               one), or unary, binary, ternary: a pure function of the top
//               one, two or three stack values, which it replaces by its
//               result
//   pops, pushes  the stack effect
//   machine     emitted (the generator has inline code for it) or called
//               (the generator calls the compiled `computes` expression)
//   computes    the result of a pure operation from its operands a, b, c
//               (left to right); 0 for special ones
//
// The row order is the enum's order: never reorder rows, append new ones.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/standard_functions.h"

// clang-format off
#define QUIRNEL_OPERATIONS(X) \
  /* name          text              syntax  word   prec shape    pops push machine  computes */                    \
  X(Push,          "push",           None,   "",    0, Special,  0, 1, Emitted, 0)                                    \
  X(Load,          "load",           None,   "",    0, Special,  0, 1, Emitted, 0)                                    \
  X(LoadIndexed,   "load-indexed",   None,   "",    0, Special,  1, 1, Emitted, 0)                                    \
  X(Store,         "store",          None,   "",    0, Special,  1, 0, Emitted, 0)                                    \
  X(StoreIndexed,  "store-indexed",  None,   "",    0, Special,  2, 0, Emitted, 0)                                    \
  X(Add,           "add",            Infix,  "+",   2, Binary,   2, 1, Emitted, a + b)                                \
  X(Subtract,      "subtract",       Infix,  "-",   2, Binary,   2, 1, Emitted, a - b)                                \
  X(Multiply,      "multiply",       Infix,  "*",   3, Binary,   2, 1, Emitted, a * b)                                \
  X(Divide,        "divide",         Infix,  "/",   3, Binary,   2, 1, Emitted, a / b)                                \
  X(IntDivide,     "div",            Infix,  "div", 3, Binary,   2, 1, Emitted, std::trunc(std::trunc(a) / std::trunc(b))) \
  X(Modulo,        "mod",            Infix,  "mod", 3, Binary,   2, 1, Called,  std::fmod(std::trunc(a), std::trunc(b)))   \
  X(Negate,        "negate",         Prefix, "-",   0, Unary,    1, 1, Emitted, -a)                                   \
  X(Not,           "not",            Prefix, "not", 0, Unary,    1, 1, Emitted, a == 0.0 ? 1.0 : 0.0)                 \
  X(And,           "and",            Infix,  "and", 3, Binary,   2, 1, Emitted, a == 0.0 ? 0.0 : (b != 0.0 ? 1.0 : 0.0)) \
  X(Or,            "or",             Infix,  "or",  2, Binary,   2, 1, Emitted, a != 0.0 || b != 0.0 ? 1.0 : 0.0)     \
  X(Equal,         "equal",          Infix,  "=",   1, Binary,   2, 1, Emitted, a == b ? 1.0 : 0.0)                   \
  X(NotEqual,      "not-equal",      Infix,  "<>",  1, Binary,   2, 1, Emitted, a != b ? 1.0 : 0.0)                   \
  X(Less,          "less",           Infix,  "<",   1, Binary,   2, 1, Emitted, a < b ? 1.0 : 0.0)                    \
  X(LessEqual,     "less-equal",     Infix,  "<=",  1, Binary,   2, 1, Emitted, a <= b ? 1.0 : 0.0)                   \
  X(Greater,       "greater",        Infix,  ">",   1, Binary,   2, 1, Emitted, a > b ? 1.0 : 0.0)                    \
  X(GreaterEqual,  "greater-equal",  Infix,  ">=",  1, Binary,   2, 1, Emitted, a >= b ? 1.0 : 0.0)                   \
  X(Jump,          "jump",           None,   "",    0, Special,  0, 0, Emitted, 0)                                    \
  X(JumpIfFalse,   "jump-if-false",  None,   "",    0, Special,  1, 0, Emitted, 0)                                    \
  X(Abs,           "abs",            Call,   "abs", 0, Unary,    1, 1, Emitted, std::fabs(a))                         \
  X(Sqr,           "sqr",            Call,   "sqr", 0, Unary,    1, 1, Emitted, a * a)                                \
  X(Sqrt,          "sqrt",           Call,   "sqrt", 0, Unary,   1, 1, Emitted, std::sqrt(a))                         \
  X(Exp,           "exp",            Call,   "exp", 0, Unary,    1, 1, Called,  math::Exp(a))                         \
  X(Ln,            "ln",             Call,   "ln",  0, Unary,    1, 1, Called,  math::Ln(a))                          \
  X(Log10,         "log10",          Call,   "log10", 0, Unary,  1, 1, Called,  math::Log10(a))                       \
  X(Log2,          "log2",           Call,   "log2", 0, Unary,   1, 1, Called,  math::Log2(a))                        \
  X(Power,         "power",          Call,   "power", 0, Binary, 2, 1, Called,  math::Power(a, b))                    \
  X(Sin,           "sin",            Call,   "sin", 0, Unary,    1, 1, Called,  math::Sin(a))                         \
  X(Cos,           "cos",            Call,   "cos", 0, Unary,    1, 1, Called,  math::Cos(a))                         \
  X(Tan,           "tan",            Call,   "tan", 0, Unary,    1, 1, Called,  math::Tan(a))                         \
  X(ArcSin,        "arcsin",         Call,   "arcsin", 0, Unary, 1, 1, Called,  math::ArcSin(a))                      \
  X(ArcCos,        "arccos",         Call,   "arccos", 0, Unary, 1, 1, Called,  math::ArcCos(a))                      \
  X(ArcTan,        "arctan",         Call,   "arctan", 0, Unary, 1, 1, Called,  math::ArcTan(a))                      \
  X(ArcTan2,       "arctan2",        Call,   "arctan2", 0, Binary, 2, 1, Called, math::ArcTan2(a, b))                 \
  X(Sinh,          "sinh",           Call,   "sinh", 0, Unary,   1, 1, Called,  math::Sinh(a))                        \
  X(Cosh,          "cosh",           Call,   "cosh", 0, Unary,   1, 1, Called,  math::Cosh(a))                        \
  X(Tanh,          "tanh",           Call,   "tanh", 0, Unary,   1, 1, Called,  math::Tanh(a))                        \
  X(Floor,         "floor",          Call,   "floor", 0, Unary,  1, 1, Emitted, std::floor(a))                        \
  X(Ceil,          "ceil",           Call,   "ceil", 0, Unary,   1, 1, Emitted, std::ceil(a))                         \
  X(Round,         "round",          Call,   "round", 0, Unary,  1, 1, Emitted, math::RoundHalfEven(a))               \
  X(Trunc,         "trunc",          Call,   "trunc", 0, Unary,  1, 1, Emitted, std::trunc(a))                        \
  X(Int,           "int",            Call,   "int", 0, Unary,    1, 1, Emitted, std::trunc(a))                        \
  X(Frac,          "frac",           Call,   "frac", 0, Unary,   1, 1, Emitted, math::Frac(a))                        \
  X(Sign,          "sign",           Call,   "sign", 0, Unary,   1, 1, Emitted, math::Sign(a))                        \
  X(Min,           "min",            Call,   "min", 0, Binary,   2, 1, Emitted, a < b ? a : b)                        \
  X(Max,           "max",            Call,   "max", 0, Binary,   2, 1, Emitted, a > b ? a : b)                        \
  X(EnsureRange,   "ensurerange",    Call,   "ensurerange", 0, Ternary, 3, 1, Emitted, math::EnsureRange(a, b, c))
// clang-format on

namespace quirnel {

enum Operation : uint8_t {
#define QUIRNEL_ENUMERATOR(name, ...) kOp##name,
  QUIRNEL_OPERATIONS(QUIRNEL_ENUMERATOR)
#undef QUIRNEL_ENUMERATOR
};

enum class OperationSyntax : uint8_t { kNone, kInfix, kPrefix, kCall };
enum class OperationShape : uint8_t { kSpecial, kUnary, kBinary, kTernary };
enum class OperationMachine : uint8_t { kEmitted, kCalled };

// One row of the table, for code that looks operations up at run time.
struct OperationInfo {
  const char* text;
  OperationSyntax syntax;
  const char* word;
  int precedence;
  OperationShape shape;
  int pops;
  int pushes;
  OperationMachine machine;
};

inline constexpr OperationInfo kOperations[] = {
#define QUIRNEL_ROW(name, text, syntax, word, precedence, shape, pops, pushes, machine, computes) \
  {text,   OperationSyntax::k##syntax,  word, precedence, OperationShape::k##shape, pops,         \
   pushes, OperationMachine::k##machine},
    QUIRNEL_OPERATIONS(QUIRNEL_ROW)
#undef QUIRNEL_ROW
};

inline constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The row of `op`; nullptr for a value outside the table.
inline const OperationInfo* OperationOf(Operation op) {
  return static_cast<size_t>(op) < kOperationCount ? &kOperations[op] : nullptr;
}

// The shapes agree with the stack effects.
consteval bool ShapesAgree() {
  for (const OperationInfo& o : kOperations) {
    const int arity = o.shape == OperationShape::kUnary     ? 1
                      : o.shape == OperationShape::kBinary  ? 2
                      : o.shape == OperationShape::kTernary ? 3
                                                            : -1;
    if (arity > 0 && (o.pops != arity || o.pushes != 1)) return false;
    if ((o.syntax == OperationSyntax::kInfix) != (o.precedence > 0)) return false;
  }
  return true;
}
static_assert(ShapesAgree());

// The pure operations as functions of three operands (the unused ones are
// ignored), one signature for all so that generated code can call any.
#define QUIRNEL_PURE_FUNCTION(name, text, syntax, word, precedence, shape, pops, pushes, machine, computes) \
  inline double Compute##name([[maybe_unused]] double a, [[maybe_unused]] double b,                         \
                              [[maybe_unused]] double c) {                                                  \
    return computes;                                                                                        \
  }
QUIRNEL_OPERATIONS(QUIRNEL_PURE_FUNCTION)
#undef QUIRNEL_PURE_FUNCTION

}  // namespace quirnel
