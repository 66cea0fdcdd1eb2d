#include "engine/native_code.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/arm64_generator.h"
#include "engine/constant_folding.h"
#include "engine/script.h"
#include "engine/x86_64_assembler.h"

namespace quirnel {
namespace {

using namespace x86_64;

// Stack slots 0..11 live in xmm0..xmm11, deeper ones in the frame; the data
// cell lives in xmm12; xmm13 to xmm15 are scratch. In the block entry the
// registers above the deepest slot hold cells.
constexpr int kRegisterSlots = 12;
constexpr Xmm kData{12};
constexpr Xmm kScratch0{13};
constexpr Xmm kScratch1{14};
constexpr Xmm kScratch2{15};
constexpr int kMaxStackDepth = 4096;
constexpr int kMaxArguments = 3;

constexpr uint64_t kSignBit = uint64_t{1} << 63;

// The pure operations that have no inline code are called: the same
// functions the interpreter inlines, behind the System V convention that
// generated code uses on every system.
using PureFunction = double(QUIRNEL_SYSV_ABI*)(double, double, double);
#define QUIRNEL_CALLED(name, ...) \
  QUIRNEL_SYSV_ABI double Called##name(double a, double b, double c) { return Compute##name(a, b, c); }
QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
constexpr PureFunction kCalled[] = {
#define QUIRNEL_CALLED(name, ...) &Called##name,
    QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
};

bool IsCalled(Operation op) {
  return kOperations[op].shape != OperationShape::kSpecial &&
         kOperations[op].machine == OperationMachine::kCalled;
}

// The stack depth before each instruction (and at the end), or -1 where no
// path reaches; nullopt when a depth would be negative, too deep, or differ
// between the paths that meet at an instruction, or a jump is not forward.
std::optional<std::vector<int>> StackDepths(std::span<const Instruction> code) {
  const size_t n = code.size();
  std::vector<int> depth{0};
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
      if (ins.target <= static_cast<int64_t>(pc) || ins.target > static_cast<int64_t>(n)) return std::nullopt;
      if (!reach(static_cast<size_t>(ins.target), after)) return std::nullopt;
      if (ins.op == kOpJump) continue;
    }
    if (!reach(pc + 1, after)) return std::nullopt;
  }
  return depth;
}

// True when every operation is known and every cell the program names lies
// inside the cells.
bool WellFormed(std::span<const Instruction> code, size_t cell_count) {
  const auto cells = static_cast<int64_t>(cell_count);
  for (const Instruction& ins : code) {
    const Variable& v = ins.variable;
    switch (ins.op) {
      case kOpLoad:
      case kOpStore:
        if (v.base < 0 || v.base >= cells) return false;
        break;
      case kOpLoadIndexed:
      case kOpStoreIndexed:
        // Arrays never reach the channel and data cells, which the
        // generated code keeps apart.
        if (v.base < 2 || v.count <= 0 || v.count > cells - v.base) return false;
        break;
      default:
        if (OperationOf(ins.op) == nullptr) return false;
        break;
    }
  }
  return true;
}

// Where a stack slot's value is. Pushes and loads emit nothing at first:
// the value stays a constant, a cell in memory or a register holding a
// cell, and its consumer takes it from there (a constant or a cell as a
// memory operand, a known index without any code). It is written to the
// slot's own place only when a consumer needs it there, before a jump and
// before a store changes the cell it names.
struct SlotValue {
  enum class Place : uint8_t { kHome, kConstant, kCell, kReg };
  Place where = Place::kHome;
  double number = 0.0;  // constant
  int64_t cell = 0;     // cell
  Xmm r{0};             // reg: kData or a register-resident cell
};

// An operand of an SSE instruction: a register or memory.
struct Source {
  bool is_register;
  Xmm r;
  Memory m;
};

// Kinds whose store leaves a register's value unchanged and cannot fault,
// one bit per scalar kind.
using Storable = uint8_t;
constexpr Storable BitOf(Scalar kind) { return static_cast<Storable>(1u << kind); }
constexpr Storable kAnyKind = BitOf(kScalarDouble) | BitOf(kScalarSingle) | BitOf(kScalarInteger);
// What a value converted for a store of `kind` can be stored as again.
constexpr Storable AfterStore(Scalar kind) {
  return kind == kScalarDouble   ? BitOf(kScalarDouble)
         : kind == kScalarSingle ? BitOf(kScalarDouble) | BitOf(kScalarSingle)
                                 : BitOf(kScalarDouble) | BitOf(kScalarInteger);
}

using folding::Folded;
using folding::Subnormal;
using folding::WholeWithin;

// What storing the constant `v` into a variable of `kind` does, where that
// does not depend on the floating-point environment.
struct ConstantStore {
  enum class Outcome : uint8_t { kFaults, kStores, kAtRunTime };
  Outcome result;
  double value;
  Storable again;  // kinds the stored value can be stored as unchanged
};

Storable ConstantKinds(double v);

ConstantStore StoreOfConstant(Scalar kind, double v) {
  using Outcome = ConstantStore::Outcome;
  if (Subnormal(v)) return {Outcome::kAtRunTime, 0.0, 0};
  switch (kind) {
    case kScalarDouble:
      if (!std::isfinite(v)) return {Outcome::kFaults, 0.0, 0};
      return {Outcome::kStores, v, ConstantKinds(v)};
    case kScalarSingle: {
      if (!(std::fabs(v) < 3.4028235677973366e38)) return {Outcome::kFaults, 0.0, 0};
      const auto f = static_cast<float>(v);
      if (static_cast<double>(f) != v || (v != 0.0 && std::fabs(v) < 0x1p-126)) {
        return {Outcome::kAtRunTime, 0.0, 0};
      }
      return {Outcome::kStores, v, ConstantKinds(v)};
    }
    case kScalarInteger:
      if (!(v >= -2147483648.0 && v <= 2147483647.0)) return {Outcome::kFaults, 0.0, 0};
      return {Outcome::kStores, std::trunc(v), ConstantKinds(std::trunc(v))};
  }
  return {Outcome::kAtRunTime, 0.0, 0};
}

