// The operand stack's depth at every instruction of a program, which both
// the code generator (to place operands in registers) and the rate analysis
// (to find whole expressions) read.
#pragma once

#include <optional>
#include <span>
#include <vector>

#include "engine/instruction.h"

namespace quirnel {

// Deeper programs get no machine code.
inline constexpr int kMaxStackDepth = 4096;

// The stack depth before each instruction (and at the end), or -1 where no
// path reaches; nullopt when a depth would be negative, too deep, or differ
// between the paths that meet at an instruction, or a jump goes back to an
// instruction no earlier path reached (a loop's head is reached from before
// the loop, so its depth is known when the jump back is met).
std::optional<std::vector<int>> StackDepths(std::span<const Instruction> code);

}  // namespace quirnel
