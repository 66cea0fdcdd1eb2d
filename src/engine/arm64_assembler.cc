#include "engine/arm64_assembler.h"

#include <bit>
#include <stdexcept>

namespace quirnel::arm64 {

Label Assembler::NewLabel() {
  labels_.push_back(-1);
  return static_cast<Label>(labels_.size() - 1);
}

void Assembler::Bind(Label l) { labels_[l] = static_cast<int64_t>(code_.size()); }

void Assembler::Fcsel(Dreg d, Dreg n, Dreg m, Cond c) {
  Put(0x1E600C00 | m.n << 16 | static_cast<uint32_t>(c) << 12 | n.n << 5 | d.n);
}

void Assembler::LdrConstant(Dreg t, double value) {
  const uint64_t bits = std::bit_cast<uint64_t>(value);
  auto [it, added] = pool_index_.try_emplace(bits, static_cast<uint32_t>(pool_.size()));
  if (added) pool_.push_back(bits);
  fixups_.push_back({code_.size(), Fixup::Kind::kLiteral, it->second});
  Put(0x5C000000 | t.n);
}

void Assembler::Scaled(uint32_t op, uint8_t t, Xreg base, uint32_t offset) {
  if (offset % 8 != 0 || offset / 8 > 4095) throw std::length_error("arm64: offset out of reach");
  Put(op | (offset / 8) << 10 | base.n << 5 | t);
}

void Assembler::Pair(uint32_t op, uint8_t a, uint8_t b, Xreg base, int32_t offset) {
  if (offset % 8 != 0 || offset / 8 < -64 || offset / 8 > 63)
    throw std::length_error("arm64: offset out of reach");
  Put(op | (static_cast<uint32_t>(offset / 8) & 0x7F) << 15 | uint32_t{b} << 10 | base.n << 5 | a);
}

void Assembler::Immediate(uint32_t op, Xreg d, Xreg n, uint32_t imm) {
  if (imm < 4096) {
    Put(op | imm << 10 | n.n << 5 | d.n);
  } else if (imm % 4096 == 0 && imm / 4096 < 4096) {
    Put(op | 1u << 22 | (imm / 4096) << 10 | n.n << 5 | d.n);
  } else {
    throw std::length_error("arm64: immediate out of reach");
  }
}

void Assembler::MovImmediate(Xreg d, uint64_t value) {
  bool first = true;
  for (uint32_t hw = 0; hw < 4; ++hw) {
    const auto part = static_cast<uint32_t>((value >> (16 * hw)) & 0xFFFF);
    if (part == 0) continue;
    // movz for the first nonzero half-word, movk for the others.
    Put((first ? 0xD2800000 : 0xF2800000) | hw << 21 | part << 5 | d.n);
    first = false;
  }
  if (first) Put(0xD2800000 | d.n);
}

void Assembler::Branch(uint32_t op, Label target, Fixup::Kind form) {
  fixups_.push_back({code_.size(), form, target});
  Put(op);
}

std::vector<uint8_t> Assembler::Finish() {
  // The pool starts on an 8-byte boundary, after a trap word if needed.
  if (code_.size() % 2 != 0) Brk();
  const size_t pool_at = code_.size();
  for (const Fixup& f : fixups_) {
    int64_t to = 0;
    if (f.form == Fixup::Kind::kLiteral) {
      to = static_cast<int64_t>(pool_at + 2 * f.target);
    } else {
      to = labels_[f.target];
      if (to < 0) throw std::logic_error("arm64: unbound label");
    }
    const int64_t delta = to - static_cast<int64_t>(f.at);
    uint32_t& word = code_[f.at];
    if (f.form == Fixup::Kind::kB26) {
      if (delta < -(int64_t{1} << 25) || delta >= (int64_t{1} << 25))
        throw std::length_error("arm64: branch out of reach");
      word |= static_cast<uint32_t>(delta) & 0x03FFFFFF;
    } else {
      if (delta < -(int64_t{1} << 18) || delta >= (int64_t{1} << 18))
        throw std::length_error("arm64: branch out of reach");
      word |= (static_cast<uint32_t>(delta) & 0x7FFFF) << 5;
    }
  }
  std::vector<uint8_t> out;
  out.reserve(4 * code_.size() + 8 * pool_.size());
  for (uint32_t w : code_) {
    for (int k = 0; k < 4; ++k) out.push_back(static_cast<uint8_t>(w >> (8 * k)));
  }
  for (uint64_t v : pool_) {
    for (int k = 0; k < 8; ++k) out.push_back(static_cast<uint8_t>(v >> (8 * k)));
  }
  return out;
}

}  // namespace quirnel::arm64
