// The AArch64 code generator: the same two entry points, with the same
// behaviour, as the x86-64 one, for programs the translator has already
// checked (well formed, with a known stack depth before every instruction).
// It only produces bytes, so any host can generate and inspect them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace quirnel {
struct Instruction;
}

namespace quirnel::arm64 {

struct GeneratedCode {
  std::vector<uint8_t> bytes;  // instructions, then their constants
  size_t sample_entry = 0;
  size_t block_entry = 0;
  size_t code_end = 0;  // where the constants start
};

// Throws std::exception when the program cannot be generated (a branch or
// constant out of reach); the caller then leaves it to the interpreter.
GeneratedCode Generate(std::span<const Instruction> code, std::span<const int> depths, size_t cell_count,
                       size_t first_local, size_t local_end);

}  // namespace quirnel::arm64
