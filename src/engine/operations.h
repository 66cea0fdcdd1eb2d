// Every operation of the stack machine, with its facts in one row: the
// compiler's instruction enum, the translated program form, the interpreter,
// the machine-code generator and the disassembly are all generated from or
// checked against this table. Adding an operation is adding a row (and, for
// one the machine code does inline, its emitter).
//
// Columns:
//   name        the enumerator's suffix (opAdd) and the handlers' names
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
  X(Push,          "push",           none,   "",    0, special,  0, 1, emitted, 0)                                    \
  X(Load,          "load",           none,   "",    0, special,  0, 1, emitted, 0)                                    \
  X(LoadIndexed,   "load-indexed",   none,   "",    0, special,  1, 1, emitted, 0)                                    \
  X(Store,         "store",          none,   "",    0, special,  1, 0, emitted, 0)                                    \
  X(StoreIndexed,  "store-indexed",  none,   "",    0, special,  2, 0, emitted, 0)                                    \
  X(Add,           "add",            infix,  "+",   2, binary,   2, 1, emitted, a + b)                                \
  X(Subtract,      "subtract",       infix,  "-",   2, binary,   2, 1, emitted, a - b)                                \
  X(Multiply,      "multiply",       infix,  "*",   3, binary,   2, 1, emitted, a * b)                                \
  X(Divide,        "divide",         infix,  "/",   3, binary,   2, 1, emitted, a / b)                                \
  X(IntDivide,     "div",            infix,  "div", 3, binary,   2, 1, emitted, std::trunc(std::trunc(a) / std::trunc(b))) \
  X(Modulo,        "mod",            infix,  "mod", 3, binary,   2, 1, called,  std::fmod(std::trunc(a), std::trunc(b)))   \
  X(Negate,        "negate",         prefix, "-",   0, unary,    1, 1, emitted, -a)                                   \
  X(Not,           "not",            prefix, "not", 0, unary,    1, 1, emitted, a == 0.0 ? 1.0 : 0.0)                 \
  X(And,           "and",            infix,  "and", 3, binary,   2, 1, emitted, a == 0.0 ? 0.0 : (b != 0.0 ? 1.0 : 0.0)) \
  X(Or,            "or",             infix,  "or",  2, binary,   2, 1, emitted, a != 0.0 || b != 0.0 ? 1.0 : 0.0)     \
  X(Equal,         "equal",          infix,  "=",   1, binary,   2, 1, emitted, a == b ? 1.0 : 0.0)                   \
  X(NotEqual,      "not-equal",      infix,  "<>",  1, binary,   2, 1, emitted, a != b ? 1.0 : 0.0)                   \
  X(Less,          "less",           infix,  "<",   1, binary,   2, 1, emitted, a < b ? 1.0 : 0.0)                    \
  X(LessEqual,     "less-equal",     infix,  "<=",  1, binary,   2, 1, emitted, a <= b ? 1.0 : 0.0)                   \
  X(Greater,       "greater",        infix,  ">",   1, binary,   2, 1, emitted, a > b ? 1.0 : 0.0)                    \
  X(GreaterEqual,  "greater-equal",  infix,  ">=",  1, binary,   2, 1, emitted, a >= b ? 1.0 : 0.0)                   \
  X(Jump,          "jump",           none,   "",    0, special,  0, 0, emitted, 0)                                    \
  X(JumpIfFalse,   "jump-if-false",  none,   "",    0, special,  1, 0, emitted, 0)                                    \
  X(Abs,           "abs",            call,   "abs", 0, unary,    1, 1, emitted, std::fabs(a))                         \
  X(Sqr,           "sqr",            call,   "sqr", 0, unary,    1, 1, emitted, a * a)                                \
  X(Sqrt,          "sqrt",           call,   "sqrt", 0, unary,   1, 1, emitted, std::sqrt(a))                         \
  X(Exp,           "exp",            call,   "exp", 0, unary,    1, 1, called,  math::exp(a))                         \
  X(Ln,            "ln",             call,   "ln",  0, unary,    1, 1, called,  math::ln(a))                          \
  X(Log10,         "log10",          call,   "log10", 0, unary,  1, 1, called,  math::log10(a))                       \
  X(Log2,          "log2",           call,   "log2", 0, unary,   1, 1, called,  math::log2(a))                        \
  X(Power,         "power",          call,   "power", 0, binary, 2, 1, called,  math::power(a, b))                    \
  X(Sin,           "sin",            call,   "sin", 0, unary,    1, 1, called,  math::sin(a))                         \
  X(Cos,           "cos",            call,   "cos", 0, unary,    1, 1, called,  math::cos(a))                         \
  X(Tan,           "tan",            call,   "tan", 0, unary,    1, 1, called,  math::tan(a))                         \
  X(ArcSin,        "arcsin",         call,   "arcsin", 0, unary, 1, 1, called,  math::arcSin(a))                      \
  X(ArcCos,        "arccos",         call,   "arccos", 0, unary, 1, 1, called,  math::arcCos(a))                      \
  X(ArcTan,        "arctan",         call,   "arctan", 0, unary, 1, 1, called,  math::arcTan(a))                      \
  X(ArcTan2,       "arctan2",        call,   "arctan2", 0, binary, 2, 1, called, math::arcTan2(a, b))                 \
  X(Sinh,          "sinh",           call,   "sinh", 0, unary,   1, 1, called,  math::sinh(a))                        \
  X(Cosh,          "cosh",           call,   "cosh", 0, unary,   1, 1, called,  math::cosh(a))                        \
  X(Tanh,          "tanh",           call,   "tanh", 0, unary,   1, 1, called,  math::tanh(a))                        \
  X(Floor,         "floor",          call,   "floor", 0, unary,  1, 1, emitted, std::floor(a))                        \
  X(Ceil,          "ceil",           call,   "ceil", 0, unary,   1, 1, emitted, std::ceil(a))                         \
  X(Round,         "round",          call,   "round", 0, unary,  1, 1, emitted, math::roundHalfEven(a))               \
  X(Trunc,         "trunc",          call,   "trunc", 0, unary,  1, 1, emitted, std::trunc(a))                        \
  X(Int,           "int",            call,   "int", 0, unary,    1, 1, emitted, std::trunc(a))                        \
  X(Frac,          "frac",           call,   "frac", 0, unary,   1, 1, emitted, a - std::trunc(a))                    \
  X(Sign,          "sign",           call,   "sign", 0, unary,   1, 1, emitted, math::sign(a))                        \
  X(Min,           "min",            call,   "min", 0, binary,   2, 1, emitted, a < b ? a : b)                        \
  X(Max,           "max",            call,   "max", 0, binary,   2, 1, emitted, a > b ? a : b)                        \
  X(EnsureRange,   "ensurerange",    call,   "ensurerange", 0, ternary, 3, 1, emitted, math::ensureRange(a, b, c))