Storable ConstantKinds(double v) {
  Storable kinds = 0;
  if (Subnormal(v)) return kinds;
  if (std::isfinite(v)) kinds |= BitOf(kScalarDouble);
  if (std::fabs(v) < 3.4028235677973366e38 && static_cast<double>(static_cast<float>(v)) == v &&
      (v == 0.0 || std::fabs(v) >= 0x1p-126)) {
    kinds |= BitOf(kScalarSingle);
  }
  if (v >= -2147483648.0 && v <= 2147483647.0 && std::trunc(v) == v) kinds |= BitOf(kScalarInteger);
  return kinds;
}

class Generator {
 public:
  Generator(std::span<const Instruction> code, std::vector<int> depths, size_t cell_count, size_t first_local,
            size_t local_end)
      : code_(code),
        depths_(std::move(depths)),
        cell_count_(cell_count),
        first_local_(first_local),
        local_end_(local_end) {
    for (int d : depths_) deepest_ = std::max(deepest_, d);
    slots_.resize(static_cast<size_t>(deepest_) + 1);
    is_target_.assign(code_.size() + 1, false);
    for (const Instruction& ins : code_) {
      has_call_ = has_call_ || IsCalled(ins.op);
      channel_written_ = channel_written_ || (ins.op == kOpStore && ins.variable.base == 0);
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target_[static_cast<size_t>(ins.target)] = true;
    }
    memory_slots_ = std::max(0, deepest_ - kRegisterSlots);
    // Memory slots, then the registers saved around a call, three call
    // arguments and the cells pointer. Both entries arrive with rsp 8 past a
    // 16-byte boundary (the block entry after pushing two registers); a
    // frame of 8 modulo 16 bytes aligns it for calls.
    spill_at_ = 8 * memory_slots_;
    arguments_at_ = spill_at_ + 8 * (kRegisterSlots + 1);
    cells_at_ = arguments_at_ + 8 * kMaxArguments;
    if (memory_slots_ > 0 || has_call_) {
      frame_ = cells_at_ + 8;
      if (frame_ % 16 == 0) frame_ += 8;
    }
    resident_register_.assign(cell_count_, -1);
  }

  // The per-sample entry, then the block entry.
  std::vector<uint8_t> Run(size_t& sample_entry_at, size_t& block_entry, size_t& code_end) {
    ChooseResidentCells();
    // Padding first: instrumented callers may read the bytes just before
    // an entry point, looking for a type signature.
    for (int i = 0; i < 16; ++i) a_.Trap();
    sample_entry_at = a_.Position();
    SampleEntry();
    block_entry = a_.Position();
    residents_active_ = true;
    BlockEntry();
    code_end = a_.Position();
    return a_.Finish();
  }

 private:
  // The block entry keeps cells in the registers no stack slot uses, for
  // the whole block: those it reaches only by name or by an index known
  // here, never through an index computed at run time, the most used
  // first. A first pass over the block entry counts the uses.
  void ChooseResidentCells() {
    uses_.assign(cell_count_, 0);
    aliased_.assign(cell_count_, false);
    analysing_ = true;
    BlockEntry();
    analysing_ = false;
    a_ = Assembler{};
    std::vector<int64_t> candidates;
    for (size_t c = 2; c < cell_count_; ++c) {
      if (uses_[c] > 0 && !aliased_[c]) candidates.push_back(static_cast<int64_t>(c));
    }
    std::sort(candidates.begin(), candidates.end(), [this](int64_t x, int64_t y) {
      const int ux = uses_[static_cast<size_t>(x)];
      const int uy = uses_[static_cast<size_t>(y)];
      return ux != uy ? ux > uy : x < y;
    });
    const int free = kRegisterSlots - std::min(deepest_, kRegisterSlots);
    for (int k = 0; k < free && k < static_cast<int>(candidates.size()); ++k) {
      const auto c = static_cast<size_t>(candidates[static_cast<size_t>(k)]);
      resident_register_[c] = static_cast<int8_t>(deepest_ + k);
      residents_.push_back(static_cast<int64_t>(c));
    }
  }

  // int (double* cells): cells set up by the caller; answers 0, or 1 when
  // the run faulted.
  void SampleEntry() {
    Enter(frame_);
    const Label done = a_.NewLabel();
    const Label fault = a_.NewLabel();
    a_.Movsd(kData, Cell(1));
    Body(std::nullopt, done, fault);
    a_.Bind(done);
    a_.Movsd(Cell(1), kData);
    a_.XorEaxEax();
    Leave();
    a_.Bind(fault);
    a_.Movsd(Cell(1), kData);
    a_.MovEax(1);
    Leave();
  }

