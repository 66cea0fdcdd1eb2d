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

using Bytes = std::vector<uint8_t>;

// Each row pairs a small emitting function with the exact bytes it must yield, and one
// parameterised test runs every row through a fresh assembler and compares the whole output. Two
// further tests cover what a row of fixed bytes shows poorly: constants placed after the code, and
// the displacements that reach them.
struct Encoding {
  const char* name;
  std::function<void(Assembler&)> emit;
  // Holds the code bytes alone; the test adds the padding, so a row needs no filler of its own.
  Bytes expected;
  // The case's name in test names (not its bytes, which hold pointers).
  friend void PrintTo(const Encoding& c, std::ostream* os) { *os << c.name; }
};

// A new assembler for each call keeps labels and pool constants of one case out of the next.
Bytes Assemble(const std::function<void(Assembler&)>& emit) {
  Assembler a;
  emit(a);
  return a.Finish();
}

class AssemblerEncoding : public ::testing::TestWithParam<Encoding> {};

// The comparison covers length and filler too, so a stray extra byte or an unexpected pool entry
// also fails. CopyRegister's 5 bytes, for example, are extended by eleven 0xCC to 16.
TEST_P(AssemblerEncoding, MatchesTheInstructionSet) {
  Bytes got = Assemble(GetParam().emit);
  // finish() pads to 16 bytes before the (here empty) pool.
  Bytes want = GetParam().expected;
  while (want.size() % 16 != 0) want.push_back(0xCC);
  EXPECT_EQ(got, want);
}

// Registers 8 and up need a REX bit besides the three bits in ModRM: kX12 is the extension bit
// plus 4. Mixing low and high numbers lets the rows exercise the prefix on either operand.
constexpr Xmm kX0{0}, kX1{1}, kX2{2}, kX3{3}, kX9{9}, kX12{12}, kX13{13}, kX14{14}, kX15{15};

// Memory rows expect a 32-bit displacement even where 8 bits would do, so instruction length
// doesn't depend on the offset. An rsp base adds a SIB byte, 0x24. The mandatory F2 or 66 comes
// before any REX prefix. Row names become test names, so they must be unique and alphanumeric.
INSTANTIATE_TEST_SUITE_P(
    X86_64, AssemblerEncoding,
    ::testing::Values(
        Encoding{"LoadCell", [](Assembler& a) { a.Movsd(kX0, Memory::At(Gpr::kRdi, 8)); },
                 {0xF2, 0x0F, 0x10, 0x87, 0x08, 0, 0, 0}},
        Encoding{"LoadIntoExtendedRegister", [](Assembler& a) { a.Movsd(kX12, Memory::At(Gpr::kRdi, 8)); },
                 {0xF2, 0x44, 0x0F, 0x10, 0xA7, 0x08, 0, 0, 0}},
        Encoding{"StoreToStackSlot", [](Assembler& a) { a.Movsd(Memory::At(Gpr::kRsp, 16), kX9); },
                 {0xF2, 0x44, 0x0F, 0x11, 0x8C, 0x24, 0x10, 0, 0, 0}},
        Encoding{"LoadArrayElement",
                 [](Assembler& a) { a.Movsd(kX3, Memory::Element(Gpr::kRdi, Gpr::kRax, 24)); },
                 {0xF2, 0x0F, 0x10, 0x9C, 0xC7, 0x18, 0, 0, 0}},
        Encoding{"LoadThroughFramePointer", [](Assembler& a) { a.Movsd(kX0, Memory::At(Gpr::kRbp, 8)); },
                 {0xF2, 0x0F, 0x10, 0x85, 0x08, 0, 0, 0}},
        Encoding{"CopyRegister", [](Assembler& a) { a.Movapd(kX13, kX2); }, {0x66, 0x44, 0x0F, 0x28, 0xEA}},
        Encoding{"AddExtendedSource", [](Assembler& a) { a.Addsd(kX1, kX14); }, {0xF2, 0x41, 0x0F, 0x58, 0xCE}},
        Encoding{"CompareWithPredicate", [](Assembler& a) { a.Cmpsd(kX15, kX0, Compare::kLess); },
                 {0xF2, 0x44, 0x0F, 0xC2, 0xF8, 0x01}},
        Encoding{"MultiplyByCell", [](Assembler& a) { a.Mulsd(kX0, Memory::At(Gpr::kRdi, 16)); },
                 {0xF2, 0x0F, 0x59, 0x87, 0x10, 0, 0, 0}},
        Encoding{"DivideExtendedByCell", [](Assembler& a) { a.Divsd(kX9, Memory::At(Gpr::kRdi, 8)); },
                 {0xF2, 0x44, 0x0F, 0x5E, 0x8F, 0x08, 0, 0, 0}},
        Encoding{"AddStackSlot", [](Assembler& a) { a.Addsd(kX2, Memory::At(Gpr::kRsp, 8)); },
                 {0xF2, 0x0F, 0x58, 0x94, 0x24, 0x08, 0, 0, 0}},
        Encoding{"CompareWithCell", [](Assembler& a) { a.Cmpsd(kX1, Memory::At(Gpr::kRdi, 8), Compare::kLess); },
                 {0xF2, 0x0F, 0xC2, 0x8F, 0x08, 0, 0, 0, 0x01}},
        Encoding{"RoundTowardZero", [](Assembler& a) { a.Roundsd(kX2, kX2, kRoundTowardZero); },
                 {0x66, 0x0F, 0x3A, 0x0B, 0xD2, 0x0B}},
        Encoding{"RoundDown", [](Assembler& a) { a.Roundsd(kX3, kX3, kRoundDown); },
                 {0x66, 0x0F, 0x3A, 0x0B, 0xDB, 0x09}},
        Encoding{"SquareRoot", [](Assembler& a) { a.Sqrtsd(kX1, kX14); }, {0xF2, 0x41, 0x0F, 0x51, 0xCE}},
        Encoding{"Minimum", [](Assembler& a) { a.Minsd(kX0, kX13); }, {0xF2, 0x41, 0x0F, 0x5D, 0xC5}},
        Encoding{"Maximum", [](Assembler& a) { a.Maxsd(kX13, kX2); }, {0xF2, 0x44, 0x0F, 0x5F, 0xEA}},
        Encoding{"TruncateToInteger", [](Assembler& a) { a.Cvttsd2si(Gpr::kRax, kX14); },
                 {0xF2, 0x49, 0x0F, 0x2C, 0xC6}},
        Encoding{"IntegerToDouble", [](Assembler& a) { a.Cvtsi2sd(kX15, Gpr::kRax); },
                 {0xF2, 0x4C, 0x0F, 0x2A, 0xF8}},
        Encoding{"CompareImmediate", [](Assembler& a) { a.Cmp(Gpr::kRax, 2); }, {0x48, 0x81, 0xF8, 0x02, 0, 0, 0}},
        Encoding{"PushPop",
                 [](Assembler& a) {
                   // Only r15 needs a prefix, 0x41; rbx is popped with the single byte 0x5B.
                   a.Push(Gpr::kR15);
                   a.Pop(Gpr::kRbx);
                 },
                 {0x41, 0x57, 0x5B}},
        Encoding{"MoveRegister", [](Assembler& a) { a.Mov(Gpr::kRbp, Gpr::kRdx); }, {0x48, 0x89, 0xD5}},
        Encoding{"Decrement", [](Assembler& a) { a.Dec(Gpr::kR15); }, {0x49, 0xFF, 0xCF}},
        Encoding{"SaveCellsPointer", [](Assembler& a) { a.Mov(Memory::At(Gpr::kRsp, 8), Gpr::kRdi); },
                 {0x48, 0x89, 0xBC, 0x24, 0x08, 0, 0, 0}},
        Encoding{"ForwardJump",
                 [](Assembler& a) {
                   Label l = a.NewLabel();
                   // The label is still unbound here, so the distance can only be filled in later.
                   // It counts from the end of the six-byte jump and skips the one-byte return,
                   // hence 1.
                   a.JumpIf(Condition::kEqual, l);
                   a.Ret();
                   a.Bind(l);
                 },
                 {0x0F, 0x84, 0x01, 0, 0, 0, 0xC3}},
        Encoding{"JumpBelowOrEqual",
                 [](Assembler& a) {
                   Label l = a.NewLabel();
                   a.JumpIf(Condition::kBelowEqual, l);
                   // Bound directly after the jump, the label gives a distance of 0.
                   a.Bind(l);
                 },
                 {0x0F, 0x86, 0, 0, 0, 0}}),
    [](const ::testing::TestParamInfo<Encoding>& p) { return p.param.name; });