// clang-format on

namespace quirnel {

enum operation : uint8_t {
#define QUIRNEL_ENUMERATOR(name, ...) op##name,
  QUIRNEL_OPERATIONS(QUIRNEL_ENUMERATOR)
#undef QUIRNEL_ENUMERATOR
};

enum class operationSyntax : uint8_t { none, infix, prefix, call };
enum class operationShape : uint8_t { special, unary, binary, ternary };
enum class operationMachine : uint8_t { emitted, called };

// One row of the table, for code that looks operations up at run time.
struct operationInfo {
  const char* text;
  operationSyntax syntax;
  const char* word;
  int precedence;
  operationShape shape;
  int pops;
  int pushes;
  operationMachine machine;
};

inline constexpr operationInfo kOperations[] = {
#define QUIRNEL_ROW(name, text, syntax, word, precedence, shape, pops, pushes, machine, computes) \
  {text,   operationSyntax::syntax,  word, precedence, operationShape::shape, pops,               \
   pushes, operationMachine::machine},
    QUIRNEL_OPERATIONS(QUIRNEL_ROW)
#undef QUIRNEL_ROW
};

inline constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// The row of `op`; nullptr for a value outside the table.
inline const operationInfo* operationOf(operation op) {
  return static_cast<size_t>(op) < kOperationCount ? &kOperations[op] : nullptr;
}

// The shapes agree with the stack effects.
consteval bool shapesAgree() {
  for (const operationInfo& o : kOperations) {
    const int arity = o.shape == operationShape::unary     ? 1
                      : o.shape == operationShape::binary  ? 2
                      : o.shape == operationShape::ternary ? 3
                                                           : -1;
    if (arity > 0 && (o.pops != arity || o.pushes != 1)) return false;
    if ((o.syntax == operationSyntax::infix) != (o.precedence > 0)) return false;
  }
  return true;
}
static_assert(shapesAgree());

// The pure operations as functions of three operands (the unused ones are
// ignored), one signature for all so that generated code can call any.
#define QUIRNEL_PURE_FUNCTION(name, text, syntax, word, precedence, shape, pops, pushes, machine, computes) \
  inline double compute##name([[maybe_unused]] double a, [[maybe_unused]] double b,                         \
                              [[maybe_unused]] double c) {                                                  \
    return computes;                                                                                        \
  }
QUIRNEL_OPERATIONS(QUIRNEL_PURE_FUNCTION)
#undef QUIRNEL_PURE_FUNCTION

}  // namespace quirnel
