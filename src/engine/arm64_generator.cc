#include "engine/arm64_generator.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

#include "engine/arm64_assembler.h"
#include "engine/constant_folding.h"
#include "engine/script.h"

namespace quirnel::arm64 {
namespace {

// Stack slot k lives in d(8 + k) for the first 23 slots (d8..d15 keep their
// low halves across calls, d16..d30 are saved around them), deeper ones in
// the frame; the data cell lives in d31 while the program runs. d0..d7 are
// scratch and call arguments. x19 holds the cells, x20/x21/x22 the block
// entry's input, output and remaining frames; x9, x10 and x16 are integer
// scratch.
constexpr int kRegisterSlots = 23;
constexpr int kFirstCallerSaved = 8;  // the first slot in d16..d30
constexpr Xreg kCells{19};
constexpr Xreg kIn{20};
constexpr Xreg kOut{21};
constexpr Xreg kCount{22};
constexpr Xreg kX9{9};
constexpr Xreg kX10{10};
constexpr Xreg kX16{16};
constexpr Xreg kFp{29};
constexpr Xreg kLr{30};

constexpr Dreg D(int n) { return Dreg{static_cast<uint8_t>(n)}; }
constexpr Dreg kData{31};

using folding::Folded;
using folding::Subnormal;

bool IsComparison(Operation op) {
  return op == kOpEqual || op == kOpNotEqual || op == kOpLess || op == kOpLessEqual || op == kOpGreater ||
         op == kOpGreaterEqual;
}

// The element cell of an array access with an index known here, or nullopt
// when the index is invalid: the same arithmetic as at run time.
std::optional<int64_t> KnownElement(const Variable& v, double index) {
  const double offset = index - static_cast<double>(v.first);
  if (!(offset >= 0.0 && offset < static_cast<double>(v.count)) || std::trunc(offset) != offset)
    return std::nullopt;
  return v.base + static_cast<int64_t>(offset);
}

using PureFunction = double (*)(double, double, double);
constexpr PureFunction kCalled[] = {
#define QUIRNEL_CALLED(name, ...) &Compute##name,
    QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
};

// What a first generation of the block entry, with every cell in memory,
// finds out: how often each cell is read or written, and which arrays some
// access reaches through an index known only at run time.
struct CellUses {
  std::vector<int> uses;
  std::vector<bool> aliased;
};

// Kinds a register's value may be stored as without a check, one bit per
// scalar kind.
using Storable = uint8_t;
constexpr Storable BitOf(Scalar kind) { return static_cast<Storable>(1u << kind); }
// What a value converted for a store of `kind` can be stored as again.
constexpr Storable AfterStore(Scalar kind) {
  return kind == kScalarDouble   ? BitOf(kScalarDouble)
         : kind == kScalarSingle ? BitOf(kScalarDouble) | BitOf(kScalarSingle)
                                 : BitOf(kScalarDouble) | BitOf(kScalarInteger);
}

class Generator {
 public:
  // Without `found`, the generator only takes note of the cells (probe());
  // with it, the block entry keeps the cells it chooses in registers.
  Generator(std::span<const Instruction> code, std::span<const int> depths, size_t cell_count,
            size_t first_local, size_t local_end, const CellUses* found)
      : code_(code),
        depths_(depths),
        cell_count_(cell_count),
        first_local_(first_local),
        local_end_(local_end) {
    int deepest = 0;
    for (int depth : depths_) deepest = std::max(deepest, depth);
    is_target_.resize(code_.size() + 1);
    for (const Instruction& ins : code_) {
      const OperationInfo& o = kOperations[ins.op];
      has_call_ =
          has_call_ || (o.shape != OperationShape::kSpecial && o.machine == OperationMachine::kCalled);
      channel_written_ = channel_written_ || (ins.op == kOpStore && ins.variable.base == 0);
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target_[static_cast<size_t>(ins.target)] = 1;
    }
    constants_.resize(static_cast<size_t>(deepest) + 1);
    registers_.resize(static_cast<size_t>(deepest) + 1, -1);
    if (found != nullptr) {
      ChooseResidentCells(deepest, *found);
    } else {
      found_.uses.assign(cell_count_, 0);
      found_.aliased.assign(cell_count_, false);
      slot_registers_ = std::min(deepest, kRegisterSlots);
    }
    memory_slots_ = std::max(0, deepest - kRegisterSlots);
    save_at_ = 8 * memory_slots_;
    // The caller-saved slot registers and the data register.
    frame_ = save_at_ + (has_call_ ? 8 * (kRegisterSlots - kFirstCallerSaved + 1) : 0);
    frame_ = (frame_ + 15) / 16 * 16;
  }

