/*
 * A single forward pass carries each known depth to the instructions that can run next, failing at
 * the first conflict.
 */
#include "engine/stack_depths.h"

#include <cstdint>

#include "engine/operations.h"

namespace quirnel {

std::optional<std::vector<int>> StackDepths(std::span<const Instruction> code) {
  const size_t n = code.size();
  std::vector<int> depth{0};
  // Entry 0 keeps its depth of 0 and the extra last entry is the program's end, so empty code
  // gives {0}.
  depth.resize(n + 1, -1);
  auto reach = [&depth](size_t at, int d) {
    if (depth[at] >= 0 && depth[at] != d) return false;
    depth[at] = d;
    return true;
  };
  for (size_t pc = 0; pc < n; ++pc) {
    const int d = depth[pc];
    if (d < 0) continue;
    const Instruction& ins = code[pc];
    const int pops = kOperations[ins.op].pops;
    const int pushes = kOperations[ins.op].pushes;
    if (d < pops || d - pops + pushes > kMaxStackDepth) return std::nullopt;
    const int after = d - pops + pushes;
    if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) {
      if (ins.target < 0 || ins.target == static_cast<int64_t>(pc) || ins.target > static_cast<int64_t>(n))
        return std::nullopt;
      const auto to = static_cast<size_t>(ins.target);
      // The pass has already skipped that instruction as unreached and will not return, so its
      // successors would never get depths.
      if (to < pc && depth[to] < 0) return std::nullopt;
      if (!reach(to, after)) return std::nullopt;
      if (ins.op == kOpJump) continue;
    }
    // A conditional jump also falls through, with the same depth as at its target.
    if (!reach(pc + 1, after)) return std::nullopt;
  }
  return depth;
}

}  // namespace quirnel
