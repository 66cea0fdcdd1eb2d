// The size limits: each one exactly at the edge and one step past it.
#include <gtest/gtest.h>

#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  out.reserve(text.size() * times);
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

std::string CompileError(std::string_view source) {
  base::Result<Script> r = Compile(source);
  return r.Ok() ? "compiled" : r.error().Message();
}

TEST(CompilerLimitsTest, SourceSize) {
  std::string script = ScriptWith("", "Data := 1");
  std::string exact = "{";
  exact += Repeat(" ", 131072 - script.size() - 2);
  exact += "}";
  exact += script;
  ASSERT_EQ(exact.size(), 131072u);
  EXPECT_EQ(CompileError(exact), "compiled");
  EXPECT_EQ(CompileError(" " + exact), "script is larger than 131072 bytes");
  // The size is checked before anything is read.
  EXPECT_EQ(CompileError(Repeat("$", 131073)), "script is larger than 131072 bytes");
}

TEST(CompilerLimitsTest, InstructionCount) {
  // Straight code runs each instruction once: its worst case is its length.
  // Each "Data := 1" is a push and a store; "-1" adds a negation.
  std::string body = Repeat("Data := 1;\n", 2047);
  base::Result<Script> exact = Compile(ScriptWith("", body + "Data := 1"));
  ASSERT_TRUE(exact.Ok()) << exact.error().Message();
  EXPECT_EQ(exact->code.size(), 4096u);
  EXPECT_EQ(exact->worst_case_operations, 4096);
  // The 4097th instruction is the last store, emitted with "end" current.
  EXPECT_EQ(CompileError(ScriptWith("", body + "Data := -1")),
            "2051:1: script has more than 4096 instructions");
}

TEST(CompilerLimitsTest, InstructionLimitHitInsideAnIf) {
  // The push of the condition is one too many; "then" is current when it is emitted.
  std::string body = Repeat("Data := 1;\n", 2048) + "if 1 then Data := 1";
  EXPECT_EQ(CompileError(ScriptWith("", body)), "2051:6: script has more than 4096 instructions");
}

TEST(CompilerLimitsTest, CellCount) {
  base::Result<Script> largest =
      Compile("var X : Array [0..65533] of Double;\n" + std::string(kHeader) + "begin end");
  ASSERT_TRUE(largest.Ok()) << largest.error().Message();
  EXPECT_EQ(largest->cells.size(), 65536u);
  EXPECT_EQ(CompileError("var X : Array [0..65534] of Double;\n" + std::string(kHeader)),
            "2:1: script uses more than 65536 variable cells");
  // Globals and locals share the budget.
  base::Result<Script> shared = Compile("var X : Array [1..65000] of Double;\n" + std::string(kHeader) +
                                        "var Y : Array [1..534] of Double;\nbegin end");
  ASSERT_TRUE(shared.Ok()) << shared.error().Message();
  EXPECT_EQ(shared->first_local, 65002);
  EXPECT_EQ(CompileError("var X : Array [1..65000] of Double;\n" + std::string(kHeader) +
                         "var Y : Array [1..534] of Double; Z : Double;\nbegin end"),
            "4:1: script uses more than 65536 variable cells");
}

TEST(CompilerLimitsTest, ArrayBoundsAtTheirLimits) {
  base::Result<Script> wide =
      Compile("var X : Array [-2147483647..-2147418114] of Double;\n" + std::string(kHeader) + "begin end");
  ASSERT_TRUE(wide.Ok()) << wide.error().Message();
  EXPECT_EQ(wide->cells.size(), 65536u);
  EXPECT_EQ(CompileError("var X : Array [0..2147483647] of Double;"),
            "1:34: array bounds 0..2147483647 give 2147483648 cells, more than the limit of 65536");
  EXPECT_EQ(CompileError("var X : Array [-2147483648..0] of Double;"),
            "1:17: invalid integer \"2147483648\"");
}

TEST(CompilerLimitsTest, NestedParentheses) {
  auto nested = [](size_t pairs) {
    return ScriptWith("", "Data := " + Repeat("(", pairs) + "1" + Repeat(")", pairs));
  };
  base::Result<Script> thirty = Compile(nested(30));
  ASSERT_TRUE(thirty.Ok()) << thirty.error().Message();
  EXPECT_EQ(thirty->Sample(0, 5.0), 1.0);
  EXPECT_EQ(CompileError(nested(31)), "3:40: script expressions or blocks are nested too deeply");
}

TEST(CompilerLimitsTest, DepthCountsStatementsExpressionsAndOperands) {
  struct DepthCase {
    const char* name;
    std::string unit;
    size_t fits;
  };
  // Each nested "if" is one more statement; each unary minus one more operand.
  const DepthCase cases[] = {
      {"NestedIfs", "if 1 then ", 61},
      {"UnaryMinus", "-", 61},
      {"NestedBlocks", "begin ", 61},
  };
  for (const DepthCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto source = [&](size_t n) {
      std::string closing = c.unit == "begin " ? Repeat(" end", n) : "";
      std::string lhs = c.unit == "-" ? "Data := " : "";
      std::string rest = c.unit == "-" ? "1" : "Data := 1";
      return ScriptWith("", lhs + Repeat(c.unit, n) + rest + closing);
    };
    EXPECT_EQ(CompileError(source(c.fits)), "compiled");
    EXPECT_NE(CompileError(source(c.fits + 1)).find("script expressions or blocks are nested too deeply"),
              std::string::npos);
  }
}

}  // namespace
}  // namespace quirnel::testing