  // The block entry keeps cells that are neither locals nor in an array
  // reached through a computed index in the slot registers no stack slot
  // needs, for the whole block, the most used first.
  void ChooseResidentCells(int deepest, const CellUses& found) {
    const std::vector<int>& uses = found.uses;
    std::vector<int64_t> candidates;
    for (size_t c = 2; c < uses.size(); ++c) {
      const bool local = c >= first_local_ && c < local_end_;
      if (uses[c] > 0 && !found.aliased[c] && !local) candidates.push_back(static_cast<int64_t>(c));
    }
    std::sort(candidates.begin(), candidates.end(), [&uses](int64_t x, int64_t y) {
      const int ux = uses[static_cast<size_t>(x)];
      const int uy = uses[static_cast<size_t>(y)];
      return ux != uy ? ux > uy : x < y;
    });
    const int used = std::min(deepest, kRegisterSlots);
    resident_.assign(uses.size(), -1);
    for (int k = 0; used + k < kRegisterSlots && k < static_cast<int>(candidates.size()); ++k) {
      const int64_t c = candidates[static_cast<size_t>(k)];
      resident_[static_cast<size_t>(c)] = static_cast<int8_t>(8 + used + k);
      residents_.push_back(c);
    }
    slot_registers_ = used + static_cast<int>(residents_.size());
  }

  // The block entry generated once for its cell accesses alone.
  CellUses Probe() {
    probing_ = true;
    BlockEntry();
    return std::move(found_);
  }

  bool Resident(int64_t c) const {
    return residents_active_ && c >= 0 && static_cast<size_t>(c) < resident_.size() &&
           resident_[static_cast<size_t>(c)] >= 0;
  }
  Dreg ResidentOf(int64_t c) const { return D(resident_[static_cast<size_t>(c)]); }

  GeneratedCode Run() {
    GeneratedCode g;
    // Padding first: instrumented callers may read the bytes just before an
    // entry point.
    for (int i = 0; i < 4; ++i) a_.Brk();
    g.sample_entry = a_.Position();
    SampleEntry();
    g.block_entry = a_.Position();
    BlockEntry();
    g.code_end = a_.Position();
    g.bytes = a_.Finish();
    return g;
  }

 private:
  // The callee-saved registers the code uses, then the frame.
  void Prologue() {
    a_.StpPush(kFp, kLr);
    a_.MovFromSp(kFp);
    a_.StpPush(kCells, kIn);
    a_.StpPush(kOut, kCount);
    const int pairs = SavedPairs();
    if (pairs > 0) {
      a_.Sub(kSp, kSp, 16 * static_cast<uint32_t>(pairs));
      for (int k = 0; k < pairs; ++k) a_.Stp(D(8 + 2 * k), D(9 + 2 * k), kSp, 16 * k);
    }
    AdjustSp(true);
  }

  void Epilogue() {
    AdjustSp(false);
    const int pairs = SavedPairs();
    if (pairs > 0) {
      for (int k = 0; k < pairs; ++k) a_.Ldp(D(8 + 2 * k), D(9 + 2 * k), kSp, 16 * k);
      a_.Add(kSp, kSp, 16 * static_cast<uint32_t>(pairs));
    }
    a_.LdpPop(kOut, kCount);
    a_.LdpPop(kCells, kIn);
    a_.LdpPop(kFp, kLr);
    a_.Ret();
  }

  // d8..d15 in pairs, as far as slots use them.
  int SavedPairs() const { return (std::min(slot_registers_, 8) + 1) / 2; }

  void AdjustSp(bool grow) {
    const auto high = static_cast<uint32_t>(frame_) & ~0xFFFu;
    const auto low = static_cast<uint32_t>(frame_) & 0xFFFu;
    for (uint32_t part : {high, low}) {
      if (part == 0) continue;
      if (grow) {
        a_.Sub(kSp, kSp, part);
      } else {
        a_.Add(kSp, kSp, part);
      }
    }
  }

