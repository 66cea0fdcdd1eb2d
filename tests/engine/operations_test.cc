// The operation table against what the compiler, the program form and the
// disassembly make of it.
#include "engine/operations.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/disassembly.h"
#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

TEST(Disassembly, ListsEveryInstructionWithItsOperands) {
  base::Result<Script> s =
      Compile("var a : Array [1..4] of Single;\n" + std::string(kHeader) +
              "var i : Integer;\nbegin\n  if Channel = 0 then a[i] := -Data mod 2 else Data := 0.25;\nend;");
  ASSERT_TRUE(s.Ok()) << s.error().Message();
  EXPECT_EQ(Disassemble(s->code),
            "   0  load cell 0 integer\n"
            "   1  push 0\n"
            "   2  equal\n"
            "   3  jump-if-false to 11\n"
            "   4  load cell 6 integer\n"
            "   5  load cell 1 double\n"
            "   6  negate\n"
            "   7  push 2\n"
            "   8  mod\n"
            "   9  store-indexed cells 2[1..4] single\n"
            "  10  jump to 13\n"
            "  11  push 0.25\n"
            "  12  store cell 1 double\n");
  Instruction unknown;
  unknown.op = static_cast<Operation>(250);
  EXPECT_EQ(Disassemble(std::vector<Instruction>{unknown}), "   0  operation 250\n");
}

// Each infix operator of the table binds as its precedence says: with a
// weaker one on its left and a stronger one on its right, the compiler
// emits them innermost first.
TEST(OperationTable, InfixOperatorsParseWithTheirPrecedence) {
  for (size_t op = 0; op < kOperationCount; ++op) {
    const OperationInfo& o = kOperations[op];
    if (o.syntax != OperationSyntax::kInfix) continue;
    SCOPED_TRACE(o.text);
    base::Result<Script> s = Compile(std::string(kHeader) + "begin Data := Data " + o.word + " Data; end;");
    ASSERT_TRUE(s.Ok()) << s.error().Message();
    ASSERT_EQ(s->code.size(), 4u);
    EXPECT_EQ(s->code[2].op, static_cast<Operation>(op));
    for (size_t other = 0; other < kOperationCount; ++other) {
      const OperationInfo& p = kOperations[other];
      if (p.syntax != OperationSyntax::kInfix || p.precedence == o.precedence) continue;
      const std::string text =
          std::string(kHeader) + "begin Data := 1 " + o.word + " 2 " + p.word + " 3; end;";
      base::Result<Script> mixed = Compile(text, nullptr, CompileOptions{.separate_rates = false});
      ASSERT_TRUE(mixed.Ok()) << text << ": " << mixed.error().Message();
      const Operation first = mixed->code[p.precedence > o.precedence ? 3 : 2].op;
      EXPECT_EQ(first,
                p.precedence > o.precedence ? static_cast<Operation>(other) : static_cast<Operation>(op))
          << text;
    }
  }
}

}  // namespace
}  // namespace quirnel::testing
