// Both code generators take the same programs: a script that gets machine
// code on x86-64 gets it on arm64 too, whichever host generates it. The
// programs here are the engine's largest ones, where the AArch64 encodings'
// reach (branches, literals, frame offsets) could run out; the differential
// test and the compile fuzzer hold every other program to the same rule.
#include <gtest/gtest.h>

#include <string>

#include "engine/native_code.h"
#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

using processor = nativeCode::processor;

std::string repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

bool generates(processor which, const script& s) {
  return !nativeCode::generatedFor(which, s.code, s.cells.size(), static_cast<size_t>(s.firstLocal),
                                   s.clearedEnd())
              .bytes.empty();
}

// The most statements `statement` that fit in one script after `prologue`,
// inside `open` ... `close`.
std::string filled(std::string_view globals, std::string_view prologue, std::string_view open,
                   std::string_view statement, std::string_view close) {
  size_t fits = 0;
  for (size_t step = 1024; step > 0; step /= 2) {
    const std::string body = std::string(prologue) + std::string(open) + repeat(statement, fits + step) +
                             "X := 0" + std::string(close);
    if (compile(scriptWith(globals, body)).Ok()) fits += step;
  }
  return scriptWith(globals, std::string(prologue) + std::string(open) + repeat(statement, fits) + "X := 0" +
                                 std::string(close));
}

// Calls as deep in the stack as a script can put them: every slot register
// below them is live, so each call saves and restores them all.
std::string deepCalls(size_t operands) {
  std::string sum = "Sin(A)";
  for (int k = 0; k < 15; ++k) sum += " + Sin(A)";
  return "X := " + repeat("A + (", operands) + sum + repeat(")", operands) + ";\n";
}

TEST(NativeCoverageTest, LargestProgramsGetMachineCodeOnBothProcessors) {
  const std::string globals = "var A, X : Double; I : Integer; T : Array [0..65000] of Double;\n";
  // The deepest calls that compile inside an if.
  std::string deepest;
  for (size_t operands = 30; operands > 0 && deepest.empty(); --operands) {
    if (compile(scriptWith(globals, "if Data > 0.5 then begin\n" + deepCalls(operands) + "X := 0 end"))
            .Ok()) {
      deepest = deepCalls(operands);
    }
  }
  ASSERT_FALSE(deepest.empty());
  struct largeCase {
    const char* name;
    std::string source;
  };
  // A constant first, so that the sample entry reads the constant pool from
  // before all three copies of the body; a branch over the whole body.
  const largeCase cases[] = {
      {"DeepCalls", filled(globals, "X := 1.25;\n", "if Data > 0.5 then begin\n", deepest, " end")},
      {"FlatCalls", filled(globals, "X := 1.25;\n", "", "X := Sin(A) + Cos(A) * Power(A, 0.5) + X;\n", "")},
      {"IntegerStores", filled(globals, "", "if Data > 0.5 then begin\n", "I := A * 3.5;\n", " end")},
      {"FarElements", filled(globals, "", "", "T[65000] := T[64999 - I] + T[Channel + 60000];\n", "")},
      {"DistinctConstants",
       [&] {
         std::string body;
         for (int k = 0; k < 1300; ++k) body += "X := " + std::to_string(k) + ".5;\n";
         return scriptWith(globals, body + "X := 0");
       }()},
      {"NestedIfs",
       filled(globals, "", repeat("if A > 0.5 then begin\n", 28), "X := X * 1.5 + A;\n", repeat(" end", 28))},
  };
  for (const largeCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<script> r = compile(c.source);
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    EXPECT_GT(r->code.size(), 1000u);
    const bool x86 = generates(processor::x86_64, *r);
    EXPECT_TRUE(x86);
    EXPECT_EQ(generates(processor::arm64, *r), x86);
#if defined(__x86_64__) || defined(__aarch64__)
    // And the host runs what its generator made.
    EXPECT_NE(r->compiled.native, nullptr);
#endif
  }
}

}  // namespace
}  // namespace quirnel::testing