  // void (double* cells, const double* in, double* out, size_t count): every
  // interleaved frame, left then right, each output the result or, when the
  // run faults, the input. `out` may be `in`. Register-resident cells are
  // loaded before the first frame and stored after the last: a fault only
  // skips the rest of its sample, so the registers always hold exactly what
  // the cells would.
  void BlockEntry() {
    a_.Push(Gpr::kRbx);
    a_.Push(Gpr::kRbp);
    a_.Push(Gpr::kR15);
    // Three pushes leave rsp on a 16-byte boundary: the frame grows by 8 to
    // keep the alignment enter() gives the per-sample entry.
    Enter(frame_ > 0 ? frame_ + 8 : 0);
    const Label loop = a_.NewLabel();
    const Label end = a_.NewLabel();
    a_.Mov(Gpr::kRbx, Gpr::kRsi);
    a_.Mov(Gpr::kRbp, Gpr::kRdx);
    a_.Mov(Gpr::kR15, Gpr::kRcx);
    a_.Test(Gpr::kR15);
    a_.JumpIf(Condition::kEqual, end);
    for (int64_t c : ActiveResidents()) {
      if (!IsLocal(c)) a_.Movsd(ResidentOf(c), Cell(c));
    }
    a_.Bind(loop);
    Label faults[2];
    Label nexts[2];
    for (int channel = 0; channel < 2; ++channel) {
      const Label done = a_.NewLabel();
      faults[channel] = a_.NewLabel();
      nexts[channel] = a_.NewLabel();
      // The channel and data cells are read only through constants and
      // kData, so memory needs them only as the last sample leaves them.
      if (channel_written_) StoreChannel(channel);
      ClearLocals();
      a_.Movsd(kData, Input(channel));
      Body(static_cast<double>(channel), done, faults[channel]);
      a_.Bind(done);
      a_.Movsd(Output(channel), kData);
      a_.Bind(nexts[channel]);
    }
    a_.Add(Gpr::kRbx, 16);
    a_.Add(Gpr::kRbp, 16);
    a_.Dec(Gpr::kR15);
    a_.JumpIf(Condition::kNotEqual, loop);
    for (int64_t c : ActiveResidents()) a_.Movsd(Cell(c), ResidentOf(c));
    a_.Movsd(Cell(1), kData);
    if (!channel_written_) StoreChannel(1);
    a_.Bind(end);
    if (frame_ > 0) a_.AddRsp(frame_ + 8);
    a_.Pop(Gpr::kR15);
    a_.Pop(Gpr::kRbp);
    a_.Pop(Gpr::kRbx);
    a_.Ret();
    // Faults leave the loop's straight path: the output is the input.
    for (int channel = 0; channel < 2; ++channel) {
      a_.Bind(faults[channel]);
      a_.Movsd(kScratch0, Input(channel));
      a_.Movsd(Output(channel), kScratch0);
      a_.Jump(nexts[channel]);
    }
  }

  static Memory Input(int channel) { return Memory::At(Gpr::kRbx, 8 * channel); }
  static Memory Output(int channel) { return Memory::At(Gpr::kRbp, 8 * channel); }

  // Locals are cleared before every sample; the cells after them hold host
  // values, which stay as they are for the whole block.
  bool IsLocal(int64_t c) const {
    return c >= static_cast<int64_t>(first_local_) && c < static_cast<int64_t>(local_end_);
  }

  std::span<const int64_t> ActiveResidents() const {
    if (!residents_active_) return {};
    return residents_;
  }
  bool Resident(int64_t c) const {
    return residents_active_ && resident_register_[static_cast<size_t>(c)] >= 0;
  }
  Xmm ResidentOf(int64_t c) const {
    return Xmm{static_cast<uint8_t>(resident_register_[static_cast<size_t>(c)])};
  }

  void StoreChannel(int channel) {
    a_.Movsd(kScratch0, Memory::Pool(a_.Constant(static_cast<double>(channel))));
    a_.Movsd(Cell(0), kScratch0);
  }

  void Enter(int frame) {
    if (frame > 0) a_.SubRsp(frame);
    if (has_call_) a_.Mov(Memory::At(Gpr::kRsp, cells_at_), Gpr::kRdi);
  }

  void Leave() {
    if (frame_ > 0) a_.AddRsp(frame_);
    a_.Ret();
  }

  void ClearLocals() {
    const size_t count = local_end_ - first_local_;
    if (count == 0) return;
    bool in_memory = false;
    for (size_t k = first_local_; k < local_end_ && !in_memory; ++k)
      in_memory = !Resident(static_cast<int64_t>(k));
    if (in_memory) a_.Xorpd(kScratch0, kScratch0);
    if (count <= 8) {
      for (size_t k = first_local_; k < local_end_; ++k) {
        if (!Resident(static_cast<int64_t>(k))) a_.Movsd(Cell(static_cast<int64_t>(k)), kScratch0);
      }
    } else {
      const Label loop = a_.NewLabel();
      a_.Mov(Gpr::kRax, static_cast<uint64_t>(first_local_));
      a_.Bind(loop);
      a_.Movsd(Memory::Element(Gpr::kRdi, Gpr::kRax, 0), kScratch0);
      a_.Add(Gpr::kRax, 1);
      a_.Cmp(Gpr::kRax, static_cast<int32_t>(local_end_));
      a_.JumpIf(Condition::kBelow, loop);
    }
    for (int64_t c : ActiveResidents()) {
      if (IsLocal(c)) {
        const Xmm r = ResidentOf(c);
        a_.Xorpd(r, r);
        storable_[r.n] = kAnyKind;
      }
    }
  }

  // The program once. `channel` is known in the block entry: loads of the
  // channel cell then become constants and array accesses indexed by it are
  // resolved here. The data cell lives in kData throughout.
  void Body(std::optional<double> channel, Label done, Label fault) {
    channel_ = channel_written_ ? std::nullopt : channel;
    fault_ = fault;
    const size_t n = code_.size();
    labels_.resize(n + 1);
    for (size_t pc = 0; pc < n; ++pc) labels_[pc] = a_.NewLabel();
    labels_[n] = done;
    std::fill(slots_.begin(), slots_.end(), SlotValue{});
    ForgetStorable();
    for (size_t pc = 0; pc < n; ++pc) {
      if (is_target_[pc]) {
        // Every path into a jump target has its values in their places.
        if (depths_[pc] >= 0) MaterialiseBelow(depths_[pc]);
        std::fill(slots_.begin(), slots_.end(), SlotValue{});
        ForgetStorable();
      }
      a_.Bind(labels_[pc]);
      if (depths_[pc] < 0) continue;
      if (FusesWithNext(pc)) {
        CompareAndBranch(code_[pc].op, depths_[pc], labels_[static_cast<size_t>(code_[pc + 1].target)]);
        a_.Bind(labels_[++pc]);
        continue;
      }
      Emit(code_[pc], depths_[pc]);
    }
  }

