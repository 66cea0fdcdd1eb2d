#include "engine/x86_64_assembler.h"

#include <bit>
#include <stdexcept>

namespace quirnel::x86_64 {
namespace {

constexpr uint8_t kRexW = 0x08;
constexpr uint8_t kRexR = 0x04;
constexpr uint8_t kRexB = 0x01;

constexpr uint8_t low3(uint8_t r) { return r & 7; }
constexpr uint8_t low3(gpr r) { return static_cast<uint8_t>(r) & 7; }

}  // namespace

uint32_t assembler::entryFor(uint64_t low, uint64_t high) {
  auto [it, added] = poolIndex_.try_emplace({low, high}, static_cast<uint32_t>(pool_.size() / 2));
  if (added) {
    pool_.push_back(low);
    pool_.push_back(high);
  }
  return it->second;
}

uint32_t assembler::constant(double value) { return entryFor(std::bit_cast<uint64_t>(value), 0); }

uint32_t assembler::mask(uint64_t bits) { return entryFor(bits, bits); }

label assembler::newLabel() {
  labels_.push_back(-1);
  return static_cast<label>(labels_.size() - 1);
}

void assembler::bind(label l) { labels_.at(l) = static_cast<int64_t>(code_.size()); }

void assembler::put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) code_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// [prefix] [REX] opcode ModRM [SIB] [disp32] [imm8]. Memory operands always
// take a 32-bit displacement: one form for every offset keeps this simple.
void assembler::encode(uint8_t prefix, bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg,
                       const operand& rm, int imm8) {
  if (prefix != 0) code_.push_back(prefix);
  uint8_t rex = wide ? kRexW : 0;
  if (reg & 8) rex |= kRexR;
  if (rm.isRegister && (rm.reg & 8)) rex |= kRexB;
  if (rex != 0) code_.push_back(0x40 | rex);
  code_.insert(code_.end(), opcode.begin(), opcode.end());
  const uint8_t regField = static_cast<uint8_t>(low3(reg) << 3);
  if (rm.isRegister) {
    code_.push_back(0xC0 | regField | low3(rm.reg));
  } else {
    const memory& m = rm.mem;
    switch (m.kind) {
      case memory::form::based:
        if (m.base == gpr::rsp) {
          code_.push_back(0x80 | regField | 4);
          code_.push_back(0x24);
        } else {
          code_.push_back(0x80 | regField | low3(m.base));
        }
        put32(static_cast<uint32_t>(m.disp));
        break;
      case memory::form::indexed:
        code_.push_back(0x80 | regField | 4);
        code_.push_back(static_cast<uint8_t>(0xC0 | (low3(m.index) << 3) | low3(m.base)));
        put32(static_cast<uint32_t>(m.disp));
        break;
      case memory::form::pooled:
        code_.push_back(regField | 5);
        poolUses_.push_back({code_.size(), imm8 >= 0 ? 1u : 0u, m.constant});
        put32(0);
        break;
    }
  }
  if (imm8 >= 0) code_.push_back(static_cast<uint8_t>(imm8));
}

void assembler::cmpsd(xmm dst, xmm src, compare predicate) {
  encode(0xF2, false, {0x0F, 0xC2}, dst.n, operand{true, src.n, {}}, static_cast<int>(predicate));
}

void assembler::cmpsd(xmm dst, const memory& src, compare predicate) {
  encode(0xF2, false, {0x0F, 0xC2}, dst.n, operand{false, 0, src}, static_cast<int>(predicate));
}

void assembler::roundsd(xmm dst, xmm src, uint8_t mode) {
  encode(0x66, false, {0x0F, 0x3A, 0x0B}, dst.n, operand{true, src.n, {}}, mode);
}

void assembler::cvttsd2si(gpr dst, xmm src) {
  encode(0xF2, true, {0x0F, 0x2C}, static_cast<uint8_t>(dst), operand{true, src.n, {}}, -1);
}

void assembler::cvtsi2sd(xmm dst, gpr src) {
  encode(0xF2, true, {0x0F, 0x2A}, dst.n, operand{true, static_cast<uint8_t>(src), {}}, -1);
}

void assembler::cmp(gpr r, int32_t imm) {
  encode(0, true, {0x81}, 7, operand{true, static_cast<uint8_t>(r), {}}, -1);
  put32(static_cast<uint32_t>(imm));
}

