#include "engine/rate_analysis.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "engine/operations.h"
#include "engine/stack_depths.h"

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

// Whether a store into a variable of `kind` takes `v`, as the run checks it.
bool Storable(Scalar kind, double v) {
  switch (kind) {
    case kScalarSingle: return std::fabs(v) < 3.4028235677973366e38;
    case kScalarInteger: return v >= -2147483648.0 && v <= 2147483647.0;
    default: return std::isfinite(v);
  }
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

  size_t BlockOf(size_t pc) const { return block_of_[pc]; }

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
  enum class Kind : uint8_t { kConstant, kCell, kOperation, kConversion, kCheck };
  Kind kind = Kind::kConstant;
  Operation op = kOpPush;
  Scalar scalar = kScalarDouble;
  std::array<int, 3> arguments{-1, -1, -1};
  int64_t cell = -1;  // kCell: the input; kOperation, kConversion: the cell computed ahead, once given
  double number = 0.0;
};

class Separator {
 public:
  Separator(std::vector<Instruction>& code, std::span<const int64_t> inputs, int64_t first_local,
            int64_t local_end, int64_t& cell_count)
      : code_(code),
        inputs_(inputs.begin(), inputs.end()),
        first_local_(first_local),
        local_end_(local_end),
        cell_count_(cell_count) {}