  // int (double* cells): cells set up by the caller; answers 0, or 1 when
  // the run faulted.
  void SampleEntry() {
    Prologue();
    a_.Mov(kCells, Xreg{0});
    a_.Ldr(kData, kCells, 8);
    const Label done = a_.NewLabel();
    const Label fault = a_.NewLabel();
    Body(done, fault, std::nullopt);
    a_.Bind(done);
    a_.Str(kData, kCells, 8);
    a_.MovW(Xreg{0}, 0);
    Epilogue();
    a_.Bind(fault);
    a_.Str(kData, kCells, 8);
    a_.MovW(Xreg{0}, 1);
    Epilogue();
  }

  // void (double* cells, const double* in, double* out, size_t count): every
  // interleaved frame, left then right, each output the result or, when the
  // run faults, the input. `out` may be `in`.
  void BlockEntry() {
    Prologue();
    a_.Mov(kCells, Xreg{0});
    a_.Mov(kIn, Xreg{1});
    a_.Mov(kOut, Xreg{2});
    a_.Mov(kCount, Xreg{3});
    const Label loop = a_.NewLabel();
    const Label end = a_.NewLabel();
    a_.Cbz(kCount, end);
    residents_active_ = true;
    for (int64_t c : residents_) LoadFromMemory(ResidentOf(c), c);
    a_.Bind(loop);
    Label faults[2];
    Label nexts[2];
    for (int channel = 0; channel < 2; ++channel) {
      const Label done = a_.NewLabel();
      faults[channel] = a_.NewLabel();
      nexts[channel] = a_.NewLabel();
      // The channel and data cells are read only through constants and
      // d31 unless the program writes the channel, so memory needs them
      // only as the last sample leaves them.
      if (channel_written_) StoreChannel(channel);
      ClearLocals();
      a_.Ldr(kData, kIn, 8 * static_cast<uint32_t>(channel));
      Body(done, faults[channel], static_cast<double>(channel));
      a_.Bind(done);
      a_.Str(kData, kOut, 8 * static_cast<uint32_t>(channel));
      a_.Bind(nexts[channel]);
    }
    a_.Add(kIn, kIn, 16);
    a_.Add(kOut, kOut, 16);
    a_.Subs(kCount, kCount, 1);
    a_.BCond(Cond::kNe, loop);
    a_.Str(kData, kCells, 8);
    if (!channel_written_) StoreChannel(1);
    for (int64_t c : residents_) StoreToMemory(ResidentOf(c), c);
    residents_active_ = false;
    a_.Bind(end);
    Epilogue();
    // Faults leave the loop's straight path: the output is the input.
    for (int channel = 0; channel < 2; ++channel) {
      a_.Bind(faults[channel]);
      a_.Ldr(D(0), kIn, 8 * static_cast<uint32_t>(channel));
      a_.Str(D(0), kOut, 8 * static_cast<uint32_t>(channel));
      a_.B(nexts[channel]);
    }
  }

  void StoreChannel(int channel) {
    a_.LdrConstant(D(0), static_cast<double>(channel));
    a_.Str(D(0), kCells, 0);
  }

  void ClearLocals() {
    const size_t count = local_end_ - first_local_;
    if (count == 0) return;
    if (count <= 16 && local_end_ <= 4096) {
      for (size_t k = first_local_; k < local_end_; ++k) a_.Str(kZero, kCells, 8 * static_cast<uint32_t>(k));
      return;
    }
    const Label loop = a_.NewLabel();
    a_.MovImmediate(kX9, first_local_);
    a_.MovImmediate(kX10, local_end_);
    a_.Bind(loop);
    a_.StrIndexed(kZero, kCells, kX9);
    a_.Add(kX9, kX9, 1);
    a_.Cmp(kX9, kX10);
    a_.BCond(Cond::kLo, loop);
  }

  // The program once. `channel` is known in the block entry: loads of the
  // channel cell then become constants, and array accesses indexed by it
  // are resolved here.
  void Body(Label done, Label fault, std::optional<double> channel) {
    fault_ = fault;
    channel_ = channel_written_ ? std::nullopt : channel;
    const size_t n = code_.size();
    labels_.resize(n + 1);
    for (size_t pc = 0; pc < n; ++pc) labels_[pc] = a_.NewLabel();
    labels_[n] = done;
    std::fill(constants_.begin(), constants_.end(), std::nullopt);
    std::fill(registers_.begin(), registers_.end(), -1);
    storable_.fill(0);
    for (size_t pc = 0; pc < n; ++pc) {
      if (is_target_[pc] != 0) {
        // Every path into a jump target has its values in their places.
        if (depths_[pc] >= 0) MaterialiseBelow(depths_[pc]);
        std::fill(constants_.begin(), constants_.end(), std::nullopt);
        std::fill(registers_.begin(), registers_.end(), -1);
        storable_.fill(0);
      }
      a_.Bind(labels_[pc]);
      if (depths_[pc] < 0) continue;
      // A comparison whose only use is the conditional jump after it
      // becomes one compare and branch.
      if (IsComparison(code_[pc].op) && pc + 1 < n && code_[pc + 1].op == kOpJumpIfFalse &&
          is_target_[pc + 1] == 0) {
        CompareAndBranch(code_[pc].op, depths_[pc], JumpLabel(code_[pc + 1].target));
        a_.Bind(labels_[++pc]);
        continue;
      }
      Emit(code_[pc], depths_[pc]);
    }
  }