  void ForgetStorable() { std::fill(std::begin(storable_), std::end(storable_), Storable{0}); }

  static bool IsComparison(Operation op) {
    switch (op) {
      case kOpEqual:
      case kOpNotEqual:
      case kOpLess:
      case kOpLessEqual:
      case kOpGreater:
      case kOpGreaterEqual: return true;
      default: return false;
    }
  }

  // A comparison whose only use is the conditional jump after it becomes
  // one compare and branch, unless both operands are known constants.
  bool FusesWithNext(size_t pc) const {
    if (!IsComparison(code_[pc].op) || pc + 1 >= code_.size()) return false;
    if (code_[pc + 1].op != kOpJumpIfFalse || is_target_[pc + 1]) return false;
    const int d = depths_[pc];
    return !(Slot(d - 2).where == SlotValue::Place::kConstant &&
             Slot(d - 1).where == SlotValue::Place::kConstant);
  }

  static bool InRegister(int slot) { return slot < kRegisterSlots; }
  static Xmm SlotRegister(int slot) { return Xmm{static_cast<uint8_t>(slot)}; }
  Memory SlotMemory(int slot) const { return Memory::At(Gpr::kRsp, 8 * (slot - kRegisterSlots)); }
  static Memory Cell(int64_t index) { return Memory::At(Gpr::kRdi, static_cast<int32_t>(8 * index)); }
  SlotValue& Slot(int s) { return slots_[static_cast<size_t>(s)]; }
  const SlotValue& Slot(int s) const { return slots_[static_cast<size_t>(s)]; }

  Source SourceOf(int s) {
    const SlotValue& v = Slot(s);
    switch (v.where) {
      case SlotValue::Place::kHome:
        if (InRegister(s)) return {true, SlotRegister(s), {}};
        return {false, {}, SlotMemory(s)};
      case SlotValue::Place::kConstant: return {false, {}, Memory::Pool(a_.Constant(v.number))};
      case SlotValue::Place::kCell: return {false, {}, Cell(v.cell)};
      case SlotValue::Place::kReg: return {true, v.r, {}};
    }
    throw std::logic_error("native code: a slot in no place");
  }

  void LoadInto(Xmm dst, const Source& s) {
    if (!s.is_register) {
      a_.Movsd(dst, s.m);
    } else if (s.r != dst) {
      a_.Movapd(dst, s.r);
    }
  }

  // Writes a slot's value into its own place.
  void Materialise(int s) {
    if (Slot(s).where == SlotValue::Place::kHome) return;
    const Source from = SourceOf(s);
    if (InRegister(s)) {
      LoadInto(SlotRegister(s), from);
    } else if (from.is_register) {
      a_.Movsd(SlotMemory(s), from.r);
    } else {
      a_.Movsd(kScratch0, from.m);
      a_.Movsd(SlotMemory(s), kScratch0);
    }
    Slot(s) = SlotValue{};
  }

  void MaterialiseBelow(int depth) {
    for (int s = 0; s < depth; ++s) Materialise(s);
  }

  // Before a store into cell `c` (held in `r` when register-resident):
  // values still waiting to be read from it are taken now.
  void MaterialiseReaders(int64_t c, std::optional<Xmm> r, int depth) {
    for (int s = 0; s < depth; ++s) {
      const SlotValue& v = Slot(s);
      if ((v.where == SlotValue::Place::kCell && v.cell == c) ||
          (r && v.where == SlotValue::Place::kReg && v.r == *r)) {
        Materialise(s);
      }
    }
  }

  // The register a consumer computes slot `s`'s result in: its own, or
  // kScratch0 for a slot kept in the frame.
  static Xmm Target(int s) { return InRegister(s) ? SlotRegister(s) : kScratch0; }

  // The result computed in `r` becomes slot `s`'s value, in its place.
  void Release(int s, Xmm r) {
    Slot(s) = SlotValue{};
    if (!InRegister(s)) a_.Movsd(SlotMemory(s), r);
  }

  // A register holding slot `s`'s value; `scratch` when it had to be loaded
  // or, with `modifiable`, copied from a register that keeps a cell.
  Xmm ValueRegister(int s, Xmm scratch, bool modifiable) {
    const SlotValue& v = Slot(s);
    if (v.where == SlotValue::Place::kHome && InRegister(s)) return SlotRegister(s);
    if (v.where == SlotValue::Place::kReg && !modifiable) return v.r;
    LoadInto(scratch, SourceOf(s));
    return scratch;
  }

  // The element cell of an array access with a known index, or nullopt when
  // the index is invalid: the same arithmetic as at run time.
  static std::optional<int64_t> KnownElement(const Variable& v, double index) {
    const double d = index - static_cast<double>(v.first);
    if (!(d >= 0.0 && d < static_cast<double>(v.count)) || std::trunc(d) != d) return std::nullopt;
    return v.base + static_cast<int64_t>(d);
  }

  void CountUse(int64_t c) {
    if (analysing_ && c >= 0 && c < static_cast<int64_t>(cell_count_)) ++uses_[static_cast<size_t>(c)];
  }