TEST(AssemblerTest, PoolConstantsFollowTheCodeAlignedAndShared) {
  Assembler a;
  a.Ucomisd(kX14, Memory::Pool(a.Constant(2.5)));
  a.Roundsd(kX0, kX0, kRoundTowardZero);
  // Asks for the same value a second time; a separate entry would make the output 64 bytes instead
  // of 48.
  a.Subsd(kX1, Memory::Pool(a.Constant(2.5)));
  Bytes got = a.Finish();
  // 9 + 6 + 8 bytes of code, padding to 32, then one shared 16-byte entry.
  ASSERT_EQ(got.size(), 48u);
  // Reads a little-endian 32-bit displacement starting at the given offset.
  auto disp = [&got](size_t at) {
    return static_cast<int32_t>(got[at] | got[at + 1] << 8 | got[at + 2] << 16 | got[at + 3] << 24);
  };
  // Displacements count from the end of their instruction. The first ends at 9, so it holds 23;
  // the third starts at 15, has four bytes before its displacement and ends at 23, so it holds 9.
  EXPECT_EQ(disp(5), 32 - 9);
  EXPECT_EQ(disp(15 + 4), 32 - 23);
  uint64_t value = 0;
  // Each byte is widened before shifting, because shifts of up to 56 bits don't fit an int.
  for (int i = 0; i < 8; ++i) value |= static_cast<uint64_t>(got[32 + static_cast<size_t>(i)]) << (8 * i);
  EXPECT_EQ(std::bit_cast<double>(value), 2.5);
}

// The predicate byte follows the displacement but still belongs to the instruction, so the
// distance is 16 - 9 = 7. Counting from the end of the displacement field would give 8 and address
// the wrong bytes.
TEST(AssemblerTest, PoolDisplacementCountsTheImmediateAfterIt) {
  Assembler a;
  a.Cmpsd(kX0, Memory::Pool(a.Constant(1.0)), Compare::kLessEqual);
  Bytes got = a.Finish();
  // F2 0F C2 05 disp32 02: nine bytes, the entry at 16.
  ASSERT_EQ(got.size(), 32u);
  const auto disp = static_cast<int32_t>(got[4] | got[5] << 8 | got[6] << 16 | got[7] << 24);
  EXPECT_EQ(disp, 16 - 9);
  EXPECT_EQ(got[8], 0x02);
}

}  // namespace
}  // namespace quirnel::x86_64