  // Where a jump to `target` ends: past the unconditional jumps it would
  // land on (each of those finds every value in its place, so it does no
  // more than jump), as the end of an if inside an if's branch jumps to the
  // end of the outer one.
  Label JumpLabel(int64_t target) const {
    for (size_t hops = 0; hops < code_.size(); ++hops) {
      const auto at = static_cast<size_t>(target);
      if (at >= code_.size() || code_[at].op != kOpJump || depths_[at] < 0) break;
      target = code_[at].target;
    }
    return labels_[static_cast<size_t>(target)];
  }

  // Branches to `to` unless `op` holds for slots depth-2 and depth-1. After
  // fcmp, unordered sets C and V: every branch below is taken for NaN except
  // that of "<>", which is true then.
  void CompareAndBranch(Operation op, int depth, Label to) {
    MaterialiseBelow(depth - 2);
    if (ConstantOf(depth - 2) && ConstantOf(depth - 1)) {
      if (const std::optional<double> r = Folded(op, *ConstantOf(depth - 2), *ConstantOf(depth - 1))) {
        ConstantOf(depth - 2).reset();
        ConstantOf(depth - 1).reset();
        if (*r == 0.0) a_.B(to);
        return;
      }
    }
    const Dreg x = Get(depth - 2, D(1));
    const Dreg y = Get(depth - 1, D(2));
    a_.Fcmp(x, y);
    switch (op) {
      case kOpEqual: a_.BCond(Cond::kNe, to); break;
      case kOpNotEqual: a_.BCond(Cond::kEq, to); break;
      case kOpLess: a_.BCond(Cond::kPl, to); break;
      case kOpLessEqual: a_.BCond(Cond::kHi, to); break;
      case kOpGreater: a_.BCond(Cond::kLe, to); break;
      default: a_.BCond(Cond::kLt, to); break;
    }
  }

  // A slot that holds a constant known here, or the value of a cell kept
  // in a register, gets it in its place.
  void Materialise(int s) {
    std::optional<double>& k = constants_[static_cast<size_t>(s)];
    const int8_t from = registers_[static_cast<size_t>(s)];
    if (!k && from < 0) return;
    const Dreg r = Target(s);
    if (k) {
      a_.LdrConstant(r, *k);
    } else {
      a_.Fmov(r, D(from));
    }
    Set(s, r);
  }

  // Before a store into the cell kept in `r`: values still waiting to be
  // read from it are taken now.
  void MaterialiseReaders(Dreg r, int depth) {
    for (int s = 0; s < depth; ++s) {
      if (registers_[static_cast<size_t>(s)] == r.n) Materialise(s);
    }
  }

  void MaterialiseBelow(int depth) {
    for (int s = 0; s < depth; ++s) Materialise(s);
  }

  std::optional<double>& ConstantOf(int s) { return constants_[static_cast<size_t>(s)]; }

  static bool InRegister(int s) { return s < kRegisterSlots; }
  static Dreg SlotRegister(int s) { return D(8 + s); }
  static uint32_t SlotOffset(int s) { return 8 * static_cast<uint32_t>(s - kRegisterSlots); }

  // A register holding slot `s`: its own, or `scratch` loaded from the frame
  // or the constants.
  Dreg Get(int s, Dreg scratch) {
    if (int8_t& from = registers_[static_cast<size_t>(s)]; from >= 0) {
      const Dreg r = D(from);
      from = -1;
      return r;
    }
    if (std::optional<double>& k = ConstantOf(s)) {
      const Dreg r = InRegister(s) ? SlotRegister(s) : scratch;
      a_.LdrConstant(r, *k);
      k.reset();
      return r;
    }
    if (InRegister(s)) return SlotRegister(s);
    a_.Ldr(scratch, kSp, SlotOffset(s));
    return scratch;
  }
  // The register a result for slot `s` is computed in; set() puts it there.
  static Dreg Target(int s) { return InRegister(s) ? SlotRegister(s) : D(0); }
  void Set(int s, Dreg r) {
    ConstantOf(s).reset();
    registers_[static_cast<size_t>(s)] = -1;
    if (!InRegister(s)) a_.Str(r, kSp, SlotOffset(s));
  }

