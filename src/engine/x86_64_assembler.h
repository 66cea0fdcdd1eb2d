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

struct xmm {
  uint8_t n;
  friend bool operator==(xmm, xmm) = default;
};

// The general registers the generated code touches.
enum class gpr : uint8_t { rax = 0, rcx = 1, rdx = 2, rbx = 3, rsp = 4, rbp = 5, rsi = 6, rdi = 7, r15 = 15 };

// [base + disp], [base + index * 8 + disp], or a constant of the pool.
struct memory {
  enum class form : uint8_t { based, indexed, pooled };
  form kind = form::based;
  gpr base = gpr::rdi;
  gpr index = gpr::rax;
  int32_t disp = 0;
  uint32_t constant = 0;

  static memory at(gpr base, int32_t disp) { return {form::based, base, gpr::rax, disp, 0}; }
  static memory element(gpr base, gpr index, int32_t disp) { return {form::indexed, base, index, disp, 0}; }
  static memory pool(uint32_t entry) { return {form::pooled, gpr::rax, gpr::rax, 0, entry}; }
};

// Jump conditions, as the low nibble of the Jcc opcode.
enum class condition : uint8_t {
  below = 0x2,
  aboveEqual = 0x3,
  equal = 0x4,
  notEqual = 0x5,
  above = 0x7,
  parity = 0xA
};

// Predicates of cmpsd.
enum class compare : uint8_t { equal = 0, less = 1, lessEqual = 2, notEqual = 4 };

// Rounding-mode immediates of roundsd (precision exception suppressed).
inline constexpr uint8_t kRoundTowardZero = 0x0B;
// The other rounding immediates of roundsd, likewise without the inexact
// exception and independent of the rounding mode in MXCSR.
inline constexpr uint8_t kRoundToNearestEven = 0x08;
inline constexpr uint8_t kRoundDown = 0x09;
inline constexpr uint8_t kRoundUp = 0x0A;

using label = uint32_t;

class assembler {
 public:
  // A pool entry holding `value` in its low half; equal bit patterns share one.
  uint32_t constant(double value);
  // A pool entry holding the same 64-bit pattern in both halves, for the
  // packed logic instructions.
  uint32_t mask(uint64_t bits);

  // Bytes emitted so far: the offset of the next instruction.
  size_t position() const { return code_.size(); }

  label newLabel();
  void bind(label l);

  void movsd(xmm dst, const memory& src) { sse(0xF2, 0x10, dst.n, src); }
  void movsd(const memory& dst, xmm src) { sse(0xF2, 0x11, src.n, dst); }
  void movapd(xmm dst, xmm src) { sse(0x66, 0x28, dst, src); }
  void addsd(xmm dst, xmm src) { sse(0xF2, 0x58, dst, src); }
  void mulsd(xmm dst, xmm src) { sse(0xF2, 0x59, dst, src); }
  void subsd(xmm dst, xmm src) { sse(0xF2, 0x5C, dst, src); }
  void subsd(xmm dst, const memory& src) { sse(0xF2, 0x5C, dst.n, src); }
  void divsd(xmm dst, xmm src) { sse(0xF2, 0x5E, dst, src); }
  void sqrtsd(xmm dst, xmm src) { sse(0xF2, 0x51, dst, src); }
  void minsd(xmm dst, xmm src) { sse(0xF2, 0x5D, dst, src); }
  void maxsd(xmm dst, xmm src) { sse(0xF2, 0x5F, dst, src); }
  void ucomisd(xmm a, xmm b) { sse(0x66, 0x2E, a, b); }
  void ucomisd(xmm a, const memory& b) { sse(0x66, 0x2E, a.n, b); }
  void andpd(xmm dst, xmm src) { sse(0x66, 0x54, dst, src); }
  void andpd(xmm dst, const memory& src) { sse(0x66, 0x54, dst.n, src); }
  void orpd(xmm dst, xmm src) { sse(0x66, 0x56, dst, src); }
  void xorpd(xmm dst, xmm src) { sse(0x66, 0x57, dst, src); }
  void xorpd(xmm dst, const memory& src) { sse(0x66, 0x57, dst.n, src); }
  void cvtsd2ss(xmm dst, xmm src) { sse(0xF2, 0x5A, dst, src); }
  void cvtss2sd(xmm dst, xmm src) { sse(0xF3, 0x5A, dst, src); }
  void cmpsd(xmm dst, xmm src, compare predicate);
  void roundsd(xmm dst, xmm src, uint8_t mode);
  void cvttsd2si(gpr dst, xmm src);
  void cvtsi2sd(xmm dst, gpr src);

  void cmp(gpr r, int32_t imm);
  void add(gpr r, int32_t imm);
  void dec(gpr r);
  void test(gpr r);
  void mov(gpr dst, gpr src);
  void push(gpr r);
  void pop(gpr r);
  void subRsp(int32_t bytes);
  void addRsp(int32_t bytes);
  void mov(const memory& dst, gpr src);
  void mov(gpr dst, const memory& src);
  void mov(gpr dst, uint64_t imm);
  void movEax(uint32_t imm);
  void xorEaxEax();
  void call(gpr target);
  void ret();
  void trap();  // int3

  void jump(label target);
  void jumpIf(condition c, label target);

  // The finished code followed by the pool; every label bound, every jump
  // and pool reference resolved. Offsets are relative to the first byte.
  std::vector<uint8_t> finish();

 private:
  struct operand {
    bool isRegister;
    uint8_t reg;
    memory mem;
  };
  struct poolUse {
    size_t at;    // position of the 32-bit displacement
    size_t tail;  // bytes of the instruction after the displacement
    uint32_t entry;
  };
  struct jumpUse {
    size_t at;
    label target;
  };

  void sse(uint8_t prefix, uint8_t op, xmm dst, xmm src) { sse(prefix, op, dst.n, operand{true, src.n, {}}); }
  void sse(uint8_t prefix, uint8_t op, uint8_t reg, const memory& m) {
    sse(prefix, op, reg, operand{false, 0, m});
  }
  void sse(uint8_t prefix, uint8_t op, uint8_t reg, const operand& rm) {
    encode(prefix, false, {0x0F, op}, reg, rm, -1);
  }
  void encode(uint8_t prefix, bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg,
              const operand& rm, int imm8);
  void put32(uint32_t v);
  uint32_t entryFor(uint64_t low, uint64_t high);

  std::vector<uint8_t> code_;
  std::vector<uint64_t> pool_;  // two words per entry
  std::map<std::pair<uint64_t, uint64_t>, uint32_t> poolIndex_;
  std::vector<poolUse> poolUses_;
  std::vector<jumpUse> jumpUses_;
  std::vector<int64_t> labels_;  // position, or -1 while unbound
};

}  // namespace quirnel::x86_64
