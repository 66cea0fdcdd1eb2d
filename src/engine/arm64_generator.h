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
struct instruction;
}

namespace quirnel::arm64 {

struct generatedCode {
  std::vector<uint8_t> bytes;  // instructions, then their constants
  size_t sampleEntry = 0;
  size_t framesEntry = 0;
  size_t codeEnd = 0;  // where the constants start
};

// Throws std::exception when the program cannot be generated (a branch or
// constant out of reach); the caller then leaves it to the interpreter.
generatedCode generate(std::span<const instruction> code, std::span<const int> depths, size_t cellCount,
                       size_t firstLocal, size_t localEnd);

}  // namespace quirnel::arm64
