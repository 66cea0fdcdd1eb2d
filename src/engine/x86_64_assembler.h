// A small x86-64 assembler: exactly the scalar-double SSE instructions, the
// few integer instructions and the jumps that the native translator emits,
// with forward labels and a pool of 16-byte constants placed after the code
// and addressed relative to the instruction pointer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <map>
#include <utility>
#include <vector>

namespace quirnel::x86_64 {

struct Xmm {
  uint8_t n;
  friend bool operator==(Xmm, Xmm) = default;
};

// The general registers the generated code touches.
enum class Gpr : uint8_t {
  kRax = 0,
  kRcx = 1,
  kRdx = 2,
  kRbx = 3,
  kRsp = 4,
  kRbp = 5,
  kRsi = 6,
  kRdi = 7,
  kR12 = 12,
  kR13 = 13,
  kR15 = 15
};

// [base + disp], [base + index * 8 + disp] (or * 4), or a constant of the
// pool.
struct Memory {
  enum class Form : uint8_t { kBased, kIndexed, kPooled };
  Form kind = Form::kBased;
  Gpr base = Gpr::kRdi;
  Gpr index = Gpr::kRax;
  int32_t disp = 0;
  uint32_t constant = 0;
  uint8_t scale_bits = 3;  // the index's scale as a power of two

  static Memory At(Gpr base, int32_t disp) { return {Form::kBased, base, Gpr::kRax, disp, 0}; }
  static Memory Element(Gpr base, Gpr index, int32_t disp) { return {Form::kIndexed, base, index, disp, 0}; }
  static Memory Scaled(Gpr base, Gpr index, int scale) {
    return {Form::kIndexed, base, index, 0, 0, static_cast<uint8_t>(scale == 4 ? 2 : 3)};
  }
  static Memory Pool(uint32_t entry) { return {Form::kPooled, Gpr::kRax, Gpr::kRax, 0, entry}; }
};

// Jump conditions, as the low nibble of the Jcc opcode.
enum class Condition : uint8_t {
  kBelow = 0x2,
  kAboveEqual = 0x3,
  kEqual = 0x4,
  kNotEqual = 0x5,
  kBelowEqual = 0x6,
  kAbove = 0x7,
  kParity = 0xA
};

// Predicates of cmpsd.
enum class Compare : uint8_t { kEqual = 0, kLess = 1, kLessEqual = 2, kNotEqual = 4 };

// Rounding-mode immediates of roundsd (precision exception suppressed).
inline constexpr uint8_t kRoundTowardZero = 0x0B;
// The other rounding immediates of roundsd, likewise without the inexact
// exception and independent of the rounding mode in MXCSR.
inline constexpr uint8_t kRoundToNearestEven = 0x08;
inline constexpr uint8_t kRoundDown = 0x09;
inline constexpr uint8_t kRoundUp = 0x0A;

using Label = uint32_t;

class Assembler {
 public:
  // A pool entry holding `value` in its low half; equal bit patterns share one.
  uint32_t Constant(double value);
  // A pool entry holding the same 64-bit pattern in both halves, for the
  // packed logic instructions.
  uint32_t Mask(uint64_t bits);

  // Bytes emitted so far: the offset of the next instruction.
  size_t Position() const { return code_.size(); }

  Label NewLabel();
  void Bind(Label l);

