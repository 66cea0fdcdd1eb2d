// The native form of a compiled script: x86-64 or arm64 machine code
// generated once, at compile time, from the instruction list (the
// machine-independent generator is code_generator.cc, each processor's
// registers and emitters its *_target.cc). Every stack slot has a fixed
// place (the stack depth before each instruction is known statically, since
// the compiler emits only balanced, forward-jumping code), so the generated
// code does no dispatch and keeps the top slots in registers. A push or a
// load costs nothing until its value is used, where a constant or a cell
// becomes an operand and a known index an address. The block entry also
// keeps the cells it reaches only through known addresses in the registers
// left over, from before the first frame to after the last.
// It behaves exactly like the interpreter: same values bit for bit, same
// faults, the same stores made before a fault.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/executable_memory.h"
#include "engine/instruction.h"
#include "platform/calling_convention.h"

namespace quirnel {

struct Instruction;

class NativeCode {
 public:
  // The native form of `code` over `cell_count` cells, whose locals (cleared
  // before each sample of a block) are those from `first_local` up to
  // `local_end`; or nullptr when this machine cannot run it (neither x86-64
  // with SSE4.1 nor arm64, or executable memory refused) or the program has
  // a shape the generator does not take; the interpreter runs those.
  static std::shared_ptr<const NativeCode> Translate(std::span<const Instruction> code, size_t cell_count,
                                                     size_t first_local, size_t local_end,
                                                     EntryKind entry = EntryKind::kSample);

  // What either processor's generator makes of `code`, on any host, for
  // reading and for comparing the two (nothing of it runs here): the
  // instructions, then the constants from `code_end`; no bytes when the
  // generator declines the program. Translate() runs the host's.
  enum class Processor { kX8664, kArm64 };
  struct Listing {
    std::vector<uint8_t> bytes;
    size_t sample_entry = 0;
    size_t block_entry = 0;
    size_t float_block_entry = 0;   // the block entry over two float channels
    size_t double_block_entry = 0;  // over two double channels
    size_t code_end = 0;
  };
  static Listing GeneratedFor(Processor which, std::span<const Instruction> code, size_t cell_count,
                              size_t first_local, size_t local_end, EntryKind entry = EntryKind::kSample);

  // Runs the program once over cells already set up for the sample; false
  // when the run faulted. [audio-thread] No allocation, no lock.
  bool Run(double* cells) const noexcept { return sample_(cells) == 0; }

  // Runs every interleaved left/right frame of `in` into `out` (which may be
  // `in`), as Run() would for each sample with the cells set up (channel,
  // data, locals cleared); a sample whose run faults gives its input. A
  // frame program runs once per frame, left and right in cells 0 and 1; a
  // frame whose run faults gives both inputs.
  // [audio-thread]
  void RunBlock(double* cells, const double* in, double* out, size_t count) const noexcept {
    block_(cells, in, out, count);
  }

  // RunBlock over two channels of single-precision samples each, `in[c]`
  // to `out[c]`: every input widened to double, every result narrowed to
  // single precision in the processor's rounding mode, or the input itself
  // where the result lies beyond single precision's range or is not a
  // number (as the result of a faulted sample). An output channel may be
  // its own input channel, but must not overlap any other channel.
  // [audio-thread]
  void RunFloatChannels(double* cells, const float* const in[2], float* const out[2],
                        size_t count) const noexcept {
    float_block_(cells, in, out, count);
  }
  // RunBlock over two channels of doubles, each result as it is; the same
  // rule for overlapping channels.
  void RunDoubleChannels(double* cells, const double* const in[2], double* const out[2],
                         size_t count) const noexcept {
    double_block_(cells, in, out, count);
  }

  // Takes generated code with the entry points and the end of the
  // instructions (the constants follow) that `listing` gives.
  NativeCode(std::unique_ptr<ExecutableMemory> memory, const Listing& listing)
      : memory_(std::move(memory)),
        sample_(std::bit_cast<SampleEntryPoint>(At(listing.sample_entry))),
        block_(std::bit_cast<BlockEntryPoint>(At(listing.block_entry))),
        float_block_(std::bit_cast<FloatChannelsEntryPoint>(At(listing.float_block_entry))),
        double_block_(std::bit_cast<DoubleChannelsEntryPoint>(At(listing.double_block_entry))),
        block_entry_(listing.block_entry),
        float_block_entry_(listing.float_block_entry),
        double_block_entry_(listing.double_block_entry),
        code_end_(listing.code_end) {}

  // The generated instructions (without the constants after them) and where
  // the block entry starts in them: the test of the callee-saved registers
  // enters it through a wrapper that checks them.
  std::span<const uint8_t> Instructions() const { return {At(0), code_end_}; }
  size_t BlockEntryOffset() const { return block_entry_; }
  size_t FloatBlockEntryOffset() const { return float_block_entry_; }
  size_t DoubleBlockEntryOffset() const { return double_block_entry_; }

 private:
  using SampleEntryPoint = int(QUIRNEL_SYSV_ABI*)(double*);
  using BlockEntryPoint = void(QUIRNEL_SYSV_ABI*)(double*, const double*, double*, size_t);
  using FloatChannelsEntryPoint = void(QUIRNEL_SYSV_ABI*)(double*, const float* const*, float* const*,
                                                          size_t);
  using DoubleChannelsEntryPoint = void(QUIRNEL_SYSV_ABI*)(double*, const double* const*, double* const*,
                                                           size_t);

  const uint8_t* At(size_t offset) const { return static_cast<const uint8_t*>(memory_->Start()) + offset; }

  std::unique_ptr<ExecutableMemory> memory_;
  SampleEntryPoint sample_;
  BlockEntryPoint block_;
  FloatChannelsEntryPoint float_block_;
  DoubleChannelsEntryPoint double_block_;
  size_t block_entry_;
  size_t float_block_entry_;
  size_t double_block_entry_;
  size_t code_end_;
};

}  // namespace quirnel
