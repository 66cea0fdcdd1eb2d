// Encodings checked against the instruction set's tables, one row per form
// the native translator relies on: extended registers in either operand,
// the three memory forms, wide integer forms and immediates.
#include "engine/x86_64_assembler.h"

#include <gtest/gtest.h>

#include <bit>
#include <functional>
#include <vector>

namespace quirnel::x86_64 {
namespace {

using bytes = std::vector<uint8_t>;

struct encoding {
  const char* name;
  std::function<void(assembler&)> emit;
  bytes expected;
};

bytes assemble(const std::function<void(assembler&)>& emit) {
  assembler a;
  emit(a);
  return a.finish();
}

class AssemblerEncoding : public ::testing::TestWithParam<encoding> {};

TEST_P(AssemblerEncoding, MatchesTheInstructionSet) {
  bytes got = assemble(GetParam().emit);
  // finish() pads to 16 bytes before the (here empty) pool.
  bytes want = GetParam().expected;
  while (want.size() % 16 != 0) want.push_back(0xCC);
  EXPECT_EQ(got, want);
}

constexpr xmm x0{0}, x1{1}, x2{2}, x3{3}, x9{9}, x12{12}, x13{13}, x14{14}, x15{15};

INSTANTIATE_TEST_SUITE_P(
    X86_64, AssemblerEncoding,
    ::testing::Values(
        encoding{"LoadCell", [](assembler& a) { a.movsd(x0, memory::at(gpr::rdi, 8)); },
                 {0xF2, 0x0F, 0x10, 0x87, 0x08, 0, 0, 0}},
        encoding{"LoadIntoExtendedRegister", [](assembler& a) { a.movsd(x12, memory::at(gpr::rdi, 8)); },
                 {0xF2, 0x44, 0x0F, 0x10, 0xA7, 0x08, 0, 0, 0}},
        encoding{"StoreToStackSlot", [](assembler& a) { a.movsd(memory::at(gpr::rsp, 16), x9); },
                 {0xF2, 0x44, 0x0F, 0x11, 0x8C, 0x24, 0x10, 0, 0, 0}},
        encoding{"LoadArrayElement",
                 [](assembler& a) { a.movsd(x3, memory::element(gpr::rdi, gpr::rax, 24)); },
                 {0xF2, 0x0F, 0x10, 0x9C, 0xC7, 0x18, 0, 0, 0}},
        encoding{"LoadThroughFramePointer", [](assembler& a) { a.movsd(x0, memory::at(gpr::rbp, 8)); },
                 {0xF2, 0x0F, 0x10, 0x85, 0x08, 0, 0, 0}},
        encoding{"CopyRegister", [](assembler& a) { a.movapd(x13, x2); }, {0x66, 0x44, 0x0F, 0x28, 0xEA}},
        encoding{"AddExtendedSource", [](assembler& a) { a.addsd(x1, x14); }, {0xF2, 0x41, 0x0F, 0x58, 0xCE}},
        encoding{"CompareWithPredicate", [](assembler& a) { a.cmpsd(x15, x0, compare::less); },
                 {0xF2, 0x44, 0x0F, 0xC2, 0xF8, 0x01}},
        encoding{"RoundTowardZero", [](assembler& a) { a.roundsd(x2, x2, kRoundTowardZero); },
                 {0x66, 0x0F, 0x3A, 0x0B, 0xD2, 0x0B}},
        encoding{"RoundDown", [](assembler& a) { a.roundsd(x3, x3, kRoundDown); },
                 {0x66, 0x0F, 0x3A, 0x0B, 0xDB, 0x09}},
        encoding{"SquareRoot", [](assembler& a) { a.sqrtsd(x1, x14); }, {0xF2, 0x41, 0x0F, 0x51, 0xCE}},
        encoding{"Minimum", [](assembler& a) { a.minsd(x0, x13); }, {0xF2, 0x41, 0x0F, 0x5D, 0xC5}},
        encoding{"Maximum", [](assembler& a) { a.maxsd(x13, x2); }, {0xF2, 0x44, 0x0F, 0x5F, 0xEA}},
        encoding{"TruncateToInteger", [](assembler& a) { a.cvttsd2si(gpr::rax, x14); },
                 {0xF2, 0x49, 0x0F, 0x2C, 0xC6}},
        encoding{"IntegerToDouble", [](assembler& a) { a.cvtsi2sd(x15, gpr::rax); },
                 {0xF2, 0x4C, 0x0F, 0x2A, 0xF8}},
        encoding{"CompareImmediate", [](assembler& a) { a.cmp(gpr::rax, 2); }, {0x48, 0x81, 0xF8, 0x02, 0, 0, 0}},
        encoding{"PushPop",
                 [](assembler& a) {
                   a.push(gpr::r15);
                   a.pop(gpr::rbx);
                 },
                 {0x41, 0x57, 0x5B}},
        encoding{"MoveRegister", [](assembler& a) { a.mov(gpr::rbp, gpr::rdx); }, {0x48, 0x89, 0xD5}},
        encoding{"Decrement", [](assembler& a) { a.dec(gpr::r15); }, {0x49, 0xFF, 0xCF}},
        encoding{"SaveCellsPointer", [](assembler& a) { a.mov(memory::at(gpr::rsp, 8), gpr::rdi); },
                 {0x48, 0x89, 0xBC, 0x24, 0x08, 0, 0, 0}},
        encoding{"ForwardJump",
                 [](assembler& a) {
                   label l = a.newLabel();
                   a.jumpIf(condition::equal, l);
                   a.ret();
                   a.bind(l);
                 },
                 {0x0F, 0x84, 0x01, 0, 0, 0, 0xC3}}),
    [](const ::testing::TestParamInfo<encoding>& p) { return p.param.name; });

TEST(AssemblerTest, PoolConstantsFollowTheCodeAlignedAndShared) {
  assembler a;
  a.ucomisd(x14, memory::pool(a.constant(2.5)));
  a.roundsd(x0, x0, kRoundTowardZero);
  a.subsd(x1, memory::pool(a.constant(2.5)));
  bytes got = a.finish();
  // 9 + 6 + 8 bytes of code, padding to 32, then one shared 16-byte entry.
  ASSERT_EQ(got.size(), 48u);
  auto disp = [&got](size_t at) {
    return static_cast<int32_t>(got[at] | got[at + 1] << 8 | got[at + 2] << 16 | got[at + 3] << 24);
  };
  EXPECT_EQ(disp(5), 32 - 9);
  EXPECT_EQ(disp(15 + 4), 32 - 23);
  uint64_t value = 0;
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(got[32 + static_cast<size_t>(i)]) << (8 * i);
  EXPECT_EQ(std::bit_cast<double>(value), 2.5);
}

}  // namespace
}  // namespace quirnel::x86_64