  KnobProgram Run() {
    const size_t n = code_.size();
    const std::optional<std::vector<int>> depths = StackDepths(code_);
    if (!depths) return {};
    const std::vector<int>& depth = *depths;
    std::vector<bool> is_target(n + 1, false);
    std::map<int64_t, int> stores;
    for (const Instruction& ins : code_) {
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target[static_cast<size_t>(ins.target)] = true;
      if (ins.op == kOpStore) ++stores[ins.variable.base];
    }
    const Dominators dominators(code_, is_target);
    // The variables assigned such a value by their only assignment, and
    // that assignment; and what the last assignment of each variable in
    // the current block gave it (-1: a value of the sample), with the block.
    // A function's parameters and locals, assigned again at every call
    // expanded in place, hold between an assignment and the next.
    std::map<int64_t, std::pair<int, size_t>> known;
    std::map<int64_t, std::pair<int, size_t>> last;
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
          } else if (auto l = last.find(c); l != last.end() && l->second.second == dominators.BlockOf(pc)) {
            node = l->second.first;
          } else if (auto k = known.find(c); k != known.end() && dominators.Dominates(k->second.second, pc)) {
            node = k->second.first;
          }
          if (node < 0) per_sample_.insert(c);
          stack_.push_back({node, pc, pc + 1});
          continue;
        }
        case kOpStore: {
          const Entry value = stack_.back();
          Consume(1);
          if (c >= 2 && !inputs_.contains(c)) {
            const int stored = value.node >= 0 ? Conversion(ins.variable.kind, value.node) : -1;
            last[c] = {stored, dominators.BlockOf(pc)};
            if (stored >= 0 && stores[c] == 1) known[c] = {stored, pc};
            if (stored < 0) {
              per_sample_.insert(c);
            } else {
              assignments_.push_back({c, value.start, value.end, pc, Check(ins.variable.kind, value.node)});
            }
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
    // A single load of an input reads its cell already; one of a variable
    // reads what was computed ahead instead, so that the variable's
    // assignment may be left out.
    if (end - e.start == 1 && node.kind == Node::Kind::kCell && code_[e.start].variable.base == node.cell)
      return;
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

  int Check(Scalar kind, int value) {
    if (const Node* node = ConstantNode(value)) return Constant(Storable(kind, node->number) ? 1.0 : 0.0);
    return Intern(Node{Node::Kind::kCheck, kOpStore, kind, {value, -1, -1}, -1, 0.0});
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

  // A range of instructions replaced by one, or left out (`by` empty).
  struct Edit {
    size_t start;
    size_t end;
    std::optional<Instruction> by;
  };

  // The program with the edits (in order, none overlapping) made, its
  // jumps moved along, from instruction `at` of a longer program on.
  std::vector<Instruction> Edited(const std::vector<Edit>& edits, int64_t at) const {
    const size_t n = code_.size();
    std::vector<int64_t> moved(n + 1, 0);
    std::vector<Instruction> out;
    out.reserve(n);
    size_t next = 0;
    for (size_t pc = 0; pc < n;) {
      moved[pc] = static_cast<int64_t>(out.size());
      if (next < edits.size() && edits[next].start == pc) {
        const Edit& e = edits[next++];
        if (e.by) out.push_back(*e.by);
        for (size_t k = pc + 1; k < e.end; ++k) moved[k] = moved[pc];
        pc = e.end;
        continue;
      }
      out.push_back(code_[pc++]);
    }
    moved[n] = static_cast<int64_t>(out.size());
    for (Instruction& ins : out) {
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse)
        ins.target = at + moved[static_cast<size_t>(ins.target)];
    }
    return out;
  }

  // The replacements, and the assignments of the locals in `left_out`
  // left out (with the replacements inside them).
  std::vector<Edit> Edits(const std::set<int64_t>& left_out) const {
    std::vector<Edit> edits;
    for (const Assignment& a : assignments_) {
      if (!left_out.contains(a.cell)) continue;
      edits.push_back({a.start, a.end, std::nullopt});
      edits.push_back({a.store, a.store + 1, std::nullopt});
    }
    std::sort(edits.begin(), edits.end(), [](const Edit& x, const Edit& y) { return x.start < y.start; });
    std::vector<Edit> all;
    size_t next = 0;
    for (const Replacement& r : replacements_) {
      while (next < edits.size() && edits[next].end <= r.start) all.push_back(edits[next++]);
      if (next < edits.size() && edits[next].start <= r.start) continue;  // inside a left-out one
      Instruction by = r.by;
      if (r.node >= 0) by.variable.base = nodes_[static_cast<size_t>(r.node)].cell;
      all.push_back({r.start, r.end, by});
    }
    while (next < edits.size()) all.push_back(edits[next++]);
    return all;
  }

  KnobProgram Finish() {
    std::sort(replacements_.begin(), replacements_.end(),
              [](const Replacement& x, const Replacement& y) { return x.start < y.start; });
    // The locals whose every use reads what was computed ahead; those the
    // program would still read once their assignments are left out are
    // kept, until none is.
    std::set<int64_t> left_out;
    for (const Assignment& a : assignments_) {
      if (a.cell >= first_local_ && a.cell < local_end_ && !per_sample_.contains(a.cell))
        left_out.insert(a.cell);
    }
    for (bool changed = !left_out.empty(); changed;) {
      changed = false;
      for (const Instruction& ins : Edited(Edits(left_out), 0)) {
        if (ins.op == kOpLoad && left_out.erase(ins.variable.base) > 0) changed = true;
      }
    }
    // Whether every assignment left out would succeed.
    int safe = Constant(1.0);
    for (const Assignment& a : assignments_) {
      if (left_out.contains(a.cell)) safe = Computed(kOpAnd, {safe, a.check, -1});
    }
    const Node* always = ConstantNode(safe);
    if (always != nullptr && always->number == 0.0) left_out.clear();
    const bool tested = !left_out.empty() && always == nullptr;
    // The values read per sample, and those they are computed from.
    std::vector<bool> needed(nodes_.size(), false);
    for (const Replacement& r : replacements_) {
      if (r.node >= 0) needed[static_cast<size_t>(r.node)] = true;
    }
    if (tested) needed[static_cast<size_t>(safe)] = true;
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
      if (node.kind == Node::Kind::kConstant || node.kind == Node::Kind::kCell) continue;
      node.cell = cell_count_++;
      KnobStep step;
      step.action = node.kind == Node::Kind::kConversion ? KnobAction::kConvert
                    : node.kind == Node::Kind::kCheck    ? KnobAction::kCheck
                                                         : KnobAction::kCompute;
      step.op = node.op;
      step.kind = node.scalar;
      step.cell = node.cell;
      for (size_t a = 0; a < 3; ++a) {
        if (node.arguments[a] >= 0) step.arguments[a] = OperandOf(node.arguments[a]);
      }
      program.steps.push_back(step);
    }
    program.inputs.assign(read.begin(), read.end());
    const std::vector<Instruction> whole = Edited(Edits({}), 0);
    if (left_out.empty()) {
      code_ = whole;
      return program;
    }
    if (!tested) {
      code_ = Edited(Edits(left_out), 0);
      Relocate(left_out, program);
      return program;
    }
    // The test, the program without the assignments, then the whole one.
    const size_t lean_size = Edited(Edits(left_out), 0).size();
    if (2 + lean_size + 1 + whole.size() > kMaxInstructions) {
      code_ = whole;
      return program;
    }
    std::vector<Instruction> out;
    Instruction test;
    test.op = kOpLoad;
    test.variable = Variable{nodes_[static_cast<size_t>(safe)].cell, 0, 1, kScalarDouble, false, true};
    out.push_back(test);
    Instruction branch;
    branch.op = kOpJumpIfFalse;
    branch.target = static_cast<int64_t>(2 + lean_size + 1);
    out.push_back(branch);
    const std::vector<Instruction> lean = Edited(Edits(left_out), 2);
    out.insert(out.end(), lean.begin(), lean.end());
    Instruction jump;
    jump.op = kOpJump;
    jump.target = static_cast<int64_t>(2 + lean_size + 1 + whole.size());
    out.push_back(jump);
    const std::vector<Instruction> moved = Edited(Edits({}), static_cast<int64_t>(out.size()));
    out.insert(out.end(), moved.begin(), moved.end());
    code_ = std::move(out);
    Relocate(left_out, program);
    return program;
  }

  // Moves the locals left out past the others, which keep their order, and
  // ends the locals cleared before each sample there: clearing what no
  // run reads would cost a store or a register's clearing every sample.
  void Relocate(const std::set<int64_t>& left_out, KnobProgram& program) {
    program.unwritten.assign(left_out.begin(), left_out.end());
    program.first_local = first_local_;
    program.written_local_end = local_end_;
    program.local_end = local_end_ - static_cast<int64_t>(left_out.size());
    for (Instruction& ins : code_) {
      const bool names_cell =
          ins.op == kOpLoad || ins.op == kOpStore || ins.op == kOpLoadIndexed || ins.op == kOpStoreIndexed;
      if (names_cell) ins.variable.base = program.CellOf(ins.variable.base);
    }
  }

  // An assignment of a value computed ahead: instructions `start` to `end`
  // push the value, `store` stores it (the values of a call's other
  // arguments may lie between), and the node telling whether it succeeds.
  struct Assignment {
    int64_t cell;
    size_t start;
    size_t end;
    size_t store;
    int check;
  };

  std::vector<Instruction>& code_;
  std::set<int64_t> inputs_;
  int64_t first_local_;
  int64_t local_end_;
  int64_t& cell_count_;
  std::set<int64_t> per_sample_;  // variables a use or an assignment of the sample reaches
  std::vector<Assignment> assignments_;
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
    switch (s.action) {
      case KnobAction::kConvert: cells[s.cell] = Converted(s.kind, v[0]); break;
      case KnobAction::kCheck: cells[s.cell] = Storable(s.kind, v[0]) ? 1.0 : 0.0; break;
      default: cells[s.cell] = kComputes[s.op](v[0], v[1], v[2]); break;
    }
  }
}

int64_t KnobProgram::CellOf(int64_t written) const {
  if (local_end < 0 || written < first_local || written >= written_local_end) return written;
  const auto at = std::lower_bound(unwritten.begin(), unwritten.end(), written);
  const auto before = static_cast<int64_t>(at - unwritten.begin());
  if (at != unwritten.end() && *at == written) return local_end + before;
  return written - before;
}

KnobProgram SeparateRates(std::vector<Instruction>& code, std::span<const int64_t> inputs,
                          int64_t first_local, int64_t local_end, int64_t& cell_count) {
  return Separator(code, inputs, first_local, local_end, cell_count).Run();
}

}  // namespace quirnel
