#include "engine/rate_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "engine/operations.h"

namespace quirnel {
namespace {

using ComputeFunction = double (*)(double, double, double);
constexpr ComputeFunction kComputes[] = {
#define QUIRNEL_COMPUTE(name, ...) &Compute##name,
    QUIRNEL_OPERATIONS(QUIRNEL_COMPUTE)
#undef QUIRNEL_COMPUTE
};

bool IsPure(Operation op) {
  const OperationInfo* info = OperationOf(op);
  return info != nullptr && info->shape != OperationShape::kSpecial;
}

// What a store into a variable of `kind` keeps of `v` when it succeeds; a
// value it refuses is kept as it is (the store faults, so nothing after it
// in that run reads the variable).
double Converted(Scalar kind, double v) {
  switch (kind) {
    case kScalarSingle:
      return std::fabs(v) < 3.4028235677973366e38 ? static_cast<double>(static_cast<float>(v)) : v;
    case kScalarInteger: return v >= -2147483648.0 && v <= 2147483647.0 ? std::trunc(v) : v;
    default: return v;
  }
}

// The stack depth before each instruction, -1 where no path reaches; empty
// when the paths disagree (never for compiled code).
std::vector<int> Depths(std::span<const Instruction> code) {
  const size_t n = code.size();
  std::vector<int> depth{0};
  depth.resize(n + 1, -1);
  auto reach = [&depth](size_t at, int d) {
    if (depth[at] >= 0 && depth[at] != d) return false;
    depth[at] = d;
    return true;
  };
  for (size_t pc = 0; pc < n; ++pc) {
    if (depth[pc] < 0) continue;
    const Instruction& ins = code[pc];
    const OperationInfo* info = OperationOf(ins.op);
    if (info == nullptr || depth[pc] < info->pops) return {};
    const int after = depth[pc] - info->pops + info->pushes;
    if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) {
      if (ins.target < 0 || ins.target > static_cast<int64_t>(n)) return {};
      if (!reach(static_cast<size_t>(ins.target), after)) return {};
      if (ins.op == kOpJump) continue;
    }
    if (!reach(pc + 1, after)) return {};
  }
  return depth;
}

// Which instructions dominate which: every path from the start to the one
// passes the other. Over basic blocks, with their immediate dominators.
class Dominators {
 public:
  Dominators(std::span<const Instruction> code, const std::vector<bool>& is_target) : block_of_(code.size()) {
    const size_t n = code.size();
    std::vector<size_t> starts;
    for (size_t pc = 0; pc < n; ++pc) {
      const bool after_jump = pc > 0 && (code[pc - 1].op == kOpJump || code[pc - 1].op == kOpJumpIfFalse);
      if (pc == 0 || is_target[pc] || after_jump) starts.push_back(pc);
      block_of_[pc] = starts.size() - 1;
    }
    const size_t blocks = starts.size();
    std::vector<std::vector<size_t>> predecessors(blocks);
    std::vector<std::vector<size_t>> successors(blocks);
    for (size_t b = 0; b < blocks; ++b) {
      const size_t last = (b + 1 < blocks ? starts[b + 1] : n) - 1;
      const Instruction& ins = code[last];
      auto edge = [&](size_t to_pc) {
        if (to_pc >= n) return;
        successors[b].push_back(block_of_[to_pc]);
        predecessors[block_of_[to_pc]].push_back(b);
      };
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) edge(static_cast<size_t>(ins.target));
      if (ins.op != kOpJump) edge(last + 1);
    }
    // Reverse postorder from the first block, without recursion.
    std::vector<size_t> postorder;
    std::vector<bool> seen(blocks, false);
    std::vector<std::pair<size_t, size_t>> walk;
    if (blocks > 0) {
      walk.push_back({0, 0});
      seen[0] = true;
    }
    while (!walk.empty()) {
      auto& [b, next] = walk.back();
      if (next < successors[b].size()) {
        const size_t s = successors[b][next++];
        if (!seen[s]) {
          seen[s] = true;
          walk.push_back({s, 0});
        }
        continue;
      }
      postorder.push_back(b);
      walk.pop_back();
    }
    order_.assign(blocks, -1);
    for (size_t k = 0; k < postorder.size(); ++k) order_[postorder[k]] = static_cast<int64_t>(k);
    idom_.assign(blocks, -1);
    if (blocks == 0) return;
    idom_[0] = 0;
    for (bool changed = true; changed;) {
      changed = false;
      for (size_t k = postorder.size(); k-- > 0;) {
        const size_t b = postorder[k];
        if (b == 0) continue;
        int64_t chosen = -1;
        for (size_t p : predecessors[b]) {
          if (idom_[p] < 0) continue;
          chosen = chosen < 0 ? static_cast<int64_t>(p) : Meet(static_cast<size_t>(chosen), p);
        }
        if (chosen != idom_[b]) {
          idom_[b] = chosen;
          changed = true;
        }
      }
    }
  }

