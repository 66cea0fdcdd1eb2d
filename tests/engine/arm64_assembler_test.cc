// Encodings checked against the instruction set's encoding tables, one row
// per form the AArch64 generator relies on, each word as the GNU assembler
// for aarch64 gives it for the text in the row: extreme register numbers,
// the scaled and register-offset loads and stores, pairs, immediates up to
// their limits, and branches and literal loads resolved in both directions.
#include "engine/arm64_assembler.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace quirnel::arm64 {
namespace {

using Words = std::vector<uint32_t>;

// One row of the table. Only emit and expected decide the outcome; the text is shown when a row
// fails and is never parsed, so it must be kept in step with the call by hand.
struct Encoding {
  const char* text;  // the instruction as the assembler writes it
  // Called with an assembler that holds no code yet, so a row may append one instruction or
  // several.
  std::function<void(Assembler&)> emit;
  // In emission order. The vectors are compared whole, so a missing or extra word fails as surely
  // as a wrong one.
  Words expected;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const Encoding& c, std::ostream* os) { *os << c.text; }
};

// The cast is needed because braces reject a narrowing from int. It checks no range: 256 would
// wrap to register 0, so rows must stay within 0 to 31.
constexpr Dreg D(int n) { return Dreg{static_cast<uint8_t>(n)}; }
// Also names the operand of the 32-bit forms, where the method picks the width: ScvtfW with X(9)
// stands for w9. Number 31 is the zero register in the fmov row.
constexpr Xreg X(int n) { return Xreg{static_cast<uint8_t>(n)}; }

// The words of the code, without the trap that pads it to 8 bytes.
Words Assemble(const std::function<void(Assembler&)>& emit) {
  Assembler a;
  emit(a);
  // Taken before Finish, which may append the padding word. A row of one instruction has length 4,
  // so the loop below reads one word and leaves the rest.
  const size_t length = a.Position();
  const std::vector<uint8_t> bytes = a.Finish();
  Words out;
  for (size_t at = 0; at < length; at += 4) {
    // Instructions are stored low byte first: ret, 0xD65F03C0, lies in memory as C0 03 5F D6.
    // Widening each byte before its shift keeps the arithmetic unsigned when the top byte is 0x80
    // or more.
    out.push_back(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                  uint32_t{bytes[at + 3]} << 24);
  }
  return out;
}

class Arm64Encoding : public ::testing::TestWithParam<Encoding> {};

TEST_P(Arm64Encoding, MatchesTheInstructionSet) {
  EXPECT_EQ(Assemble(GetParam().emit), GetParam().expected) << GetParam().text;
}