  void Movsd(Xmm dst, const Memory& src) { Sse(0xF2, 0x10, dst.n, src); }
  void Movsd(const Memory& dst, Xmm src) { Sse(0xF2, 0x11, src.n, dst); }
  void Movapd(Xmm dst, Xmm src) { Sse(0x66, 0x28, dst, src); }
  void Addsd(Xmm dst, Xmm src) { Sse(0xF2, 0x58, dst, src); }
  void Addsd(Xmm dst, const Memory& src) { Sse(0xF2, 0x58, dst.n, src); }
  void Mulsd(Xmm dst, Xmm src) { Sse(0xF2, 0x59, dst, src); }
  void Mulsd(Xmm dst, const Memory& src) { Sse(0xF2, 0x59, dst.n, src); }
  void Subsd(Xmm dst, Xmm src) { Sse(0xF2, 0x5C, dst, src); }
  void Subsd(Xmm dst, const Memory& src) { Sse(0xF2, 0x5C, dst.n, src); }
  void Divsd(Xmm dst, Xmm src) { Sse(0xF2, 0x5E, dst, src); }
  void Divsd(Xmm dst, const Memory& src) { Sse(0xF2, 0x5E, dst.n, src); }
  void Sqrtsd(Xmm dst, Xmm src) { Sse(0xF2, 0x51, dst, src); }
  void Minsd(Xmm dst, Xmm src) { Sse(0xF2, 0x5D, dst, src); }
  void Maxsd(Xmm dst, Xmm src) { Sse(0xF2, 0x5F, dst, src); }
  void Ucomisd(Xmm a, Xmm b) { Sse(0x66, 0x2E, a, b); }
  void Ucomisd(Xmm a, const Memory& b) { Sse(0x66, 0x2E, a.n, b); }
  void Andpd(Xmm dst, Xmm src) { Sse(0x66, 0x54, dst, src); }
  void Andpd(Xmm dst, const Memory& src) { Sse(0x66, 0x54, dst.n, src); }
  void Orpd(Xmm dst, Xmm src) { Sse(0x66, 0x56, dst, src); }
  void Xorpd(Xmm dst, Xmm src) { Sse(0x66, 0x57, dst, src); }
  void Xorpd(Xmm dst, const Memory& src) { Sse(0x66, 0x57, dst.n, src); }
  void Cvtsd2ss(Xmm dst, Xmm src) { Sse(0xF2, 0x5A, dst, src); }
  void Cvtss2sd(Xmm dst, Xmm src) { Sse(0xF3, 0x5A, dst, src); }
  void Cvtps2pd(Xmm dst, Xmm src) { Sse(0, 0x5A, dst, src); }
  void Movss(Xmm dst, const Memory& src) { Sse(0xF3, 0x10, dst.n, src); }
  void Movss(const Memory& dst, Xmm src) { Sse(0xF3, 0x11, src.n, dst); }
  void Cmpsd(Xmm dst, Xmm src, Compare predicate);
  void Cmpsd(Xmm dst, const Memory& src, Compare predicate);
  void Roundsd(Xmm dst, Xmm src, uint8_t mode);
  void Cvttsd2si(Gpr dst, Xmm src);
  void Cvtsi2sd(Xmm dst, Gpr src);

  // movd: the low 32 bits of an xmm register into a general one.
  void Movd(Gpr dst, Xmm src);
  // The 32-bit forms, on the low halves.
  void Add32(Gpr dst, Gpr src);
  void Cmp32(Gpr r, uint32_t imm);
  void Lea(Gpr dst, const Memory& src);
  void Neg(Gpr r);
  void Cmp(Gpr r, int32_t imm);
  void Add(Gpr r, int32_t imm);
  void Dec(Gpr r);
  void Test(Gpr r);
  void Mov(Gpr dst, Gpr src);
  void Push(Gpr r);
  void Pop(Gpr r);
  void SubRsp(int32_t bytes);
  void AddRsp(int32_t bytes);
  void Mov(const Memory& dst, Gpr src);
  void Mov(Gpr dst, const Memory& src);
  void Mov(Gpr dst, uint64_t imm);
  void MovEax(uint32_t imm);
  void XorEaxEax();
  void Call(Gpr target);
  void Ret();
  void Trap();  // int3

  void Jump(Label target);
  void JumpIf(Condition c, Label target);

  // The finished code followed by the pool; every label bound, every jump
  // and pool reference resolved. Offsets are relative to the first byte.
  std::vector<uint8_t> Finish();

 private:
  struct Operand {
    bool is_register;
    uint8_t reg;
    Memory mem;
  };
  struct PoolUse {
    size_t at;    // position of the 32-bit displacement
    size_t tail;  // bytes of the instruction after the displacement
    uint32_t entry;
  };
  struct JumpUse {
    size_t at;
    Label target;
  };

  void Sse(uint8_t prefix, uint8_t op, Xmm dst, Xmm src) { Sse(prefix, op, dst.n, Operand{true, src.n, {}}); }
  void Sse(uint8_t prefix, uint8_t op, uint8_t reg, const Memory& m) {
    Sse(prefix, op, reg, Operand{false, 0, m});
  }
  void Sse(uint8_t prefix, uint8_t op, uint8_t reg, const Operand& rm) {
    Encode(prefix, false, {0x0F, op}, reg, rm, -1);
  }
  void Encode(uint8_t prefix, bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg,
              const Operand& rm, int imm8);
  void Put32(uint32_t v);
  uint32_t EntryFor(uint64_t low, uint64_t high);

  std::vector<uint8_t> code_;
  std::vector<uint64_t> pool_;  // two words per entry
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> pool_index_;
  std::vector<PoolUse> pool_uses_;
  std::vector<JumpUse> jump_uses_;
  std::vector<int64_t> labels_;  // position, or -1 while unbound
};

}  // namespace quirnel::x86_64