  // Whether every path from the start to instruction `to` passes `from`.
  bool Dominates(size_t from, size_t to) const {
    const size_t a = block_of_[from];
    size_t b = block_of_[to];
    if (idom_[b] < 0 || idom_[a] < 0) return false;
    if (a == b) return from < to;
    while (b != 0) {
      b = static_cast<size_t>(idom_[b]);
      if (b == a) return true;
    }
    return a == 0;
  }

 private:
  int64_t Meet(size_t x, size_t y) const {
    while (x != y) {
      while (order_[x] < order_[y]) x = static_cast<size_t>(idom_[x]);
      while (order_[y] < order_[x]) y = static_cast<size_t>(idom_[y]);
    }
    return static_cast<int64_t>(x);
  }

  std::vector<size_t> block_of_;
  std::vector<int64_t> order_;  // postorder numbers
  std::vector<int64_t> idom_;   // -1: not reached
};

// A value of constants, inputs and other such values.
struct Node {
  enum class Kind : uint8_t { kConstant, kCell, kOperation, kConversion };
  Kind kind = Kind::kConstant;
  Operation op = kOpPush;
  Scalar scalar = kScalarDouble;
  std::array<int, 3> arguments{-1, -1, -1};
  int64_t cell = -1;  // kCell: the input; kOperation, kConversion: the cell computed ahead, once given
  double number = 0.0;
};

class Separator {
 public:
  Separator(std::vector<Instruction>& code, std::span<const int64_t> inputs, int64_t& cell_count)
      : code_(code), inputs_(inputs.begin(), inputs.end()), cell_count_(cell_count) {}

  KnobProgram Run() {
    const size_t n = code_.size();
    const std::vector<int> depth = Depths(code_);
    if (depth.empty()) return {};
    std::vector<bool> is_target(n + 1, false);
    std::map<int64_t, int> stores;
    for (const Instruction& ins : code_) {
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target[static_cast<size_t>(ins.target)] = true;
      if (ins.op == kOpStore) ++stores[ins.variable.base];
    }
    const Dominators dominators(code_, is_target);
    // The variables assigned such a value by their only assignment, and
    // that assignment.
    std::map<int64_t, std::pair<int, size_t>> known;
    for (size_t pc = 0; pc < n; ++pc) {
      if (depth[pc] < 0) continue;
      if (is_target[pc] || pc == 0 || depth[pc - 1] < 0) {
        // Values that arrive by more than one path are left as they are.
        stack_.assign(static_cast<size_t>(depth[pc]), Entry{-1, pc, pc});
      }
      if (stack_.size() != static_cast<size_t>(depth[pc])) return {};
      const Instruction& ins = code_[pc];
      const int64_t c = ins.variable.base;
      switch (ins.op) {
        case kOpPush: stack_.push_back({Constant(ins.number), pc, pc + 1}); continue;
        case kOpLoad: {
          int node = -1;
          if (inputs_.contains(c)) {
            node = Intern(Node{Node::Kind::kCell, kOpPush, kScalarDouble, {-1, -1, -1}, c, 0.0});
          } else if (auto k = known.find(c); k != known.end() && dominators.Dominates(k->second.second, pc)) {
            node = k->second.first;
          }
          stack_.push_back({node, pc, pc + 1});
          continue;
        }
        case kOpStore: {
          const Entry value = stack_.back();
          Consume(1);
          if (value.node >= 0 && c >= 2 && stores[c] == 1 && !inputs_.contains(c)) {
            known[c] = {Conversion(ins.variable.kind, value.node), pc};
          }
          continue;
        }
        case kOpJump: continue;
        default: break;
      }
      const OperationInfo& info = kOperations[ins.op];
      const size_t pops = static_cast<size_t>(info.pops);
      if (IsPure(ins.op)) {
        const size_t first = stack_.size() - pops;
        bool ahead = true;
        std::array<int, 3> arguments{-1, -1, -1};
        for (size_t k = 0; k < pops; ++k) {
          arguments[k] = stack_[first + k].node;
          // The instructions between the arguments (a function's body
          // expanded in place) are not the operation's to replace.
          const size_t next = k + 1 < pops ? stack_[first + k + 1].start : pc;
          ahead = ahead && arguments[k] >= 0 && stack_[first + k].end == next;
        }
        const size_t start = stack_[first].start;
        if (ahead) {
          stack_.resize(first);
          stack_.push_back({Computed(ins.op, arguments), start, pc + 1});
          continue;
        }
        Consume(pops);
        stack_.push_back({-1, start, pc + 1});
        continue;
      }
      // Indexed accesses and conditional jumps take their operands per sample.
      const size_t start = pops > 0 ? stack_[stack_.size() - pops].start : pc;
      Consume(pops);
      for (int k = 0; k < info.pushes; ++k) stack_.push_back({-1, start, pc + 1});
    }
    return Finish();
  }