void assembler::add(gpr r, int32_t imm) {
  encode(0, true, {0x81}, 0, operand{true, static_cast<uint8_t>(r), {}}, -1);
  put32(static_cast<uint32_t>(imm));
}

void assembler::dec(gpr r) { encode(0, true, {0xFF}, 1, operand{true, static_cast<uint8_t>(r), {}}, -1); }

void assembler::test(gpr r) {
  encode(0, true, {0x85}, static_cast<uint8_t>(r), operand{true, static_cast<uint8_t>(r), {}}, -1);
}

void assembler::mov(gpr dst, gpr src) {
  encode(0, true, {0x89}, static_cast<uint8_t>(src), operand{true, static_cast<uint8_t>(dst), {}}, -1);
}

void assembler::push(gpr r) {
  if (static_cast<uint8_t>(r) & 8) code_.push_back(0x40 | kRexB);
  code_.push_back(static_cast<uint8_t>(0x50 | low3(r)));
}

void assembler::pop(gpr r) {
  if (static_cast<uint8_t>(r) & 8) code_.push_back(0x40 | kRexB);
  code_.push_back(static_cast<uint8_t>(0x58 | low3(r)));
}

void assembler::subRsp(int32_t bytes) {
  encode(0, true, {0x81}, 5, operand{true, static_cast<uint8_t>(gpr::rsp), {}}, -1);
  put32(static_cast<uint32_t>(bytes));
}

void assembler::addRsp(int32_t bytes) {
  encode(0, true, {0x81}, 0, operand{true, static_cast<uint8_t>(gpr::rsp), {}}, -1);
  put32(static_cast<uint32_t>(bytes));
}

void assembler::mov(const memory& dst, gpr src) {
  encode(0, true, {0x89}, static_cast<uint8_t>(src), operand{false, 0, dst}, -1);
}

void assembler::mov(gpr dst, const memory& src) {
  encode(0, true, {0x8B}, static_cast<uint8_t>(dst), operand{false, 0, src}, -1);
}

void assembler::mov(gpr dst, uint64_t imm) {
  code_.push_back(0x40 | kRexW);
  code_.push_back(static_cast<uint8_t>(0xB8 | low3(dst)));
  for (int i = 0; i < 8; ++i) code_.push_back(static_cast<uint8_t>(imm >> (8 * i)));
}

void assembler::movEax(uint32_t imm) {
  code_.push_back(0xB8);
  put32(imm);
}

void assembler::xorEaxEax() {
  code_.push_back(0x31);
  code_.push_back(0xC0);
}

void assembler::call(gpr target) {
  code_.push_back(0xFF);
  code_.push_back(static_cast<uint8_t>(0xD0 | low3(target)));
}

void assembler::ret() { code_.push_back(0xC3); }

void assembler::trap() { code_.push_back(0xCC); }

void assembler::jump(label target) {
  code_.push_back(0xE9);
  jumpUses_.push_back({code_.size(), target});
  put32(0);
}

void assembler::jumpIf(condition c, label target) {
  code_.push_back(0x0F);
  code_.push_back(static_cast<uint8_t>(0x80 | static_cast<uint8_t>(c)));
  jumpUses_.push_back({code_.size(), target});
  put32(0);
}

std::vector<uint8_t> assembler::finish() {
  std::vector<uint8_t> out = code_;
  auto patch = [&out](size_t at, int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) throw std::length_error("x86-64 displacement out of range");
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (const jumpUse& j : jumpUses_) {
    const int64_t target = labels_.at(j.target);
    if (target < 0) throw std::logic_error("x86-64 jump to an unbound label");
    patch(j.at, target - static_cast<int64_t>(j.at + 4));
  }
  while (out.size() % 16 != 0) out.push_back(0xCC);
  const size_t poolStart = out.size();
  for (uint64_t word : pool_) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  for (const poolUse& p : poolUses_) {
    const size_t entry = poolStart + 16 * static_cast<size_t>(p.entry);
    patch(p.at, static_cast<int64_t>(entry) - static_cast<int64_t>(p.at + 4 + p.tail));
  }
  return out;
}

}  // namespace quirnel::x86_64