  // Cell `c` in memory, whether or not a register holds it: an unsigned
  // offset reaches the first 4096 cells, the others are indexed.
  void LoadFromMemory(Dreg t, int64_t c) {
    if (c <= 4095) {
      a_.Ldr(t, kCells, 8 * static_cast<uint32_t>(c));
    } else {
      a_.MovImmediate(kX9, static_cast<uint64_t>(c));
      a_.LdrIndexed(t, kCells, kX9);
    }
  }
  void StoreToMemory(Dreg t, int64_t c) {
    if (c <= 4095) {
      a_.Str(t, kCells, 8 * static_cast<uint32_t>(c));
    } else {
      a_.MovImmediate(kX9, static_cast<uint64_t>(c));
      a_.StrIndexed(t, kCells, kX9);
    }
  }

  void LoadCell(Dreg t, int64_t c) {
    NoteUse(c);
    if (c == 1) {
      a_.Fmov(t, kData);
    } else if (Resident(c)) {
      a_.Fmov(t, ResidentOf(c));
    } else {
      LoadFromMemory(t, c);
    }
  }
  // Stores `t`, converted for a store of `kind`, into cell `c`; `depth`
  // slots below may still wait to read it.
  void StoreCell(Dreg t, int64_t c, int depth, Scalar kind) {
    NoteUse(c);
    if (c == 1 || Resident(c)) {
      const Dreg r = c == 1 ? kData : ResidentOf(c);
      MaterialiseReaders(r, depth);
      if (r != t) a_.Fmov(r, t);
      storable_[r.n] = AfterStore(kind);
    } else {
      StoreToMemory(t, c);
    }
  }

  void NoteUse(int64_t c) {
    if (probing_) ++found_.uses[static_cast<size_t>(c)];
  }

  // Leaves in x10 the address of the array's first element and in x9 the
  // element's number, with a branch to the fault unless the index less the
  // lowest bound is a whole number from 0 to the length less one.
  void Element(const Variable& v, Dreg index) {
    for (int64_t c = v.base; c < v.base + v.count; ++c) {
      if (probing_) found_.aliased[static_cast<size_t>(c)] = true;
      // The probe saw every access this one can be.
      if (Resident(c)) throw std::logic_error("arm64: a cell kept in a register behind a computed index");
    }
    if (v.first != 0) {
      a_.LdrConstant(D(5), static_cast<double>(v.first));
      a_.Fsub(D(6), index, D(5));
      index = D(6);
    }
    a_.Fcvtzs(kX9, index);
    a_.Scvtf(D(7), kX9);
    a_.Fcmp(D(7), index);
    a_.BCond(Cond::kNe, fault_);  // also taken when unordered
    a_.MovImmediate(kX10, static_cast<uint64_t>(v.count));
    a_.Cmp(kX9, kX10);
    a_.BCond(Cond::kHs, fault_);
    a_.MovImmediate(kX10, 8 * static_cast<uint64_t>(v.base));
    a_.AddShifted(kX10, kCells, kX10, 0);
  }

  // The value of `r` as a variable of `kind` holds it, in the register
  // returned, or a branch to the fault when it may not be stored.
  Dreg Convert(Scalar kind, Dreg r) {
    // A cell's register already holds a value stored as `kind` on this path.
    if ((storable_[r.n] & BitOf(kind)) != 0) return r;
    switch (kind) {
      case kScalarDouble:
        // x - x is zero for every finite x and NaN for infinities and NaN.
        a_.Fsub(D(4), r, r);
        a_.Fcmp(D(4), D(4));
        a_.BCond(Cond::kVs, fault_);
        return r;
      case kScalarSingle:
        // From FLT_MAX plus half an ulp upward the value rounds to infinity;
        // "pl" is taken for greater, equal and unordered.
        a_.Fabs(D(4), r);
        a_.LdrConstant(D(5), 3.4028235677973366e38);
        a_.Fcmp(D(4), D(5));
        a_.BCond(Cond::kPl, fault_);
        a_.FcvtToSingle(D(4), r);
        a_.FcvtFromSingle(D(4), D(4));
        return D(4);
      case kScalarInteger:
        // "lt" is also taken when unordered, so NaN faults.
        a_.LdrConstant(D(5), -2147483648.0);
        a_.Fcmp(r, D(5));
        a_.BCond(Cond::kLt, fault_);
        a_.LdrConstant(D(5), 2147483647.0);
        a_.Fcmp(r, D(5));
        a_.BCond(Cond::kGt, fault_);
        a_.Frintz(D(4), r);
        return D(4);
    }
    throw std::logic_error("arm64: a store of no kind");
  }

