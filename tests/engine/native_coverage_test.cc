// Both code generators take the same programs: a script that gets machine
// code on x86-64 gets it on arm64 too, whichever host generates it. The
// programs here are the engine's largest ones, where the AArch64 encodings'
// reach (branches, literals, frame offsets) could run out; the differential
// test and the compile fuzzer hold every other program to the same rule.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/format.h"
#include "engine/native_code.h"
#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

using Processor = NativeCode::Processor;

std::string Repeat(std::string_view text, size_t times) {
  std::string out;
  for (size_t i = 0; i < times; ++i) out += text;
  return out;
}

bool Generates(Processor which, const Script& s) {
  return !NativeCode::GeneratedFor(which, s.code, s.cells.size(), static_cast<size_t>(s.first_local),
                                   s.ClearedEnd())
              .bytes.empty();
}

// The most statements `statement` that fit in one script after `prologue`,
// inside `open` ... `close`.
std::string Filled(std::string_view globals, std::string_view prologue, std::string_view open,
                   std::string_view statement, std::string_view close) {
  size_t fits = 0;
  for (size_t step = 1024; step > 0; step /= 2) {
    const std::string body = std::string(prologue) + std::string(open) + Repeat(statement, fits + step) +
                             "X := 0" + std::string(close);
    if (Compile(ScriptWith(globals, body)).Ok()) fits += step;
  }
  return ScriptWith(globals, std::string(prologue) + std::string(open) + Repeat(statement, fits) + "X := 0" +
                                 std::string(close));
}

// Calls as deep in the stack as a script can put them: every slot register
// below them is live, so each call saves and restores them all.
std::string DeepCalls(size_t operands) {
  std::string sum = "Sin(A)";
  for (int k = 0; k < 15; ++k) sum += " + Sin(A)";
  return "X := " + Repeat("A + (", operands) + sum + Repeat(")", operands) + ";\n";
}

TEST(NativeCoverageTest, LargestProgramsGetMachineCodeOnBothProcessors) {
  const std::string globals = "var A, X : Double; I : Integer; T : Array [0..65000] of Double;\n";
  // The deepest calls that compile inside an if.
  std::string deepest;
  for (size_t operands = 30; operands > 0 && deepest.empty(); --operands) {
    if (Compile(ScriptWith(globals, "if Data > 0.5 then begin\n" + DeepCalls(operands) + "X := 0 end"))
            .Ok()) {
      deepest = DeepCalls(operands);
    }
  }
  ASSERT_FALSE(deepest.empty());
  struct LargeCase {
    const char* name;
    std::string source;
  };
  // A constant first, so that the sample entry reads the constant pool from
  // before all three copies of the body; a branch over the whole body.
  const LargeCase cases[] = {
      {"DeepCalls", Filled(globals, "X := 1.25;\n", "if Data > 0.5 then begin\n", deepest, " end")},
      {"FlatCalls", Filled(globals, "X := 1.25;\n", "", "X := Sin(A) + Cos(A) * Power(A, 0.5) + X;\n", "")},
      {"IntegerStores", Filled(globals, "", "if Data > 0.5 then begin\n", "I := A * 3.5;\n", " end")},
      {"FarElements", Filled(globals, "", "", "T[65000] := T[64999 - I] + T[Channel + 60000];\n", "")},
      {"DistinctConstants",
       [&] {
         std::string body;
         for (int k = 0; k < 1300; ++k) body += "X := " + std::to_string(k) + ".5;\n";
         return ScriptWith(globals, body + "X := 0");
       }()},
      {"NestedIfs",
       Filled(globals, "", Repeat("if A > 0.5 then begin\n", 28), "X := X * 1.5 + A;\n", Repeat(" end", 28))},
  };
  for (const LargeCase& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<Script> r = Compile(c.source);
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    EXPECT_GT(r->code.size(), 1000u);
    const bool x86 = Generates(Processor::kX8664, *r);
    EXPECT_TRUE(x86);
    EXPECT_EQ(Generates(Processor::kArm64, *r), x86);
#if defined(__x86_64__) || defined(__aarch64__)
    // And the host runs what its generator made.
    EXPECT_NE(r->compiled.native, nullptr);
#endif
  }
}

#if defined(__aarch64__)
// Calls the block entry `entry` with x19..x28 and d8..d15 holding values of
// its own, as a caller relying on the AAPCS64 would; 0 when all of them
// hold the same values afterwards, else the number of the first changed one
// (19..28 for x19..x28, 8..15 for d8..d15).
// The symbol is the assembly's below, spelt as there.
// NOLINTNEXTLINE(readability-identifier-naming)
extern "C" int quirnelCallKeepingRegisters(const void* entry, double* cells, const double* in, double* out,
                                           size_t frames);
