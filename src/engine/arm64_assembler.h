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
struct dreg {
  uint8_t n;
  friend bool operator==(dreg, dreg) = default;
};

// A general register; 31 is the zero register or sp, as the instruction
// reads it.
struct xreg {
  uint8_t n;
  friend bool operator==(xreg, xreg) = default;
};

inline constexpr xreg kZero{31};
inline constexpr xreg kSp{31};

// Condition codes, as the instruction set numbers them.
enum class cond : uint8_t {
  eq = 0,
  ne = 1,
  hs = 2,
  lo = 3,
  mi = 4,
  pl = 5,
  vs = 6,
  vc = 7,
  hi = 8,
  ls = 9,
  ge = 10,
  lt = 11,
  gt = 12,
  le = 13
};

using label = uint32_t;

class assembler {
 public:
  // Bytes emitted so far: the offset of the next instruction.
  size_t position() const { return 4 * code_.size(); }

  label newLabel();
  void bind(label l);

  // FP arithmetic, d = n op m.
  void fadd(dreg d, dreg n, dreg m) { fp2(0x1E602800, d, n, m); }
  void fsub(dreg d, dreg n, dreg m) { fp2(0x1E603800, d, n, m); }
  void fmul(dreg d, dreg n, dreg m) { fp2(0x1E600800, d, n, m); }
  void fdiv(dreg d, dreg n, dreg m) { fp2(0x1E601800, d, n, m); }
  void fmov(dreg d, dreg n) { fp1(0x1E604000, d, n); }
  void fabs(dreg d, dreg n) { fp1(0x1E60C000, d, n); }
  void fneg(dreg d, dreg n) { fp1(0x1E614000, d, n); }
  void fsqrt(dreg d, dreg n) { fp1(0x1E61C000, d, n); }
  void frintn(dreg d, dreg n) { fp1(0x1E644000, d, n); }  // to nearest, ties to even
  void frintp(dreg d, dreg n) { fp1(0x1E64C000, d, n); }  // toward +infinity
  void frintm(dreg d, dreg n) { fp1(0x1E654000, d, n); }  // toward -infinity
  void frintz(dreg d, dreg n) { fp1(0x1E65C000, d, n); }  // toward zero
  // Through single precision and back: the nearest float, as a double.
  void fcvtToSingle(dreg s, dreg n) { fp1(0x1E624000, s, n); }
  void fcvtFromSingle(dreg d, dreg s) { fp1(0x1E22C000, d, s); }
  void fcmp(dreg n, dreg m) { fp2(0x1E602000, dreg{0}, n, m); }
  void fcmpZero(dreg n) { fp2(0x1E602008, dreg{0}, n, dreg{0}); }
  void fcsel(dreg d, dreg n, dreg m, cond c);
  void fcvtzs(xreg d, dreg n) { put(0x9E780000 | n.n << 5 | d.n); }
  void scvtf(dreg d, xreg n) { put(0x9E620000 | n.n << 5 | d.n); }
  void scvtfW(dreg d, xreg n) { put(0x1E620000 | n.n << 5 | d.n); }

  // [base + offset], offset a multiple of 8 below 32768.
  void ldr(dreg t, xreg base, uint32_t offset) { scaled(0xFD400000, t.n, base, offset); }
  void str(dreg t, xreg base, uint32_t offset) { scaled(0xFD000000, t.n, base, offset); }
  void str(xreg t, xreg base, uint32_t offset) { scaled(0xF9000000, t.n, base, offset); }
  // [base + index * 8].
  void ldrIndexed(dreg t, xreg base, xreg index) { put(0xFC607800 | index.n << 16 | base.n << 5 | t.n); }
  void strIndexed(dreg t, xreg base, xreg index) { put(0xFC207800 | index.n << 16 | base.n << 5 | t.n); }
  void strIndexed(xreg t, xreg base, xreg index) { put(0xF8207800 | index.n << 16 | base.n << 5 | t.n); }
  // A pool constant, PC-relative.
  void ldrConstant(dreg t, double value);