  // An access through an index computed at run time may reach any element:
  // none of them can live in a register.
  void ComputedAccess(const Variable& v) {
    for (int64_t c = v.base; c < v.base + v.count; ++c) {
      if (analysing_) aliased_[static_cast<size_t>(c)] = true;
      if (Resident(c))
        throw std::logic_error("native code: a register-resident cell behind a computed index");
    }
  }

  // The address of an array element indexed by the computed slot
  // `indexSlot`, in rax, with a jump to the fault unless the index less the
  // lowest bound is a whole number from 0 to the length less one.
  Memory ComputedElement(const Variable& v, int index_slot) {
    ComputedAccess(v);
    LoadInto(kScratch1, SourceOf(index_slot));
    if (v.first != 0) a_.Subsd(kScratch1, Memory::Pool(a_.Constant(static_cast<double>(v.first))));
    a_.Cvttsd2si(Gpr::kRax, kScratch1);
    a_.Xorpd(kScratch2, kScratch2);
    a_.Cvtsi2sd(kScratch2, Gpr::kRax);
    a_.Ucomisd(kScratch2, kScratch1);
    a_.JumpIf(Condition::kNotEqual, fault_);
    a_.JumpIf(Condition::kParity, fault_);
    a_.Cmp(Gpr::kRax, static_cast<int32_t>(v.count));
    a_.JumpIf(Condition::kAboveEqual, fault_);
    return Memory::Element(Gpr::kRdi, Gpr::kRax, static_cast<int32_t>(8 * v.base));
  }

  // Converts `r` in place to what a variable of `kind` holds, or jumps to
  // the fault when the value may not be stored.
  void Convert(Scalar kind, Xmm r) {
    switch (kind) {
      case kScalarDouble:
        // x - x is zero for every finite x and NaN for infinities and NaN.
        a_.Movapd(kScratch1, r);
        a_.Subsd(kScratch1, r);
        a_.Ucomisd(kScratch1, kScratch1);
        a_.JumpIf(Condition::kParity, fault_);
        break;
      case kScalarSingle:
        // From FLT_MAX plus half an ulp upward the value rounds to infinity.
        FaultOnMagnitude(r, 3.4028235677973366e38, Condition::kAboveEqual);
        a_.Cvtsd2ss(kScratch1, r);
        a_.Cvtss2sd(r, kScratch1);
        break;
      case kScalarInteger:
        // "below" is also taken for an unordered comparison, so NaN faults.
        a_.Ucomisd(r, Memory::Pool(a_.Constant(-2147483648.0)));
        a_.JumpIf(Condition::kBelow, fault_);
        a_.Movsd(kScratch1, Memory::Pool(a_.Constant(2147483647.0)));
        a_.Ucomisd(kScratch1, r);
        a_.JumpIf(Condition::kBelow, fault_);
        a_.Roundsd(r, r, kRoundTowardZero);
        break;
    }
  }

  // Jumps to the fault when |r| compared with `limit` meets `tooLarge`, or
  // when r is NaN.
  void FaultOnMagnitude(Xmm r, double limit, Condition too_large) {
    a_.Movapd(kScratch1, r);
    a_.Andpd(kScratch1, Memory::Pool(a_.Mask(~kSignBit)));
    a_.Ucomisd(kScratch1, Memory::Pool(a_.Constant(limit)));
    a_.JumpIf(too_large, fault_);
    a_.JumpIf(Condition::kParity, fault_);
  }

  void TruthOf(Xmm r) { a_.Andpd(r, Memory::Pool(a_.Mask(std::bit_cast<uint64_t>(1.0)))); }

  // Stores slot `s`'s value (the top of a stack of depth s + 1) into the
  // cell `c`, which is known here.
  void StoreInto(int64_t c, Scalar kind, int s) {
    CountUse(c);
    const bool to_data = c == 1;
    const bool to_register = to_data || Resident(c);
    const std::optional<Xmm> destination =
        to_data ? std::optional<Xmm>(kData)
                : (to_register ? std::optional<Xmm>(ResidentOf(c)) : std::nullopt);
    MaterialiseReaders(c, destination, s);
    const SlotValue& v = Slot(s);
    if (v.where == SlotValue::Place::kConstant) {
      const ConstantStore k = StoreOfConstant(kind, v.number);
      if (k.result == ConstantStore::Outcome::kFaults) {
        a_.Jump(fault_);
        Slot(s) = SlotValue{};
        return;
      }
      if (k.result == ConstantStore::Outcome::kStores) {
        const Memory value = Memory::Pool(a_.Constant(k.value));
        if (destination) {
          a_.Movsd(*destination, value);
          storable_[destination->n] = k.again;
        } else {
          a_.Movsd(kScratch0, value);
          a_.Movsd(Cell(c), kScratch0);
        }
        Slot(s) = SlotValue{};
        return;
      }
    }
    // A value that was checked or converted for this kind when it was
    // stored before is stored as it is.
    Storable again = AfterStore(kind);
    Xmm r{0};
    if (v.where == SlotValue::Place::kReg && (storable_[v.r.n] & BitOf(kind)) != 0) {
      r = v.r;
      again = storable_[v.r.n];
    } else {
      r = ValueRegister(s, kScratch0, kind != kScalarDouble);
      Convert(kind, r);
    }
    if (destination) {
      if (*destination != r) a_.Movapd(*destination, r);
      storable_[destination->n] = again;
    } else {
      a_.Movsd(Cell(c), r);
    }
    Slot(s) = SlotValue{};
  }

