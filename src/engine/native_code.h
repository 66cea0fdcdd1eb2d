// The native form of a compiled script: x86-64 machine code generated once,
// at compile time, from the instruction list. Every stack slot has a fixed
// place (the stack depth before each instruction is known statically, since
// the compiler emits only balanced, forward-jumping code), so the generated
// code does no dispatch and keeps the top twelve slots in registers. A push
// or a load costs nothing until its value is used, where a constant or a
// cell becomes a memory operand and a known index an address. The block
// entry also keeps the cells it reaches only through known addresses in the
// registers left over, from before the first frame to after the last.
// It behaves exactly like the interpreter: same values bit for bit, same
// faults, the same stores made before a fault.
#pragma once

#include <bit>
#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "engine/executable_memory.h"
#include "platform/calling_convention.h"

namespace quirnel {

struct instruction;

class nativeCode {
 public:
  // The native form of `code` over `cellCount` cells, whose locals (cleared
  // before each sample of a block) are those from `firstLocal` up to
  // `localEnd`; or nullptr when this machine cannot run it (neither x86-64
  // with SSE4.1 nor arm64, or executable memory refused) or the program has
  // a shape the generator does not take; the interpreter runs those.
  static std::shared_ptr<const nativeCode> translate(std::span<const instruction> code, size_t cellCount,
                                                     size_t firstLocal, size_t localEnd);

  // What either processor's generator makes of `code`, on any host, for
  // reading and for comparing the two (nothing of it runs here): the
  // instructions, then the constants from `codeEnd`; no bytes when the
  // generator declines the program. translate() runs the host's.
  enum class processor { x86_64, arm64 };
  struct listing {
    std::vector<uint8_t> bytes;
    size_t sampleEntry = 0;
    size_t framesEntry = 0;
    size_t codeEnd = 0;
  };
  static listing generatedFor(processor which, std::span<const instruction> code, size_t cellCount,
                              size_t firstLocal, size_t localEnd);

  // Runs the program once over cells already set up for the sample; false
  // when the run faulted. [audio-thread] No allocation, no lock.
  bool run(double* cells) const noexcept { return sample_(cells) == 0; }

  // Runs every interleaved left/right frame of `in` into `out` (which may be
  // `in`), as run() would for each sample with the cells set up (channel,
  // data, locals cleared); a sample whose run faults gives its input.
  // [audio-thread]
  void runFrames(double* cells, const double* in, double* out, size_t count) const noexcept {
    frames_(cells, in, out, count);
  }

  // Takes generated code with its two entry points at the given offsets and
  // its constants from `codeEnd` on.
  nativeCode(std::unique_ptr<executableMemory> memory, size_t sampleEntry, size_t framesEntry, size_t codeEnd)
      : memory_(std::move(memory)),
        sample_(std::bit_cast<sampleEntryPoint>(at(sampleEntry))),
        frames_(std::bit_cast<framesEntryPoint>(at(framesEntry))),
        sampleEntry_(sampleEntry),
        framesEntry_(framesEntry),
        codeEnd_(codeEnd) {}

  // The generated instructions (without the constants after them) and where
  // the two entries start in them, for disassembly.
  std::span<const uint8_t> instructions() const { return {at(0), codeEnd_}; }
  size_t sampleEntryOffset() const { return sampleEntry_; }
  size_t framesEntryOffset() const { return framesEntry_; }

 private:
  using sampleEntryPoint = int(QUIRNEL_SYSV_ABI*)(double*);
  using framesEntryPoint = void(QUIRNEL_SYSV_ABI*)(double*, const double*, double*, size_t);

  const uint8_t* at(size_t offset) const { return static_cast<const uint8_t*>(memory_->start()) + offset; }

  std::unique_ptr<executableMemory> memory_;
  sampleEntryPoint sample_;
  framesEntryPoint frames_;
  size_t sampleEntry_;
  size_t framesEntry_;
  size_t codeEnd_;
};

}  // namespace quirnel