asm(R"(
  .text
  .p2align 2
  .type quirnelCallKeepingRegisters, %function
quirnelCallKeepingRegisters:
  stp x29, x30, [sp, #-160]!
  mov x29, sp
  stp x19, x20, [sp, #16]
  stp x21, x22, [sp, #32]
  stp x23, x24, [sp, #48]
  stp x25, x26, [sp, #64]
  stp x27, x28, [sp, #80]
  stp d8, d9, [sp, #96]
  stp d10, d11, [sp, #112]
  stp d12, d13, [sp, #128]
  stp d14, d15, [sp, #144]
  mov x16, x0
  mov x0, x1
  mov x1, x2
  mov x2, x3
  mov x3, x4
  mov x19, #19
  mov x20, #20
  mov x21, #21
  mov x22, #22
  mov x23, #23
  mov x24, #24
  mov x25, #25
  mov x26, #26
  mov x27, #27
  mov x28, #28
  mov x9, #8
  fmov d8, x9
  mov x9, #9
  fmov d9, x9
  mov x9, #10
  fmov d10, x9
  mov x9, #11
  fmov d11, x9
  mov x9, #12
  fmov d12, x9
  mov x9, #13
  fmov d13, x9
  mov x9, #14
  fmov d14, x9
  mov x9, #15
  fmov d15, x9
  blr x16
  mov x0, #19
  cmp x19, #19
  b.ne 1f
  mov x0, #20
  cmp x20, #20
  b.ne 1f
  mov x0, #21
  cmp x21, #21
  b.ne 1f
  mov x0, #22
  cmp x22, #22
  b.ne 1f
  mov x0, #23
  cmp x23, #23
  b.ne 1f
  mov x0, #24
  cmp x24, #24
  b.ne 1f
  mov x0, #25
  cmp x25, #25
  b.ne 1f
  mov x0, #26
  cmp x26, #26
  b.ne 1f
  mov x0, #27
  cmp x27, #27
  b.ne 1f
  mov x0, #28
  cmp x28, #28
  b.ne 1f
  mov x0, #8
  fmov x9, d8
  cmp x9, #8
  b.ne 1f
  mov x0, #9
  fmov x9, d9
  cmp x9, #9
  b.ne 1f
  mov x0, #10
  fmov x9, d10
  cmp x9, #10
  b.ne 1f
  mov x0, #11
  fmov x9, d11
  cmp x9, #11
  b.ne 1f
  mov x0, #12
  fmov x9, d12
  cmp x9, #12
  b.ne 1f
  mov x0, #13
  fmov x9, d13
  cmp x9, #13
  b.ne 1f
  mov x0, #14
  fmov x9, d14
  cmp x9, #14
  b.ne 1f
  mov x0, #15
  fmov x9, d15
  cmp x9, #15
  b.ne 1f
  mov x0, #0
1:
  ldp x19, x20, [sp, #16]
  ldp x21, x22, [sp, #32]
  ldp x23, x24, [sp, #48]
  ldp x25, x26, [sp, #64]
  ldp x27, x28, [sp, #80]
  ldp d8, d9, [sp, #96]
  ldp d10, d11, [sp, #112]
  ldp d12, d13, [sp, #128]
  ldp d14, d15, [sp, #144]
  ldp x29, x30, [sp], #160
  ret
  .size quirnelCallKeepingRegisters, .-quirnelCallKeepingRegisters
)");

// Scripts that use every slot register and keep cells in the rest, with
// calls between: the block entry saves what the AAPCS64 says a callee saves.
TEST(NativeCoverageTest, BlockEntryKeepsTheCalleeSavedRegisters) {
  std::string globals = "var ";
  std::string body;
  for (int k = 0; k < 12; ++k) {
    globals += base::Sprintf("G%d%s", k, k < 11 ? ", " : " : Double;\n");
    body += base::Sprintf("G%d := G%d * 0.5 + Sin(Data + %d);\n", k, k, k);
  }
  const std::string sources[] = {
      std::string(kDefaultScript),
      ScriptWith(globals, body + "Data := G0 + (G1 + (G2 + (G3 + (G4 + (G5 + (G6 + (G7 + Cos(Data))))))))"),
  };
  for (const std::string& source : sources) {
    base::Result<Script> r = Compile(source);
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    ASSERT_NE(r->compiled.native, nullptr);
    const NativeCode& native = *r->compiled.native;
    CellMemory cells = r->cells;  // with the fault record after the cells
    const double in[4] = {0.25, -0.5, 1.5, 2.0};
    double out[4] = {};
    EXPECT_EQ(quirnelCallKeepingRegisters(native.Instructions().data() + native.BlockEntryOffset(),
                                          cells.data(), in, out, 2),
              0)
        << source;
    // The entries over a host's channels take two channel pointers a side
    // and keep two more registers for them.
    const float in32[2][2] = {{0.25f, 1.5f}, {-0.5f, 2.0f}};
    float out32[2][2] = {};
    const float* in32_channels[2] = {in32[0], in32[1]};
    float* out32_channels[2] = {out32[0], out32[1]};
    EXPECT_EQ(quirnelCallKeepingRegisters(native.Instructions().data() + native.FloatBlockEntryOffset(),
                                          cells.data(), reinterpret_cast<const double*>(in32_channels),
                                          reinterpret_cast<double*>(out32_channels), 2),
              0)
        << source;
    const double in64[2][2] = {{0.25, 1.5}, {-0.5, 2.0}};
    double out64[2][2] = {};
    const double* in64_channels[2] = {in64[0], in64[1]};
    double* out64_channels[2] = {out64[0], out64[1]};
    EXPECT_EQ(quirnelCallKeepingRegisters(native.Instructions().data() + native.DoubleBlockEntryOffset(),
                                          cells.data(), reinterpret_cast<const double*>(in64_channels),
                                          reinterpret_cast<double*>(out64_channels), 2),
              0)
        << source;
  }
}
#endif

}  // namespace
}  // namespace quirnel::testing