  void Emit(const Instruction& ins, int d) {
    const Variable& v = ins.variable;
    switch (ins.op) {
      case kOpPush: Slot(d) = {SlotValue::Place::kConstant, ins.number, 0, {}}; return;
      case kOpLoad: Load(v.base, d); return;
      case kOpLoadIndexed: {
        const SlotValue& index = Slot(d - 1);
        if (index.where == SlotValue::Place::kConstant) {
          if (const std::optional<int64_t> c = KnownElement(v, index.number)) {
            Load(*c, d - 1);
          } else {
            a_.Jump(fault_);
            Slot(d - 1) = SlotValue{};
          }
          return;
        }
        const Memory element = ComputedElement(v, d - 1);
        const Xmm r = Target(d - 1);
        a_.Movsd(r, element);
        Release(d - 1, r);
        return;
      }
      case kOpStore: StoreInto(v.base, v.kind, d - 1); return;
      case kOpStoreIndexed: {
        const SlotValue& index = Slot(d - 2);
        if (index.where == SlotValue::Place::kConstant) {
          if (const std::optional<int64_t> c = KnownElement(v, index.number)) {
            StoreInto(*c, v.kind, d - 1);
          } else {
            a_.Jump(fault_);
          }
          Slot(d - 1) = SlotValue{};
          Slot(d - 2) = SlotValue{};
          return;
        }
        // Waiting values read from this array are taken before it changes.
        for (int s = 0; s < d - 2; ++s) {
          const SlotValue& w = Slot(s);
          if (w.where == SlotValue::Place::kCell && w.cell >= v.base && w.cell < v.base + v.count)
            Materialise(s);
        }
        const SlotValue& stored = Slot(d - 1);
        Xmm value = stored.r;
        if (stored.where != SlotValue::Place::kReg || (storable_[stored.r.n] & BitOf(v.kind)) == 0) {
          value = ValueRegister(d - 1, kScratch0, v.kind != kScalarDouble);
          Convert(v.kind, value);
        }
        a_.Movsd(ComputedElement(v, d - 2), value);
        Slot(d - 1) = SlotValue{};
        Slot(d - 2) = SlotValue{};
        return;
      }
      case kOpNegate: {
        if (Slot(d - 1).where == SlotValue::Place::kConstant) {
          Slot(d - 1).number = -Slot(d - 1).number;
          return;
        }
        const Xmm r = Target(d - 1);
        LoadInto(r, SourceOf(d - 1));
        a_.Xorpd(r, Memory::Pool(a_.Mask(kSignBit)));
        Release(d - 1, r);
        return;
      }
      case kOpNot: {
        SlotValue& top = Slot(d - 1);
        if (top.where == SlotValue::Place::kConstant && !Subnormal(top.number)) {
          top.number = top.number == 0.0 ? 1.0 : 0.0;
          return;
        }
        const Xmm r = Target(d - 1);
        LoadInto(r, SourceOf(d - 1));
        a_.Xorpd(kScratch1, kScratch1);
        a_.Cmpsd(r, kScratch1, Compare::kEqual);
        TruthOf(r);
        Release(d - 1, r);
        return;
      }
      case kOpJump:
        MaterialiseBelow(d);
        a_.Jump(labels_[static_cast<size_t>(ins.target)]);
        return;
      case kOpJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and falls
        // through.
        MaterialiseBelow(d - 1);
        const Label to = labels_[static_cast<size_t>(ins.target)];
        const SlotValue& top = Slot(d - 1);
        if (top.where == SlotValue::Place::kConstant && !Subnormal(top.number)) {
          if (top.number == 0.0) a_.Jump(to);
          Slot(d - 1) = SlotValue{};
          return;
        }
        const Xmm r = ValueRegister(d - 1, kScratch0, false);
        const Label skip = a_.NewLabel();
        a_.Ucomisd(r, Memory::Pool(a_.Constant(0.0)));
        a_.JumpIf(Condition::kParity, skip);
        a_.JumpIf(Condition::kEqual, to);
        a_.Bind(skip);
        Slot(d - 1) = SlotValue{};
        return;
      }
      default:
        if (IsCalled(ins.op)) {
          Call(ins.op, d);
        } else if (kOperations[ins.op].shape == OperationShape::kUnary) {
          Unary(ins.op, d);
        } else if (ins.op == kOpEnsureRange) {
          EnsureRange(d);
        } else {
          Binary(ins.op, d);
        }
        return;
    }
  }

  // The predeclared functions with inline code, on the top slot in place.
  void Unary(Operation op, int d) {
    const Xmm r = Target(d - 1);
    LoadInto(r, SourceOf(d - 1));
    switch (op) {
      case kOpAbs: a_.Andpd(r, Memory::Pool(a_.Mask(~kSignBit))); break;
      case kOpSqr: a_.Mulsd(r, r); break;
      case kOpSqrt: a_.Sqrtsd(r, r); break;
      case kOpFloor: a_.Roundsd(r, r, kRoundDown); break;
      case kOpCeil: a_.Roundsd(r, r, kRoundUp); break;
      case kOpRound: a_.Roundsd(r, r, kRoundToNearestEven); break;
      case kOpTrunc:
      case kOpInt: a_.Roundsd(r, r, kRoundTowardZero); break;
      case kOpFrac:
        // x - trunc(x) has the sign of x except for whole x, where it is +0:
        // trunc(x) always has it, and adding its sign bit changes only that.
        a_.Roundsd(kScratch1, r, kRoundTowardZero);
        a_.Subsd(r, kScratch1);
        a_.Andpd(kScratch1, Memory::Pool(a_.Mask(kSignBit)));
        a_.Orpd(r, kScratch1);
        break;
      case kOpSign:
        // (0 < x) - (x < 0), each comparison as 1.0 or 0.0; NaN gives 0.
        a_.Xorpd(kScratch1, kScratch1);
        a_.Cmpsd(kScratch1, r, Compare::kLess);
        TruthOf(kScratch1);
        a_.Xorpd(kScratch2, kScratch2);
        a_.Cmpsd(r, kScratch2, Compare::kLess);
        TruthOf(r);
        a_.Subsd(kScratch1, r);
        a_.Movapd(r, kScratch1);
        break;
      default: throw std::logic_error("native code for an operation without an emitter");
    }
    Release(d - 1, r);
  }

  // x < lo ? lo : x is maxsd(lo, x); r > hi ? hi : r is minsd(hi, r): both
  // take their second operand when unordered or equal, as the comparisons do.
  void EnsureRange(int d) {
    const Xmm x = Target(d - 3);
    LoadInto(x, SourceOf(d - 3));
    LoadInto(kScratch2, SourceOf(d - 2));
    a_.Maxsd(kScratch2, x);
    LoadInto(x, SourceOf(d - 1));
    a_.Minsd(x, kScratch2);
    Slot(d - 1) = SlotValue{};
    Slot(d - 2) = SlotValue{};
    Release(d - 3, x);
  }

  // Slot `s` takes the value of cell `c`, without code for now.
  void Load(int64_t c, int s) {
    if (c == 1) {
      Slot(s) = {SlotValue::Place::kReg, 0.0, 0, kData};
    } else if (c == 0 && channel_) {
      Slot(s) = {SlotValue::Place::kConstant, *channel_, 0, {}};
    } else if (Resident(c)) {
      CountUse(c);
      Slot(s) = {SlotValue::Place::kReg, 0.0, 0, ResidentOf(c)};
    } else {
      CountUse(c);
      Slot(s) = {SlotValue::Place::kCell, 0.0, c, {}};
    }
  }

  // `op` on slots d-2 and d-1 as a jump to `to` when it is false.
  void CompareAndBranch(Operation op, int d, Label to) {
    MaterialiseBelow(d - 2);
    // a > b and a >= b compare a with b; a < b and a <= b compare b with a.
    const bool swapped = op == kOpLess || op == kOpLessEqual;
    const int first = swapped ? d - 1 : d - 2;
    const int second = swapped ? d - 2 : d - 1;
    const Xmm r = ValueRegister(first, kScratch0, false);
    const Source other = SourceOf(second);
    if (other.is_register) {
      a_.Ucomisd(r, other.r);
    } else {
      a_.Ucomisd(r, other.m);
    }
    switch (op) {
      case kOpEqual:
        a_.JumpIf(Condition::kNotEqual, to);
        a_.JumpIf(Condition::kParity, to);
        break;
      case kOpNotEqual: {
        const Label skip = a_.NewLabel();
        a_.JumpIf(Condition::kParity, skip);
        a_.JumpIf(Condition::kEqual, to);
        a_.Bind(skip);
        break;
      }
      // Unordered sets the carry and zero flags: every ordered comparison
      // with NaN is false and jumps.
      case kOpGreater:
      case kOpLess: a_.JumpIf(Condition::kBelowEqual, to); break;
      default: a_.JumpIf(Condition::kBelow, to); break;
    }
    Slot(d - 1) = SlotValue{};
    Slot(d - 2) = SlotValue{};
  }

  template <class F>
  void WithSource(const Source& s, F f) {
    if (s.is_register) {
      f(s.r);
    } else {
      f(s.m);
    }
  }

  void Binary(Operation op, int d) {
    const SlotValue& left = Slot(d - 2);
    const SlotValue& right = Slot(d - 1);
    if (left.where == SlotValue::Place::kConstant && right.where == SlotValue::Place::kConstant) {
      if (const std::optional<double> r = Folded(op, left.number, right.number)) {
        Slot(d - 2).number = *r;
        Slot(d - 1) = SlotValue{};
        return;
      }
    }
    const Xmm a = Target(d - 2);
    LoadInto(a, SourceOf(d - 2));
    const Source b = SourceOf(d - 1);
    switch (op) {
      case kOpAdd: WithSource(b, [&](const auto& m) { a_.Addsd(a, m); }); break;
      case kOpSubtract: WithSource(b, [&](const auto& m) { a_.Subsd(a, m); }); break;
      case kOpMultiply: WithSource(b, [&](const auto& m) { a_.Mulsd(a, m); }); break;
      case kOpDivide: WithSource(b, [&](const auto& m) { a_.Divsd(a, m); }); break;
      case kOpIntDivide:
        LoadInto(kScratch1, b);
        a_.Roundsd(a, a, kRoundTowardZero);
        a_.Roundsd(kScratch1, kScratch1, kRoundTowardZero);
        a_.Divsd(a, kScratch1);
        a_.Roundsd(a, a, kRoundTowardZero);
        break;
      case kOpAnd:
      case kOpOr:
        // Any nonzero value, NaN included, counts as true.
        LoadInto(kScratch1, b);
        a_.Xorpd(kScratch2, kScratch2);
        a_.Cmpsd(a, kScratch2, Compare::kNotEqual);
        a_.Cmpsd(kScratch1, kScratch2, Compare::kNotEqual);
        if (op == kOpAnd) {
          a_.Andpd(a, kScratch1);
        } else {
          a_.Orpd(a, kScratch1);
        }
        TruthOf(a);
        break;
      case kOpMin:
        LoadInto(kScratch1, b);
        a_.Minsd(a, kScratch1);
        break;
      case kOpMax:
        LoadInto(kScratch1, b);
        a_.Maxsd(a, kScratch1);
        break;
      case kOpEqual: CompareInto(a, b, Compare::kEqual); break;
      case kOpNotEqual: CompareInto(a, b, Compare::kNotEqual); break;
      case kOpLess: CompareInto(a, b, Compare::kLess); break;
      case kOpLessEqual: CompareInto(a, b, Compare::kLessEqual); break;
      case kOpGreater:
      case kOpGreaterEqual:
        // a > b is b < a: the ordered predicates are false for NaN, as the
        // comparison operators are.
        LoadInto(kScratch2, b);
        a_.Cmpsd(kScratch2, a, op == kOpGreater ? Compare::kLess : Compare::kLessEqual);
        a_.Movapd(a, kScratch2);
        TruthOf(a);
        break;
      default: throw std::logic_error("native code for an operation without an emitter");
    }
    Slot(d - 1) = SlotValue{};
    Release(d - 2, a);
  }

  void CompareInto(Xmm a, const Source& b, Compare predicate) {
    WithSource(b, [&](const auto& m) { a_.Cmpsd(a, m, predicate); });
    TruthOf(a);
  }

  // An operation without inline code: the live registers (the slots below
  // the arguments, the register-resident cells and the data cell) are saved,
  // its function called with the System V convention, which keeps no xmm
  // register, and everything restored.
  void Call(Operation op, int d) {
    const int arity = kOperations[op].pops;
    const int result = d - arity;
    MaterialiseBelow(result);
    // Through memory: a slot's register may be another argument's register.
    auto argument_at = [this](int k) { return Memory::At(Gpr::kRsp, arguments_at_ + 8 * k); };
    for (int k = 0; k < arity; ++k) a_.Movsd(argument_at(k), ValueRegister(result + k, kScratch0, false));
    const int saved = std::min(result, kRegisterSlots);
    auto saved_at = [this](int k) { return Memory::At(Gpr::kRsp, spill_at_ + 8 * k); };
    for (int k = 0; k < saved; ++k) a_.Movsd(saved_at(k), SlotRegister(k));
    for (int64_t c : ActiveResidents()) a_.Movsd(saved_at(ResidentOf(c).n), ResidentOf(c));
    a_.Movsd(saved_at(kRegisterSlots), kData);
    for (int k = 0; k < arity; ++k) a_.Movsd(Xmm{static_cast<uint8_t>(k)}, argument_at(k));
    a_.Mov(Gpr::kRax, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.Call(Gpr::kRax);
    a_.Mov(Gpr::kRdi, Memory::At(Gpr::kRsp, cells_at_));
    if (InRegister(result)) {
      if (result != 0) a_.Movapd(SlotRegister(result), Xmm{0});
    } else {
      a_.Movsd(SlotMemory(result), Xmm{0});
    }
    for (int s = result; s < d; ++s) Slot(s) = SlotValue{};
    for (int k = 0; k < saved; ++k) a_.Movsd(SlotRegister(k), saved_at(k));
    for (int64_t c : ActiveResidents()) a_.Movsd(ResidentOf(c), saved_at(ResidentOf(c).n));
    a_.Movsd(kData, saved_at(kRegisterSlots));
  }

  std::span<const Instruction> code_;
  std::vector<int> depths_;
  size_t cell_count_;
  size_t first_local_;
  size_t local_end_;
  Assembler a_;
  std::vector<bool> is_target_;
  std::vector<SlotValue> slots_;
  Storable storable_[16] = {};  // per xmm register holding a cell
  std::vector<Label> labels_;
  std::optional<double> channel_;
  Label fault_ = 0;
  bool has_call_ = false;
  bool channel_written_ = false;
  int deepest_ = 0;
  int memory_slots_ = 0;
  int spill_at_ = 0;
  int arguments_at_ = 0;
  int cells_at_ = 0;
  int frame_ = 0;
  // Register-resident cells of the block entry.
  bool analysing_ = false;
  bool residents_active_ = false;
  std::vector<int> uses_;
  std::vector<bool> aliased_;
  std::vector<int8_t> resident_register_;  // per cell: its register, or -1
  std::vector<int64_t> residents_;
};

