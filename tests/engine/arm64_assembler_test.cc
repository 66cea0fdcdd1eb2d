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

using words = std::vector<uint32_t>;

struct encoding {
  const char* text;  // the instruction as the assembler writes it
  std::function<void(assembler&)> emit;
  words expected;
};

constexpr dreg d(int n) { return dreg{static_cast<uint8_t>(n)}; }
constexpr xreg x(int n) { return xreg{static_cast<uint8_t>(n)}; }

// The words of the code, without the trap that pads it to 8 bytes.
words assemble(const std::function<void(assembler&)>& emit) {
  assembler a;
  emit(a);
  const size_t length = a.position();
  const std::vector<uint8_t> bytes = a.finish();
  words out;
  for (size_t at = 0; at < length; at += 4) {
    out.push_back(uint32_t{bytes[at]} | uint32_t{bytes[at + 1]} << 8 | uint32_t{bytes[at + 2]} << 16 |
                  uint32_t{bytes[at + 3]} << 24);
  }
  return out;
}

class Arm64Encoding : public ::testing::TestWithParam<encoding> {};

TEST_P(Arm64Encoding, MatchesTheInstructionSet) {
  EXPECT_EQ(assemble(GetParam().emit), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Arm64, Arm64Encoding,
    ::testing::Values(
        encoding{"fadd d0, d1, d2", [](assembler& a) { a.fadd(d(0), d(1), d(2)); }, {0x1E622820}},
        encoding{"fsub d31, d8, d16", [](assembler& a) { a.fsub(d(31), d(8), d(16)); }, {0x1E70391F}},
        encoding{"fmul d9, d10, d11", [](assembler& a) { a.fmul(d(9), d(10), d(11)); }, {0x1E6B0949}},
        encoding{"fdiv d3, d30, d29", [](assembler& a) { a.fdiv(d(3), d(30), d(29)); }, {0x1E7D1BC3}},
        encoding{"fmov d0, d24", [](assembler& a) { a.fmov(d(0), d(24)); }, {0x1E604300}},
        encoding{"fabs d4, d25", [](assembler& a) { a.fabs(d(4), d(25)); }, {0x1E60C324}},
        encoding{"fneg d26, d7", [](assembler& a) { a.fneg(d(26), d(7)); }, {0x1E6140FA}},
        encoding{"fsqrt d27, d28", [](assembler& a) { a.fsqrt(d(27), d(28)); }, {0x1E61C39B}},
        encoding{"frintn d1, d2", [](assembler& a) { a.frintn(d(1), d(2)); }, {0x1E644041}},
        encoding{"frintp d3, d4", [](assembler& a) { a.frintp(d(3), d(4)); }, {0x1E64C083}},
        encoding{"frintm d5, d6", [](assembler& a) { a.frintm(d(5), d(6)); }, {0x1E6540C5}},
        encoding{"frintz d31, d30", [](assembler& a) { a.frintz(d(31), d(30)); }, {0x1E65C3DF}},
        encoding{"fcvt s4, d17", [](assembler& a) { a.fcvtToSingle(d(4), d(17)); }, {0x1E624224}},
        encoding{"fcvt d4, s4", [](assembler& a) { a.fcvtFromSingle(d(4), d(4)); }, {0x1E22C084}},
        encoding{"fcmp d7, d10", [](assembler& a) { a.fcmp(d(7), d(10)); }, {0x1E6A20E0}},
        encoding{"fcmp d20, #0.0", [](assembler& a) { a.fcmpZero(d(20)); }, {0x1E602288}},
        encoding{
            "fcsel d0, d1, d2, mi", [](assembler& a) { a.fcsel(d(0), d(1), d(2), cond::mi); }, {0x1E624C20}},
        encoding{"fcsel d18, d19, d20, gt",
                 [](assembler& a) { a.fcsel(d(18), d(19), d(20), cond::gt); },
                 {0x1E74CE72}},
        encoding{"fcvtzs x9, d10", [](assembler& a) { a.fcvtzs(x(9), d(10)); }, {0x9E780149}},
        encoding{"scvtf d7, x9", [](assembler& a) { a.scvtf(d(7), x(9)); }, {0x9E620127}},
        encoding{"scvtf d8, w9", [](assembler& a) { a.scvtfW(d(8), x(9)); }, {0x1E620128}},
        encoding{"ldr d8, [x19, #8]", [](assembler& a) { a.ldr(d(8), x(19), 8); }, {0xFD400668}},
        encoding{"ldr d31, [x19, #32760]", [](assembler& a) { a.ldr(d(31), x(19), 32760); }, {0xFD7FFE7F}},
        encoding{"str d0, [x21, #8]", [](assembler& a) { a.str(d(0), x(21), 8); }, {0xFD0006A0}},
        encoding{"str xzr, [x19, #16]", [](assembler& a) { a.str(kZero, x(19), 16); }, {0xF9000A7F}},
        encoding{"ldr d10, [x10, x9, lsl #3]",
                 [](assembler& a) { a.ldrIndexed(d(10), x(10), x(9)); },
                 {0xFC69794A}},
        encoding{
            "str d9, [x10, x9, lsl #3]", [](assembler& a) { a.strIndexed(d(9), x(10), x(9)); }, {0xFC297949}},
        encoding{"str xzr, [x19, x9, lsl #3]",
                 [](assembler& a) { a.strIndexed(kZero, x(19), x(9)); },
                 {0xF8297A7F}},
        encoding{"stp x29, x30, [sp, #-16]!", [](assembler& a) { a.stpPush(x(29), x(30)); }, {0xA9BF7BFD}},
        encoding{"ldp x29, x30, [sp], #16", [](assembler& a) { a.ldpPop(x(29), x(30)); }, {0xA8C17BFD}},
        encoding{"stp d8, d9, [sp, #48]", [](assembler& a) { a.stp(d(8), d(9), kSp, 48); }, {0x6D0327E8}},
        encoding{
            "ldp d14, d15, [sp, #-64]", [](assembler& a) { a.ldp(d(14), d(15), kSp, -64); }, {0x6D7C3FEE}},
        encoding{"mov x19, x0", [](assembler& a) { a.mov(x(19), x(0)); }, {0xAA0003F3}},
        encoding{"mov x29, sp", [](assembler& a) { a.movFromSp(x(29)); }, {0x910003FD}},
        encoding{"add x20, x20, #16", [](assembler& a) { a.add(x(20), x(20), 16); }, {0x91004294}},
        encoding{"add sp, sp, #4095", [](assembler& a) { a.add(kSp, kSp, 4095); }, {0x913FFFFF}},
        encoding{"sub sp, sp, #8192", [](assembler& a) { a.sub(kSp, kSp, 8192); }, {0xD1400BFF}},
        encoding{"subs x22, x22, #1", [](assembler& a) { a.subs(x(22), x(22), 1); }, {0xF10006D6}},
        encoding{
            "add x10, x19, x10", [](assembler& a) { a.addShifted(x(10), x(19), x(10), 0); }, {0x8B0A026A}},
        encoding{"cmp x9, x10", [](assembler& a) { a.cmp(x(9), x(10)); }, {0xEB0A013F}},
        encoding{"movz x10, #0x2", [](assembler& a) { a.movImmediate(x(10), 2); }, {0xD280004A}},
        encoding{"mov w0, #1", [](assembler& a) { a.movW(x(0), 1); }, {0x52800020}},
        encoding{"cset w9, ne", [](assembler& a) { a.cset(x(9), cond::ne); }, {0x1A9F07E9}},
        encoding{"cset w10, mi", [](assembler& a) { a.cset(x(10), cond::mi); }, {0x1A9F57EA}},
        encoding{"and w9, w9, w10", [](assembler& a) { a.andW(x(9), x(9), x(10)); }, {0x0A0A0129}},
        encoding{"orr w9, w9, w10", [](assembler& a) { a.orrW(x(9), x(9), x(10)); }, {0x2A0A0129}},
        encoding{"sub w9, w9, w10", [](assembler& a) { a.subW(x(9), x(9), x(10)); }, {0x4B0A0129}},
        encoding{"blr x16", [](assembler& a) { a.blr(x(16)); }, {0xD63F0200}},
        encoding{"ret", [](assembler& a) { a.ret(); }, {0xD65F03C0}},
        encoding{"brk #0", [](assembler& a) { a.brk(); }, {0xD4200000}},
        encoding{"movz x16, #0x2; movk x16, #0xbeef, lsl #16; movk x16, #0x1234, lsl #48",
                 [](assembler& a) { a.movImmediate(x(16), 0x12340000BEEF0002); },
                 {0xD2800050, 0xF2B7DDF0, 0xF2E24690}},
        encoding{"movz x9, #0x0", [](assembler& a) { a.movImmediate(x(9), 0); }, {0xD2800009}}),
    [](const ::testing::TestParamInfo<encoding>& p) { return "Row" + std::to_string(p.index); });

// b fwd; brk; fwd: b.ne top; cbz x22, lit; brk; lit: ldr d0, pool; brk;
// pool (after the pad word): .quad 1.0
TEST(Arm64Assembler, ResolvesBranchesAndLiteralsBothWays) {
  assembler a;
  const label top = a.newLabel();
  const label forward = a.newLabel();
  const label literal = a.newLabel();
  a.bind(top);
  a.b(forward);
  a.brk();
  a.bind(forward);
  a.bCond(cond::ne, top);
  a.cbz(x(22), literal);
  a.brk();
  a.bind(literal);
  a.ldrConstant(d(0), 1.0);
  a.ldrConstant(d(1), 1.0);  // the same constant shares its entry
  const std::vector<uint8_t> bytes = a.finish();
  ASSERT_EQ(bytes.size(), 8u * 4 + 8);
  auto word = [&bytes](size_t k) {
    return uint32_t{bytes[4 * k]} | uint32_t{bytes[4 * k + 1]} << 8 | uint32_t{bytes[4 * k + 2]} << 16 |
           uint32_t{bytes[4 * k + 3]} << 24;
  };
  EXPECT_EQ(word(0), 0x14000002u);  // b +8
  EXPECT_EQ(word(2), 0x54FFFFC1u);  // b.ne -8
  EXPECT_EQ(word(3), 0xB4000056u);  // cbz x22, +8
  EXPECT_EQ(word(5), 0x5C000060u);  // ldr d0, +12: the pool after the pad word
  EXPECT_EQ(word(6), 0x5C000041u);  // ldr d1, +8
  EXPECT_EQ(word(7), 0xD4200000u);  // the pad
  EXPECT_EQ(word(8), 0u);
  EXPECT_EQ(word(9), 0x3FF00000u);
}

TEST(Arm64Assembler, RefusesWhatItCannotEncode) {
  assembler a;
  EXPECT_THROW(a.ldr(d(0), x(19), 32768), std::length_error);
  EXPECT_THROW(a.ldr(d(0), x(19), 4), std::length_error);
  EXPECT_THROW(a.add(x(0), x(0), 4097), std::length_error);
  EXPECT_THROW(a.stp(d(8), d(9), kSp, 512), std::length_error);
}

}  // namespace
}  // namespace quirnel::arm64