  void Emit(const Instruction& ins, int depth) {
    const Variable& v = ins.variable;
    switch (ins.op) {
      case kOpPush: ConstantOf(depth) = ins.number; return;
      case kOpLoad: {
        if (v.base == 0 && channel_) {
          ConstantOf(depth) = *channel_;
          return;
        }
        if (v.base == 1 || Resident(v.base)) {
          registers_[static_cast<size_t>(depth)] =
              static_cast<int8_t>(v.base == 1 ? kData.n : ResidentOf(v.base).n);
          return;
        }
        const Dreg r = Target(depth);
        LoadCell(r, v.base);
        Set(depth, r);
        return;
      }
      case kOpLoadIndexed: {
        if (const std::optional<double> index = ConstantOf(depth - 1); index && !Subnormal(*index)) {
          const std::optional<int64_t> c = KnownElement(v, *index);
          if (!c) {
            a_.B(fault_);
            ConstantOf(depth - 1).reset();
            return;
          }
          if (Resident(*c)) {
            // As a load of a scalar cell kept in a register: the slot waits
            // on the register.
            NoteUse(*c);
            ConstantOf(depth - 1).reset();
            registers_[static_cast<size_t>(depth - 1)] = static_cast<int8_t>(ResidentOf(*c).n);
            return;
          }
          const Dreg r = Target(depth - 1);
          LoadCell(r, *c);
          Set(depth - 1, r);
          return;
        }
        Element(v, Get(depth - 1, D(1)));
        const Dreg r = Target(depth - 1);
        a_.LdrIndexed(r, kX10, kX9);
        Set(depth - 1, r);
        return;
      }
      case kOpStore: StoreCell(Convert(v.kind, Get(depth - 1, D(1))), v.base, depth - 1, v.kind); return;
      case kOpStoreIndexed: {
        const Dreg value = Convert(v.kind, Get(depth - 1, D(1)));
        if (const std::optional<double> index = ConstantOf(depth - 2); index && !Subnormal(*index)) {
          ConstantOf(depth - 2).reset();
          if (const std::optional<int64_t> c = KnownElement(v, *index)) {
            StoreCell(value, *c, depth - 2, v.kind);
          } else {
            a_.B(fault_);
          }
          return;
        }
        Element(v, Get(depth - 2, D(2)));
        a_.StrIndexed(value, kX10, kX9);
        return;
      }
      case kOpJump:
        MaterialiseBelow(depth);
        a_.B(JumpLabel(ins.target));
        return;
      case kOpJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and
        // falls through. A subnormal constant is compared at run time,
        // where a flush-to-zero mode may make it zero.
        MaterialiseBelow(depth - 1);
        const Label to = JumpLabel(ins.target);
        if (const std::optional<double> k = ConstantOf(depth - 1); k && !Subnormal(*k)) {
          ConstantOf(depth - 1).reset();
          if (*k == 0.0) a_.B(to);
          return;
        }
        a_.FcmpZero(Get(depth - 1, D(1)));
        a_.BCond(Cond::kEq, to);
        return;
      }
      default: break;
    }
    const OperationInfo& o = kOperations[ins.op];
    if (o.machine == OperationMachine::kCalled) {
      Call(ins.op, depth);
    } else if (o.shape == OperationShape::kUnary) {
      Unary(ins.op, depth);
    } else if (o.shape == OperationShape::kBinary) {
      Binary(ins.op, depth);
    } else if (ins.op == kOpEnsureRange) {
      EnsureRange(depth);
    } else {
      throw std::logic_error("arm64: an operation without an emitter");
    }
  }

  // A truth value from the flags: 1.0 where `c` holds, else 0.0.
  void TruthOf(Dreg r, Cond c) {
    a_.Cset(kX9, c);
    a_.ScvtfW(r, kX9);
  }

