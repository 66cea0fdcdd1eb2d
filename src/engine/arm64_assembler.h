// A small AArch64 assembler: the scalar-double FP instructions, the few
// integer, load/store and branch instructions that the native translator
// emits (base A64 and FP/SIMD only, never a fused multiply-add), with
// forward labels and a pool of 8-byte constants after the code, read
// through PC-relative literal loads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace quirnel::arm64 {

// A 64-bit FP register (d0..d31).
struct Dreg {
  uint8_t n;
  friend bool operator==(Dreg, Dreg) = default;
};

// A general register; 31 is the zero register or sp, as the instruction
// reads it.
struct Xreg {
  uint8_t n;
  friend bool operator==(Xreg, Xreg) = default;
};

inline constexpr Xreg kZero{31};
inline constexpr Xreg kSp{31};

// Condition codes, as the instruction set numbers them.
enum class Cond : uint8_t {
  kEq = 0,
  kNe = 1,
  kHs = 2,
  kLo = 3,
  kMi = 4,
  kPl = 5,
  kVs = 6,
  kVc = 7,
  kHi = 8,
  kLs = 9,
  kGe = 10,
  kLt = 11,
  kGt = 12,
  kLe = 13
};

using Label = uint32_t;

class Assembler {
 public:
  // Bytes emitted so far: the offset of the next instruction.
  size_t Position() const { return 4 * code_.size(); }

  Label NewLabel();
  void Bind(Label l);

  // FP arithmetic, d = n op m.
  void Fadd(Dreg d, Dreg n, Dreg m) { Fp2(0x1E602800, d, n, m); }
  void Fsub(Dreg d, Dreg n, Dreg m) { Fp2(0x1E603800, d, n, m); }
  void Fmul(Dreg d, Dreg n, Dreg m) { Fp2(0x1E600800, d, n, m); }
  void Fdiv(Dreg d, Dreg n, Dreg m) { Fp2(0x1E601800, d, n, m); }
  void Fmov(Dreg d, Dreg n) { Fp1(0x1E604000, d, n); }
  // d = the bits of a general register (xzr for +0.0).
  void FmovFromGeneral(Dreg d, Xreg n) { Put(0x9E670000 | n.n << 5 | d.n); }
  void Fabs(Dreg d, Dreg n) { Fp1(0x1E60C000, d, n); }
  void Fneg(Dreg d, Dreg n) { Fp1(0x1E614000, d, n); }
  void Fsqrt(Dreg d, Dreg n) { Fp1(0x1E61C000, d, n); }
  void Frintn(Dreg d, Dreg n) { Fp1(0x1E644000, d, n); }  // to nearest, ties to even
  void Frintp(Dreg d, Dreg n) { Fp1(0x1E64C000, d, n); }  // toward +infinity
  void Frintm(Dreg d, Dreg n) { Fp1(0x1E654000, d, n); }  // toward -infinity
  void Frintz(Dreg d, Dreg n) { Fp1(0x1E65C000, d, n); }  // toward zero
  // Through single precision and back: the nearest float, as a double.
  void FcvtToSingle(Dreg s, Dreg n) { Fp1(0x1E624000, s, n); }
  void FcvtFromSingle(Dreg d, Dreg s) { Fp1(0x1E22C000, d, s); }
  void Fcmp(Dreg n, Dreg m) { Fp2(0x1E602000, Dreg{0}, n, m); }
  void FcmpZero(Dreg n) { Fp2(0x1E602008, Dreg{0}, n, Dreg{0}); }
  void Fcsel(Dreg d, Dreg n, Dreg m, Cond c);
  void Fcvtzs(Xreg d, Dreg n) { Put(0x9E780000 | n.n << 5 | d.n); }
  void Scvtf(Dreg d, Xreg n) { Put(0x9E620000 | n.n << 5 | d.n); }
  void ScvtfW(Dreg d, Xreg n) { Put(0x1E620000 | n.n << 5 | d.n); }

  // [base + offset], offset a multiple of 8 below 32768.
  void Ldr(Dreg t, Xreg base, uint32_t offset) { Scaled(0xFD400000, t.n, base, offset); }
  void LdrX(Xreg t, Xreg base, uint32_t offset) { Scaled(0xF9400000, t.n, base, offset); }
  // The single-precision register `t` (the low half of d`t`) at [base].
  void LdrSingle(Dreg t, Xreg base) { Put(0xBD400000 | base.n << 5 | t.n); }
  void StrSingle(Dreg t, Xreg base) { Put(0xBD000000 | base.n << 5 | t.n); }
  void Str(Dreg t, Xreg base, uint32_t offset) { Scaled(0xFD000000, t.n, base, offset); }
  void Str(Xreg t, Xreg base, uint32_t offset) { Scaled(0xF9000000, t.n, base, offset); }
  // [base + index * 8].
  void LdrIndexed(Dreg t, Xreg base, Xreg index) { Put(0xFC607800 | index.n << 16 | base.n << 5 | t.n); }
  void StrIndexed(Dreg t, Xreg base, Xreg index) { Put(0xFC207800 | index.n << 16 | base.n << 5 | t.n); }
  void StrIndexed(Xreg t, Xreg base, Xreg index) { Put(0xF8207800 | index.n << 16 | base.n << 5 | t.n); }
  // A pool constant, PC-relative.
  void LdrConstant(Dreg t, double value);