 private:
  struct Entry {
    int node;      // -1: a value of the sample
    size_t start;  // the first instruction computing it
    size_t end;    // the one after its last
  };
  struct Replacement {
    size_t start;
    size_t end;
    Instruction by;
    int node;  // whose cell `by` loads, or -1
  };

  // Pops the top `count` values for an operation of the sample: those
  // computed ahead are read from their cells.
  void Consume(size_t count) {
    const size_t first = stack_.size() - count;
    for (size_t k = 0; k < count; ++k) Replace(stack_[first + k]);
    stack_.resize(first);
  }

  void Replace(const Entry& e) {
    if (e.node < 0) return;
    const size_t end = e.end;
    const Node& node = nodes_[static_cast<size_t>(e.node)];
    Instruction by;
    if (node.kind == Node::Kind::kConstant) {
      // A single push is one already; a variable known to hold a constant
      // becomes that constant.
      if (end - e.start == 1 && code_[e.start].op == kOpPush) return;
      by.op = kOpPush;
      by.number = node.number;
      replacements_.push_back({e.start, end, by, -1});
      return;
    }
    // A single load reads a cell already.
    if (end - e.start == 1) return;
    by.op = kOpLoad;
    by.variable = Variable{node.cell, 0, 1, kScalarDouble, false, true};
    replacements_.push_back({e.start, end, by, node.kind == Node::Kind::kCell ? -1 : e.node});
  }

  int Intern(const Node& node) {
    const std::array<int64_t, 8> key{static_cast<int64_t>(node.kind),
                                     node.op,
                                     node.scalar,
                                     node.arguments[0],
                                     node.arguments[1],
                                     node.arguments[2],
                                     node.cell,
                                     std::bit_cast<int64_t>(node.number)};
    if (auto found = interned_.find(key); found != interned_.end()) return found->second;
    nodes_.push_back(node);
    const int id = static_cast<int>(nodes_.size()) - 1;
    interned_.emplace(key, id);
    return id;
  }

  int Constant(double v) {
    return Intern(Node{Node::Kind::kConstant, kOpPush, kScalarDouble, {-1, -1, -1}, -1, v});
  }

  const Node* ConstantNode(int id) const {
    const Node& node = nodes_[static_cast<size_t>(id)];
    return node.kind == Node::Kind::kConstant ? &node : nullptr;
  }

  int Computed(Operation op, const std::array<int, 3>& arguments) {
    const int arity = kOperations[op].pops;
    bool constant = true;
    double values[3] = {0.0, 0.0, 0.0};
    for (int k = 0; k < arity; ++k) {
      const Node* node = ConstantNode(arguments[static_cast<size_t>(k)]);
      constant = constant && node != nullptr;
      if (node != nullptr) values[k] = node->number;
    }
    if (constant) return Constant(kComputes[op](values[0], values[1], values[2]));
    return Intern(Node{Node::Kind::kOperation, op, kScalarDouble, arguments, -1, 0.0});
  }