// Rows sit at the edges of their fields. Offset 32760 is stored as 32760 / 8 = 4095, the largest
// 12-bit value, and 8192 as 2 with the shift-by-12 bit set. Cset stores the inverse condition: ne
// (1) appears as 0, mi (4) as 5. The constant 0x12340000BEEF0002 takes three words because its
// zero halfword is skipped, while plain 0 still needs one movz. Tests are named by index, since
// the text holds spaces and commas that googletest does not accept in names; a row inserted in the
// middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(
    Arm64, Arm64Encoding,
    ::testing::Values(
        Encoding{"fadd d0, d1, d2", [](Assembler& a) { a.Fadd(D(0), D(1), D(2)); }, {0x1E622820}},
        Encoding{"fsub d31, d8, d16", [](Assembler& a) { a.Fsub(D(31), D(8), D(16)); }, {0x1E70391F}},
        Encoding{"fmul d9, d10, d11", [](Assembler& a) { a.Fmul(D(9), D(10), D(11)); }, {0x1E6B0949}},
        Encoding{"fdiv d3, d30, d29", [](Assembler& a) { a.Fdiv(D(3), D(30), D(29)); }, {0x1E7D1BC3}},
        Encoding{"fmov d0, d24", [](Assembler& a) { a.Fmov(D(0), D(24)); }, {0x1E604300}},
        Encoding{"fmov d20, xzr", [](Assembler& a) { a.FmovFromGeneral(D(20), X(31)); }, {0x9E6703F4}},
        Encoding{"fabs d4, d25", [](Assembler& a) { a.Fabs(D(4), D(25)); }, {0x1E60C324}},
        Encoding{"fneg d26, d7", [](Assembler& a) { a.Fneg(D(26), D(7)); }, {0x1E6140FA}},
        Encoding{"fsqrt d27, d28", [](Assembler& a) { a.Fsqrt(D(27), D(28)); }, {0x1E61C39B}},
        Encoding{"frintn d1, d2", [](Assembler& a) { a.Frintn(D(1), D(2)); }, {0x1E644041}},
        Encoding{"frintp d3, d4", [](Assembler& a) { a.Frintp(D(3), D(4)); }, {0x1E64C083}},
        Encoding{"frintm d5, d6", [](Assembler& a) { a.Frintm(D(5), D(6)); }, {0x1E6540C5}},
        Encoding{"frintz d31, d30", [](Assembler& a) { a.Frintz(D(31), D(30)); }, {0x1E65C3DF}},
        Encoding{"fcvt s4, d17", [](Assembler& a) { a.FcvtToSingle(D(4), D(17)); }, {0x1E624224}},
        Encoding{"fcvt d4, s4", [](Assembler& a) { a.FcvtFromSingle(D(4), D(4)); }, {0x1E22C084}},
        Encoding{"fcmp d7, d10", [](Assembler& a) { a.Fcmp(D(7), D(10)); }, {0x1E6A20E0}},
        Encoding{"fcmp d20, #0.0", [](Assembler& a) { a.FcmpZero(D(20)); }, {0x1E602288}},
        Encoding{
            "fcsel d0, d1, d2, mi", [](Assembler& a) { a.Fcsel(D(0), D(1), D(2), Cond::kMi); }, {0x1E624C20}},
        Encoding{"fcsel d18, d19, d20, gt",
                 [](Assembler& a) { a.Fcsel(D(18), D(19), D(20), Cond::kGt); },
                 {0x1E74CE72}},
        Encoding{"fcvtzs x9, d10", [](Assembler& a) { a.Fcvtzs(X(9), D(10)); }, {0x9E780149}},
        Encoding{"scvtf d7, x9", [](Assembler& a) { a.Scvtf(D(7), X(9)); }, {0x9E620127}},
        Encoding{"scvtf d8, w9", [](Assembler& a) { a.ScvtfW(D(8), X(9)); }, {0x1E620128}},
        Encoding{"ldr d8, [x19, #8]", [](Assembler& a) { a.Ldr(D(8), X(19), 8); }, {0xFD400668}},
        Encoding{"ldr d31, [x19, #32760]", [](Assembler& a) { a.Ldr(D(31), X(19), 32760); }, {0xFD7FFE7F}},
        Encoding{"str d0, [x21, #8]", [](Assembler& a) { a.Str(D(0), X(21), 8); }, {0xFD0006A0}},
        Encoding{"str xzr, [x19, #16]", [](Assembler& a) { a.Str(kZero, X(19), 16); }, {0xF9000A7F}},
        Encoding{"ldr d10, [x10, x9, lsl #3]",
                 [](Assembler& a) { a.LdrIndexed(D(10), X(10), X(9)); },
                 {0xFC69794A}},
        Encoding{
            "str d9, [x10, x9, lsl #3]", [](Assembler& a) { a.StrIndexed(D(9), X(10), X(9)); }, {0xFC297949}},
        Encoding{"str xzr, [x19, x9, lsl #3]",
                 [](Assembler& a) { a.StrIndexed(kZero, X(19), X(9)); },
                 {0xF8297A7F}},
        Encoding{"stp x29, x30, [sp, #-16]!", [](Assembler& a) { a.StpPush(X(29), X(30)); }, {0xA9BF7BFD}},
        Encoding{"ldp x29, x30, [sp], #16", [](Assembler& a) { a.LdpPop(X(29), X(30)); }, {0xA8C17BFD}},
        Encoding{"stp d8, d9, [sp, #48]", [](Assembler& a) { a.Stp(D(8), D(9), kSp, 48); }, {0x6D0327E8}},
        Encoding{
            "ldp d14, d15, [sp, #-64]", [](Assembler& a) { a.Ldp(D(14), D(15), kSp, -64); }, {0x6D7C3FEE}},
        Encoding{"mov x19, x0", [](Assembler& a) { a.Mov(X(19), X(0)); }, {0xAA0003F3}},
        Encoding{"mov x29, sp", [](Assembler& a) { a.MovFromSp(X(29)); }, {0x910003FD}},
        Encoding{"add x20, x20, #16", [](Assembler& a) { a.Add(X(20), X(20), 16); }, {0x91004294}},
        Encoding{"add sp, sp, #4095", [](Assembler& a) { a.Add(kSp, kSp, 4095); }, {0x913FFFFF}},
        Encoding{"sub sp, sp, #8192", [](Assembler& a) { a.Sub(kSp, kSp, 8192); }, {0xD1400BFF}},
        Encoding{"subs x22, x22, #1", [](Assembler& a) { a.Subs(X(22), X(22), 1); }, {0xF10006D6}},
        Encoding{
            "add x10, x19, x10", [](Assembler& a) { a.AddShifted(X(10), X(19), X(10), 0); }, {0x8B0A026A}},
        Encoding{"cmp x9, x10", [](Assembler& a) { a.Cmp(X(9), X(10)); }, {0xEB0A013F}},
        Encoding{"movz x10, #0x2", [](Assembler& a) { a.MovImmediate(X(10), 2); }, {0xD280004A}},
        Encoding{"mov w0, #1", [](Assembler& a) { a.MovW(X(0), 1); }, {0x52800020}},
        Encoding{"cset w9, ne", [](Assembler& a) { a.Cset(X(9), Cond::kNe); }, {0x1A9F07E9}},
        Encoding{"cset w10, mi", [](Assembler& a) { a.Cset(X(10), Cond::kMi); }, {0x1A9F57EA}},
        Encoding{"and w9, w9, w10", [](Assembler& a) { a.AndW(X(9), X(9), X(10)); }, {0x0A0A0129}},
        Encoding{"orr w9, w9, w10", [](Assembler& a) { a.OrrW(X(9), X(9), X(10)); }, {0x2A0A0129}},
        Encoding{"sub w9, w9, w10", [](Assembler& a) { a.SubW(X(9), X(9), X(10)); }, {0x4B0A0129}},
        Encoding{"blr x16", [](Assembler& a) { a.Blr(X(16)); }, {0xD63F0200}},
        Encoding{"ret", [](Assembler& a) { a.Ret(); }, {0xD65F03C0}},
        Encoding{"brk #0", [](Assembler& a) { a.Brk(); }, {0xD4200000}},
        Encoding{"movz x16, #0x2; movk x16, #0xbeef, lsl #16; movk x16, #0x1234, lsl #48",
                 [](Assembler& a) { a.MovImmediate(X(16), 0x12340000BEEF0002); },
                 {0xD2800050, 0xF2B7DDF0, 0xF2E24690}},
        Encoding{"movz x9, #0x0", [](Assembler& a) { a.MovImmediate(X(9), 0); }, {0xD2800009}}),
    [](const ::testing::TestParamInfo<Encoding>& p) { return "Row" + std::to_string(p.index); });