// Both generators are built everywhere (so that either's code can be
// inspected on any host); the one for this processor runs.
bool MachineSupported() {
#if defined(__x86_64__)
  static const bool kSupported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return kSupported;
#elif defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

}  // namespace

NativeCode::Listing NativeCode::GeneratedFor(Processor which, std::span<const Instruction> code,
                                             size_t cell_count, size_t first_local, size_t local_end) {
  if (first_local < 2 || first_local > local_end || local_end > cell_count || cell_count > INT32_MAX / 8 ||
      !WellFormed(code, cell_count)) {
    return {};
  }
  std::optional<std::vector<int>> depths = StackDepths(code);
  if (!depths) return {};
  // Machine code is an optimisation: whatever stops it leaves the script to
  // the interpreter rather than failing the compile.
  try {
    if (which == Processor::kArm64) {
      arm64::GeneratedCode g = arm64::Generate(code, *depths, cell_count, first_local, local_end);
      return {std::move(g.bytes), g.sample_entry, g.block_entry, g.code_end};
    }
    Listing l;
    l.bytes = Generator(code, std::move(*depths), cell_count, first_local, local_end)
                  .Run(l.sample_entry, l.block_entry, l.code_end);
    return l;
  } catch (const std::exception&) {
    return {};
  }
}

std::shared_ptr<const NativeCode> NativeCode::Translate(std::span<const Instruction> code, size_t cell_count,
                                                        size_t first_local, size_t local_end) {
  if (!MachineSupported()) return nullptr;
#if defined(__aarch64__)
  const Processor host = Processor::kArm64;
#else
  const Processor host = Processor::kX8664;
#endif
  try {
    const Listing l = GeneratedFor(host, code, cell_count, first_local, local_end);
    if (l.bytes.empty()) return nullptr;
    std::unique_ptr<ExecutableMemory> memory = ExecutableMemory::CopyOf(l.bytes);
    if (!memory) return nullptr;
    return std::make_shared<const NativeCode>(std::move(memory), l.sample_entry, l.block_entry, l.code_end);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quirnel