  void Unary(Operation op, int depth) {
    const int s = depth - 1;
    // A constant's negation or magnitude only changes its sign bit, which
    // no floating-point mode affects: the result is a constant too.
    if (std::optional<double>& k = ConstantOf(s); k && (op == kOpNegate || op == kOpAbs)) {
      k = op == kOpNegate ? -*k : std::fabs(*k);
      return;
    }
    const Dreg x = Get(s, D(1));
    const Dreg r = Target(s);
    switch (op) {
      case kOpNegate: a_.Fneg(r, x); break;
      case kOpNot:
        a_.FcmpZero(x);
        TruthOf(r, Cond::kEq);
        break;
      case kOpAbs: a_.Fabs(r, x); break;
      case kOpSqr: a_.Fmul(r, x, x); break;
      case kOpSqrt: a_.Fsqrt(r, x); break;
      case kOpFloor: a_.Frintm(r, x); break;
      case kOpCeil: a_.Frintp(r, x); break;
      case kOpRound: a_.Frintn(r, x); break;
      case kOpTrunc:
      case kOpInt: a_.Frintz(r, x); break;
      case kOpFrac:
        // x - trunc(x), which is +0 for whole x: there trunc(x) * 0 gives the
        // zero with the sign of x.
        a_.Frintz(D(4), x);
        a_.Fsub(r, x, D(4));
        a_.LdrConstant(D(5), 0.0);
        a_.Fmul(D(4), D(4), D(5));
        a_.FcmpZero(r);
        a_.Fcsel(r, D(4), r, Cond::kEq);
        break;
      case kOpSign:
        // (x > 0) - (x < 0); NaN is neither and gives 0.
        a_.FcmpZero(x);
        a_.Cset(kX9, Cond::kGt);
        a_.Cset(kX10, Cond::kMi);
        a_.SubW(kX9, kX9, kX10);
        a_.ScvtfW(r, kX9);
        break;
      default: throw std::logic_error("arm64: an operation without an emitter");
    }
    Set(s, r);
  }

  void Binary(Operation op, int depth) {
    const int s = depth - 2;
    if (ConstantOf(s) && ConstantOf(depth - 1)) {
      if (const std::optional<double> r = Folded(op, *ConstantOf(s), *ConstantOf(depth - 1))) {
        ConstantOf(s) = *r;
        ConstantOf(depth - 1).reset();
        return;
      }
    }
    const Dreg x = Get(s, D(1));
    const Dreg y = Get(depth - 1, D(2));
    const Dreg r = Target(s);
    switch (op) {
      case kOpAdd: a_.Fadd(r, x, y); break;
      case kOpSubtract: a_.Fsub(r, x, y); break;
      case kOpMultiply: a_.Fmul(r, x, y); break;
      case kOpDivide: a_.Fdiv(r, x, y); break;
      case kOpIntDivide:
        a_.Frintz(D(4), x);
        a_.Frintz(D(5), y);
        a_.Fdiv(r, D(4), D(5));
        a_.Frintz(r, r);
        break;
      case kOpAnd:
      case kOpOr:
        // Any nonzero value, NaN included, counts as true ("ne" holds when
        // unordered).
        a_.FcmpZero(x);
        a_.Cset(kX9, Cond::kNe);
        a_.FcmpZero(y);
        a_.Cset(kX10, Cond::kNe);
        if (op == kOpAnd) {
          a_.AndW(kX9, kX9, kX10);
        } else {
          a_.OrrW(kX9, kX9, kX10);
        }
        a_.ScvtfW(r, kX9);
        break;
      // After fcmp, unordered sets C and V: "eq", "mi", "ls", "gt" and "ge"
      // are false for NaN, "ne" true, as the comparison operators are.
      case kOpEqual: Compare(x, y, r, Cond::kEq); break;
      case kOpNotEqual: Compare(x, y, r, Cond::kNe); break;
      case kOpLess: Compare(x, y, r, Cond::kMi); break;
      case kOpLessEqual: Compare(x, y, r, Cond::kLs); break;
      case kOpGreater: Compare(x, y, r, Cond::kGt); break;
      case kOpGreaterEqual: Compare(x, y, r, Cond::kGe); break;
      case kOpMin:
        a_.Fcmp(x, y);
        a_.Fcsel(r, x, y, Cond::kMi);
        break;
      case kOpMax:
        a_.Fcmp(x, y);
        a_.Fcsel(r, x, y, Cond::kGt);
        break;
      default: throw std::logic_error("arm64: an operation without an emitter");
    }
    Set(s, r);
  }