  // Pairs of registers: [sp - 16]! and [sp], 16 afterwards; and [base + offset].
  void StpPush(Xreg a, Xreg b) { Put(0xA9BF0000 | b.n << 10 | kSp.n << 5 | a.n); }
  void LdpPop(Xreg a, Xreg b) { Put(0xA8C10000 | b.n << 10 | kSp.n << 5 | a.n); }
  void Stp(Dreg a, Dreg b, Xreg base, int32_t offset) { Pair(0x6D000000, a.n, b.n, base, offset); }
  void Ldp(Dreg a, Dreg b, Xreg base, int32_t offset) { Pair(0x6D400000, a.n, b.n, base, offset); }

  void Mov(Xreg d, Xreg m) { Put(0xAA0003E0 | m.n << 16 | d.n); }
  void MovFromSp(Xreg d) { Put(0x910003E0 | d.n); }
  // d = n +/- imm, imm below 4096 (or a multiple of 4096 below 2^24); sp
  // allowed for n and d.
  void Add(Xreg d, Xreg n, uint32_t imm) { Immediate(0x91000000, d, n, imm); }
  void Sub(Xreg d, Xreg n, uint32_t imm) { Immediate(0xD1000000, d, n, imm); }
  void Subs(Xreg d, Xreg n, uint32_t imm) { Immediate(0xF1000000, d, n, imm); }
  // d = n + (m << shift).
  void AddShifted(Xreg d, Xreg n, Xreg m, uint32_t shift) {
    Put(0x8B000000 | m.n << 16 | shift << 10 | n.n << 5 | d.n);
  }
  void Cmp(Xreg n, Xreg m) { Put(0xEB00001F | m.n << 16 | n.n << 5); }
  // Any 64-bit value, in up to four moves.
  void MovImmediate(Xreg d, uint64_t value);
  void MovW(Xreg d, uint16_t imm) { Put(0x52800000 | uint32_t{imm} << 5 | d.n); }
  void Cset(Xreg d, Cond c) { Put(0x1A9F07E0 | (static_cast<uint32_t>(c) ^ 1) << 12 | d.n); }
  void AndW(Xreg d, Xreg n, Xreg m) { Put(0x0A000000 | m.n << 16 | n.n << 5 | d.n); }
  void OrrW(Xreg d, Xreg n, Xreg m) { Put(0x2A000000 | m.n << 16 | n.n << 5 | d.n); }
  void SubW(Xreg d, Xreg n, Xreg m) { Put(0x4B000000 | m.n << 16 | n.n << 5 | d.n); }

  void B(Label target) { Branch(0x14000000, target, Fixup::Kind::kB26); }
  void BCond(Cond c, Label target) {
    Branch(0x54000000 | static_cast<uint32_t>(c), target, Fixup::Kind::kB19);
  }
  void Cbz(Xreg t, Label target) { Branch(0xB4000000 | t.n, target, Fixup::Kind::kB19); }
  void Blr(Xreg n) { Put(0xD63F0000 | n.n << 5); }
  void Ret() { Put(0xD65F03C0); }
  void Brk() { Put(0xD4200000); }

  // The finished code followed by the pool; every label bound, every branch
  // and literal load resolved (std::length_error when one is out of reach).
  std::vector<uint8_t> Finish();

 private:
  struct Fixup {
    enum class Kind : uint8_t { kB26, kB19, kLiteral };
    size_t at;  // instruction index
    Kind form;
    uint32_t target;  // label, or pool entry for a literal
  };

  void Put(uint32_t word) { code_.push_back(word); }
  void Fp1(uint32_t op, Dreg d, Dreg n) { Put(op | n.n << 5 | d.n); }
  void Fp2(uint32_t op, Dreg d, Dreg n, Dreg m) { Put(op | m.n << 16 | n.n << 5 | d.n); }
  void Scaled(uint32_t op, uint8_t t, Xreg base, uint32_t offset);
  void Pair(uint32_t op, uint8_t a, uint8_t b, Xreg base, int32_t offset);
  void Immediate(uint32_t op, Xreg d, Xreg n, uint32_t imm);
  void Branch(uint32_t op, Label target, Fixup::Kind form);

  std::vector<uint32_t> code_;
  std::vector<uint64_t> pool_;
  std::map<uint64_t, uint32_t> pool_index_;
  std::vector<Fixup> fixups_;
  std::vector<int64_t> labels_;  // instruction index, or -1 while unbound
};

}  // namespace quirnel::arm64