  int Conversion(Scalar kind, int value) {
    if (const Node* node = ConstantNode(value)) return Constant(Converted(kind, node->number));
    // A Double store keeps the value itself.
    if (kind == kScalarDouble) return value;
    return Intern(Node{Node::Kind::kConversion, kOpStore, kind, {value, -1, -1}, -1, 0.0});
  }

  KnobOperand OperandOf(int id) const {
    const Node& node = nodes_[static_cast<size_t>(id)];
    if (node.kind == Node::Kind::kConstant) return {-1, node.number};
    return {node.cell, 0.0};
  }

  KnobProgram Finish() {
    // The values read per sample, and those they are computed from.
    std::vector<bool> needed(nodes_.size(), false);
    for (const Replacement& r : replacements_) {
      if (r.node >= 0) needed[static_cast<size_t>(r.node)] = true;
    }
    for (size_t k = nodes_.size(); k-- > 0;) {
      if (!needed[k]) continue;
      for (int a : nodes_[k].arguments) {
        if (a >= 0) needed[static_cast<size_t>(a)] = true;
      }
    }
    KnobProgram program;
    std::set<int64_t> read;
    for (size_t k = 0; k < nodes_.size(); ++k) {
      Node& node = nodes_[k];
      if (!needed[k]) continue;
      if (node.kind == Node::Kind::kCell) read.insert(node.cell);
      if (node.kind != Node::Kind::kOperation && node.kind != Node::Kind::kConversion) continue;
      node.cell = cell_count_++;
      KnobStep step;
      step.op = node.op;
      step.kind = node.scalar;
      step.cell = node.cell;
      for (size_t a = 0; a < 3; ++a) {
        if (node.arguments[a] >= 0) step.arguments[a] = OperandOf(node.arguments[a]);
      }
      program.steps.push_back(step);
    }
    program.inputs.assign(read.begin(), read.end());
    // The program with each replaced range as one instruction, its jumps
    // moved along.
    std::sort(replacements_.begin(), replacements_.end(),
              [](const Replacement& x, const Replacement& y) { return x.start < y.start; });
    const size_t n = code_.size();
    std::vector<int64_t> moved(n + 1, 0);
    std::vector<Instruction> out;
    out.reserve(n);
    size_t next = 0;
    for (size_t pc = 0; pc < n;) {
      moved[pc] = static_cast<int64_t>(out.size());
      if (next < replacements_.size() && replacements_[next].start == pc) {
        Replacement& r = replacements_[next++];
        if (r.node >= 0) r.by.variable.base = nodes_[static_cast<size_t>(r.node)].cell;
        out.push_back(r.by);
        for (size_t k = pc + 1; k < r.end; ++k) moved[k] = moved[pc];
        pc = r.end;
        continue;
      }
      out.push_back(code_[pc++]);
    }
    moved[n] = static_cast<int64_t>(out.size());
    for (Instruction& ins : out) {
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) ins.target = moved[static_cast<size_t>(ins.target)];
    }
    code_ = std::move(out);
    return program;
  }

  std::vector<Instruction>& code_;
  std::set<int64_t> inputs_;
  int64_t& cell_count_;
  std::vector<Entry> stack_;
  std::vector<Node> nodes_;
  std::map<std::array<int64_t, 8>, int> interned_;
  std::vector<Replacement> replacements_;
};

}  // namespace

void KnobProgram::Run(double* cells) const noexcept {
  for (const KnobStep& s : steps) {
    double v[3];
    for (size_t k = 0; k < 3; ++k) {
      const KnobOperand& a = s.arguments[k];
      v[k] = a.cell >= 0 ? cells[a.cell] : a.number;
    }
    cells[s.cell] = s.op == kOpStore ? Converted(s.kind, v[0]) : kComputes[s.op](v[0], v[1], v[2]);
  }
}

KnobProgram SeparateRates(std::vector<Instruction>& code, std::span<const int64_t> inputs,
                          int64_t& cell_count) {
  return Separator(code, inputs, cell_count).Run();
}

}  // namespace quirnel