  void Compare(Dreg x, Dreg y, Dreg r, Cond c) {
    a_.Fcmp(x, y);
    TruthOf(r, c);
  }

  // r = x < lo ? lo : x; then r > hi ? hi : r.
  void EnsureRange(int depth) {
    const int s = depth - 3;
    const Dreg x = Get(s, D(1));
    const Dreg lo = Get(depth - 2, D(2));
    const Dreg hi = Get(depth - 1, D(3));
    a_.Fcmp(x, lo);
    a_.Fcsel(D(4), lo, x, Cond::kMi);
    a_.Fcmp(D(4), hi);
    const Dreg r = Target(s);
    a_.Fcsel(r, hi, D(4), Cond::kGt);
    Set(s, r);
  }

  // An operation without inline code: its function is called per the
  // AAPCS64 with the arguments in d0..d2. d8..d15 keep their low halves,
  // the slots below the arguments in d16..d31 are saved and restored.
  void Call(Operation op, int depth) {
    const int arity = kOperations[op].pops;
    const int result = depth - arity;
    for (int k = 0; k < arity; ++k) {
      const int s = result + k;
      if (std::optional<double>& c = ConstantOf(s)) {
        a_.LdrConstant(D(k), *c);
        c.reset();
      } else if (int8_t& from = registers_[static_cast<size_t>(s)]; from >= 0) {
        a_.Fmov(D(k), D(from));
        from = -1;
      } else if (InRegister(s)) {
        a_.Fmov(D(k), SlotRegister(s));
      } else {
        a_.Ldr(D(k), kSp, SlotOffset(s));
      }
    }
    const int live = std::min(result, kRegisterSlots);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.Str(SlotRegister(s), kSp, SavedOffset(s));
    for (int64_t c : ActiveCallerSavedResidents())
      a_.Str(ResidentOf(c), kSp, SavedOffset(ResidentOf(c).n - 8));
    a_.Str(kData, kSp, SavedOffset(kRegisterSlots));
    a_.MovImmediate(kX16, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.Blr(kX16);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.Ldr(SlotRegister(s), kSp, SavedOffset(s));
    for (int64_t c : ActiveCallerSavedResidents())
      a_.Ldr(ResidentOf(c), kSp, SavedOffset(ResidentOf(c).n - 8));
    a_.Ldr(kData, kSp, SavedOffset(kRegisterSlots));
    Set(result, InRegister(result) ? SlotRegister(result) : D(0));
    if (InRegister(result)) a_.Fmov(SlotRegister(result), D(0));
  }

  // The resident cells in d16..d30, which a call may change.
  std::vector<int64_t> ActiveCallerSavedResidents() const {
    std::vector<int64_t> out;
    if (!residents_active_) return out;
    for (int64_t c : residents_) {
      if (ResidentOf(c).n >= 16) out.push_back(c);
    }
    return out;
  }

  uint32_t SavedOffset(int s) const { return static_cast<uint32_t>(save_at_ + 8 * (s - kFirstCallerSaved)); }

  std::span<const Instruction> code_;
  std::span<const int> depths_;
  size_t cell_count_;
  size_t first_local_;
  size_t local_end_;
  Assembler a_;
  std::vector<Label> labels_;
  std::vector<uint8_t> is_target_;
  std::vector<int8_t> registers_;  // per slot: the register of the cell whose value it waits to read, or -1
  std::vector<int8_t> resident_;   // per cell: its register in the block entry, or -1
  std::vector<int64_t> residents_;
  bool residents_active_ = false;
  // Per register: the kinds its value may be stored as unchecked, known
  // for the cells' registers from their last store on the path here.
  std::array<Storable, 32> storable_{};
  bool probing_ = false;
  CellUses found_;
  std::vector<std::optional<double>> constants_;  // per slot: its value while known here and not yet in place
  std::optional<double> channel_;
  Label fault_ = 0;
  bool has_call_ = false;
  bool channel_written_ = false;
  int slot_registers_ = 0;
  int memory_slots_ = 0;
  int save_at_ = 0;
  int frame_ = 0;
};

}  // namespace

GeneratedCode Generate(std::span<const Instruction> code, std::span<const int> depths, size_t cell_count,
                       size_t first_local, size_t local_end) {
  const CellUses found = Generator(code, depths, cell_count, first_local, local_end, nullptr).Probe();
  return Generator(code, depths, cell_count, first_local, local_end, &found).Run();
}

}  // namespace quirnel::arm64