  // Pairs of registers: [sp - 16]! and [sp], 16 afterwards; and [base + offset].
  void stpPush(xreg a, xreg b) { put(0xA9BF0000 | b.n << 10 | kSp.n << 5 | a.n); }
  void ldpPop(xreg a, xreg b) { put(0xA8C10000 | b.n << 10 | kSp.n << 5 | a.n); }
  void stp(dreg a, dreg b, xreg base, int32_t offset) { pair(0x6D000000, a.n, b.n, base, offset); }
  void ldp(dreg a, dreg b, xreg base, int32_t offset) { pair(0x6D400000, a.n, b.n, base, offset); }

  void mov(xreg d, xreg m) { put(0xAA0003E0 | m.n << 16 | d.n); }
  void movFromSp(xreg d) { put(0x910003E0 | d.n); }
  // d = n +/- imm, imm below 4096 (or a multiple of 4096 below 2^24); sp
  // allowed for n and d.
  void add(xreg d, xreg n, uint32_t imm) { immediate(0x91000000, d, n, imm); }
  void sub(xreg d, xreg n, uint32_t imm) { immediate(0xD1000000, d, n, imm); }
  void subs(xreg d, xreg n, uint32_t imm) { immediate(0xF1000000, d, n, imm); }
  // d = n + (m << shift).
  void addShifted(xreg d, xreg n, xreg m, uint32_t shift) {
    put(0x8B000000 | m.n << 16 | shift << 10 | n.n << 5 | d.n);
  }
  void cmp(xreg n, xreg m) { put(0xEB00001F | m.n << 16 | n.n << 5); }
  // Any 64-bit value, in up to four moves.
  void movImmediate(xreg d, uint64_t value);
  void movW(xreg d, uint16_t imm) { put(0x52800000 | uint32_t{imm} << 5 | d.n); }
  void cset(xreg d, cond c) { put(0x1A9F07E0 | (static_cast<uint32_t>(c) ^ 1) << 12 | d.n); }
  void andW(xreg d, xreg n, xreg m) { put(0x0A000000 | m.n << 16 | n.n << 5 | d.n); }
  void orrW(xreg d, xreg n, xreg m) { put(0x2A000000 | m.n << 16 | n.n << 5 | d.n); }
  void subW(xreg d, xreg n, xreg m) { put(0x4B000000 | m.n << 16 | n.n << 5 | d.n); }

  void b(label target) { branch(0x14000000, target, fixup::kind::b26); }
  void bCond(cond c, label target) {
    branch(0x54000000 | static_cast<uint32_t>(c), target, fixup::kind::b19);
  }
  void cbz(xreg t, label target) { branch(0xB4000000 | t.n, target, fixup::kind::b19); }
  void blr(xreg n) { put(0xD63F0000 | n.n << 5); }
  void ret() { put(0xD65F03C0); }
  void brk() { put(0xD4200000); }

  // The finished code followed by the pool; every label bound, every branch
  // and literal load resolved (std::length_error when one is out of reach).
  std::vector<uint8_t> finish();

 private:
  struct fixup {
    enum class kind : uint8_t { b26, b19, literal };
    size_t at;  // instruction index
    kind form;
    uint32_t target;  // label, or pool entry for a literal
  };

  void put(uint32_t word) { code_.push_back(word); }
  void fp1(uint32_t op, dreg d, dreg n) { put(op | n.n << 5 | d.n); }
  void fp2(uint32_t op, dreg d, dreg n, dreg m) { put(op | m.n << 16 | n.n << 5 | d.n); }
  void scaled(uint32_t op, uint8_t t, xreg base, uint32_t offset);
  void pair(uint32_t op, uint8_t a, uint8_t b, xreg base, int32_t offset);
  void immediate(uint32_t op, xreg d, xreg n, uint32_t imm);
  void branch(uint32_t op, label target, fixup::kind form);

  std::vector<uint32_t> code_;
  std::vector<uint64_t> pool_;
  std::map<uint64_t, uint32_t> poolIndex_;
  std::vector<fixup> fixups_;
  std::vector<int64_t> labels_;  // instruction index, or -1 while unbound
};

}  // namespace quirnel::arm64