// b fwd; brk; fwd: b.ne top; cbz x22, lit; brk; lit: ldr d0, pool; brk;
// pool (after the pad word): .quad 1.0
TEST(Arm64Assembler, ResolvesBranchesAndLiteralsBothWays) {
  Assembler a;
  const Label top = a.NewLabel();
  const Label forward = a.NewLabel();
  const Label literal = a.NewLabel();
  // Bound at offset 0 before any code, so the later conditional branch is the backward case; the
  // other two labels are used before they are bound.
  a.Bind(top);
  a.B(forward);
  // Keeps the target two words away, so a correct offset differs from plain fall-through.
  a.Brk();
  a.Bind(forward);
  a.BCond(Cond::kNe, top);
  a.Cbz(X(22), literal);
  a.Brk();
  a.Bind(literal);
  a.LdrConstant(D(0), 1.0);
  a.LdrConstant(D(1), 1.0);  // the same constant shares its entry
  const std::vector<uint8_t> bytes = a.Finish();
  // An assertion, because word(9) reads up to byte 39. Seven instructions take 28 bytes, the pad
  // brings them to 32 and one double makes 40; a second pool entry for the repeated constant would
  // give 48.
  ASSERT_EQ(bytes.size(), 8u * 4 + 8);
  auto word = [&bytes](size_t k) {
    return uint32_t{bytes[4 * k]} | uint32_t{bytes[4 * k + 1]} << 8 | uint32_t{bytes[4 * k + 2]} << 16 |
           uint32_t{bytes[4 * k + 3]} << 24;
  };
  // Offsets count words from the branch itself: from byte 0 to byte 8 is 2.
  EXPECT_EQ(word(0), 0x14000002u);  // b +8
  // From byte 8 back to 0 is -2, held as a 19-bit two's complement number above the condition,
  // whose low bits are 1 for ne.
  EXPECT_EQ(word(2), 0x54FFFFC1u);  // b.ne -8
  EXPECT_EQ(word(3), 0xB4000056u);  // cbz x22, +8
  // The load is at byte 20 and the pool at 32, so the field holds 3. The next load is one word
  // nearer and holds 2.
  EXPECT_EQ(word(5), 0x5C000060u);  // ldr d0, +12: the pool after the pad word
  EXPECT_EQ(word(6), 0x5C000041u);  // ldr d1, +8
  EXPECT_EQ(word(7), 0xD4200000u);  // the pad
  // The bits of 1.0 are 0x3FF0000000000000, stored low word first.
  EXPECT_EQ(word(8), 0u);
  EXPECT_EQ(word(9), 0x3FF00000u);
}

TEST(Arm64Assembler, RefusesWhatItCannotEncode) {
  Assembler a;
  // 32768 / 8 = 4096, one more than the 12-bit field holds.
  EXPECT_THROW(a.Ldr(D(0), X(19), 32768), std::length_error);
  // The offset is stored in units of 8, so 4 has no encoding in this form.
  EXPECT_THROW(a.Ldr(D(0), X(19), 4), std::length_error);
  // Above 4095 an immediate must be a multiple of 4096, and 4097 is not.
  EXPECT_THROW(a.Add(X(0), X(0), 4097), std::length_error);
  // Pair offsets are a signed 7-bit count of 8 bytes, at most 63 * 8 = 504; 512 would need 64.
  EXPECT_THROW(a.Stp(D(8), D(9), kSp, 512), std::length_error);
}

}  // namespace
}  // namespace quirnel::arm64
