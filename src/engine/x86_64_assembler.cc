#include "engine/x86_64_assembler.h"

#include <bit>
#include <stdexcept>

namespace quirnel::x86_64 {
namespace {

constexpr uint8_t kRexW = 0x08;
constexpr uint8_t kRexR = 0x04;
constexpr uint8_t kRexX = 0x02;
constexpr uint8_t kRexB = 0x01;

constexpr uint8_t Low3(uint8_t r) { return r & 7; }
constexpr uint8_t Low3(Gpr r) { return static_cast<uint8_t>(r) & 7; }

}  // namespace

uint32_t Assembler::EntryFor(uint64_t low, uint64_t high) {
  auto [it, added] = pool_index_.try_emplace({low, high}, static_cast<uint32_t>(pool_.size() / 2));
  if (added) {
    pool_.push_back(low);
    pool_.push_back(high);
  }
  return it->second;
}

uint32_t Assembler::Constant(double value) { return EntryFor(std::bit_cast<uint64_t>(value), 0); }

uint32_t Assembler::Mask(uint64_t bits) { return EntryFor(bits, bits); }

Label Assembler::NewLabel() {
  labels_.push_back(-1);
  return static_cast<Label>(labels_.size() - 1);
}

void Assembler::Bind(Label l) { labels_.at(l) = static_cast<int64_t>(code_.size()); }

void Assembler::Put32(uint32_t v) {
  for (int i = 0; i < 4; ++i) code_.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

// [prefix] [REX] opcode ModRM [SIB] [disp32] [imm8]. Memory operands always
// take a 32-bit displacement: one form for every offset keeps this simple.
void Assembler::Encode(uint8_t prefix, bool wide, std::initializer_list<uint8_t> opcode, uint8_t reg,
                       const Operand& rm, int imm8) {
  if (prefix != 0) code_.push_back(prefix);
  uint8_t rex = wide ? kRexW : 0;
  if (reg & 8) rex |= kRexR;
  if (rm.is_register && (rm.reg & 8)) rex |= kRexB;
  if (!rm.is_register && rm.mem.kind != Memory::Form::kPooled) {
    if (static_cast<uint8_t>(rm.mem.base) & 8) rex |= kRexB;
    if (rm.mem.kind == Memory::Form::kIndexed && (static_cast<uint8_t>(rm.mem.index) & 8)) rex |= kRexX;
  }
  if (rex != 0) code_.push_back(0x40 | rex);
  code_.insert(code_.end(), opcode.begin(), opcode.end());
  const uint8_t reg_field = static_cast<uint8_t>(Low3(reg) << 3);
  if (rm.is_register) {
    code_.push_back(0xC0 | reg_field | Low3(rm.reg));
  } else {
    const Memory& m = rm.mem;
    switch (m.kind) {
      case Memory::Form::kBased:
        // rsp and r12 as a base need the SIB byte.
        if (Low3(m.base) == 4) {
          code_.push_back(0x80 | reg_field | 4);
          code_.push_back(0x24);
        } else {
          code_.push_back(0x80 | reg_field | Low3(m.base));
        }
        Put32(static_cast<uint32_t>(m.disp));
        break;
      case Memory::Form::kIndexed:
        code_.push_back(0x80 | reg_field | 4);
        code_.push_back(static_cast<uint8_t>(m.scale_bits << 6 | (Low3(m.index) << 3) | Low3(m.base)));
        Put32(static_cast<uint32_t>(m.disp));
        break;
      case Memory::Form::kPooled:
        code_.push_back(reg_field | 5);
        pool_uses_.push_back({code_.size(), imm8 >= 0 ? 1u : 0u, m.constant});
        Put32(0);
        break;
    }
  }
  if (imm8 >= 0) code_.push_back(static_cast<uint8_t>(imm8));
}

void Assembler::Cmpsd(Xmm dst, Xmm src, Compare predicate) {
  Encode(0xF2, false, {0x0F, 0xC2}, dst.n, Operand{true, src.n, {}}, static_cast<int>(predicate));
}

void Assembler::Cmpsd(Xmm dst, const Memory& src, Compare predicate) {
  Encode(0xF2, false, {0x0F, 0xC2}, dst.n, Operand{false, 0, src}, static_cast<int>(predicate));
}

void Assembler::Roundsd(Xmm dst, Xmm src, uint8_t mode) {
  Encode(0x66, false, {0x0F, 0x3A, 0x0B}, dst.n, Operand{true, src.n, {}}, mode);
}

void Assembler::Cvttsd2si(Gpr dst, Xmm src) {
  Encode(0xF2, true, {0x0F, 0x2C}, static_cast<uint8_t>(dst), Operand{true, src.n, {}}, -1);
}

void Assembler::Cvtsi2sd(Xmm dst, Gpr src) {
  Encode(0xF2, true, {0x0F, 0x2A}, dst.n, Operand{true, static_cast<uint8_t>(src), {}}, -1);
}

void Assembler::Movd(Gpr dst, Xmm src) {
  Encode(0x66, false, {0x0F, 0x7E}, src.n, Operand{true, static_cast<uint8_t>(dst), {}}, -1);
}

void Assembler::Add32(Gpr dst, Gpr src) {
  Encode(0, false, {0x01}, static_cast<uint8_t>(src), Operand{true, static_cast<uint8_t>(dst), {}}, -1);
}

void Assembler::Cmp32(Gpr r, uint32_t imm) {
  Encode(0, false, {0x81}, 7, Operand{true, static_cast<uint8_t>(r), {}}, -1);
  Put32(imm);
}

void Assembler::Lea(Gpr dst, const Memory& src) {
  Encode(0, true, {0x8D}, static_cast<uint8_t>(dst), Operand{false, 0, src}, -1);
}

void Assembler::Neg(Gpr r) { Encode(0, true, {0xF7}, 3, Operand{true, static_cast<uint8_t>(r), {}}, -1); }

void Assembler::Cmp(Gpr r, int32_t imm) {
  Encode(0, true, {0x81}, 7, Operand{true, static_cast<uint8_t>(r), {}}, -1);
  Put32(static_cast<uint32_t>(imm));
}

void Assembler::Add(Gpr r, int32_t imm) {
  Encode(0, true, {0x81}, 0, Operand{true, static_cast<uint8_t>(r), {}}, -1);
  Put32(static_cast<uint32_t>(imm));
}

void Assembler::Dec(Gpr r) { Encode(0, true, {0xFF}, 1, Operand{true, static_cast<uint8_t>(r), {}}, -1); }

void Assembler::Test(Gpr r) {
  Encode(0, true, {0x85}, static_cast<uint8_t>(r), Operand{true, static_cast<uint8_t>(r), {}}, -1);
}

void Assembler::Mov(Gpr dst, Gpr src) {
  Encode(0, true, {0x89}, static_cast<uint8_t>(src), Operand{true, static_cast<uint8_t>(dst), {}}, -1);
}

void Assembler::Push(Gpr r) {
  if (static_cast<uint8_t>(r) & 8) code_.push_back(0x40 | kRexB);
  code_.push_back(static_cast<uint8_t>(0x50 | Low3(r)));
}

void Assembler::Pop(Gpr r) {
  if (static_cast<uint8_t>(r) & 8) code_.push_back(0x40 | kRexB);
  code_.push_back(static_cast<uint8_t>(0x58 | Low3(r)));
}

void Assembler::SubRsp(int32_t bytes) {
  Encode(0, true, {0x81}, 5, Operand{true, static_cast<uint8_t>(Gpr::kRsp), {}}, -1);
  Put32(static_cast<uint32_t>(bytes));
}

void Assembler::AddRsp(int32_t bytes) {
  Encode(0, true, {0x81}, 0, Operand{true, static_cast<uint8_t>(Gpr::kRsp), {}}, -1);
  Put32(static_cast<uint32_t>(bytes));
}

void Assembler::Mov(const Memory& dst, Gpr src) {
  Encode(0, true, {0x89}, static_cast<uint8_t>(src), Operand{false, 0, dst}, -1);
}

void Assembler::Mov(Gpr dst, const Memory& src) {
  Encode(0, true, {0x8B}, static_cast<uint8_t>(dst), Operand{false, 0, src}, -1);
}

void Assembler::Mov(Gpr dst, uint64_t imm) {
  code_.push_back(0x40 | kRexW);
  code_.push_back(static_cast<uint8_t>(0xB8 | Low3(dst)));
  for (int i = 0; i < 8; ++i) code_.push_back(static_cast<uint8_t>(imm >> (8 * i)));
}

void Assembler::MovEax(uint32_t imm) {
  code_.push_back(0xB8);
  Put32(imm);
}

void Assembler::XorEaxEax() {
  code_.push_back(0x31);
  code_.push_back(0xC0);
}

void Assembler::Call(Gpr target) {
  code_.push_back(0xFF);
  code_.push_back(static_cast<uint8_t>(0xD0 | Low3(target)));
}

void Assembler::Ret() { code_.push_back(0xC3); }

void Assembler::Trap() { code_.push_back(0xCC); }

void Assembler::Jump(Label target) {
  code_.push_back(0xE9);
  jump_uses_.push_back({code_.size(), target});
  Put32(0);
}

void Assembler::JumpIf(Condition c, Label target) {
  code_.push_back(0x0F);
  code_.push_back(static_cast<uint8_t>(0x80 | static_cast<uint8_t>(c)));
  jump_uses_.push_back({code_.size(), target});
  Put32(0);
}

std::vector<uint8_t> Assembler::Finish() {
  std::vector<uint8_t> out = code_;
  auto patch = [&out](size_t at, int64_t value) {
    if (value < INT32_MIN || value > INT32_MAX) throw std::length_error("x86-64 displacement out of range");
    const auto v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out[at + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (8 * i));
  };
  for (const JumpUse& j : jump_uses_) {
    const int64_t target = labels_.at(j.target);
    if (target < 0) throw std::logic_error("x86-64 jump to an unbound label");
    patch(j.at, target - static_cast<int64_t>(j.at + 4));
  }
  while (out.size() % 16 != 0) out.push_back(0xCC);
  const size_t pool_start = out.size();
  for (uint64_t word : pool_) {
    for (int i = 0; i < 8; ++i) out.push_back(static_cast<uint8_t>(word >> (8 * i)));
  }
  for (const PoolUse& p : pool_uses_) {
    const size_t entry = pool_start + 16 * static_cast<size_t>(p.entry);
    patch(p.at, static_cast<int64_t>(entry) - static_cast<int64_t>(p.at + 4 + p.tail));
  }
  return out;
}

}  // namespace quirnel::x86_64
