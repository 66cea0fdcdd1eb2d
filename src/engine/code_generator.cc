#include "engine/code_generator.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "engine/constant_folding.h"
#include "engine/instruction.h"
#include "engine/native_code.h"
#include "engine/stack_depths.h"

namespace quirnel {
namespace {

using codegen::Label;
using codegen::Operand;
using codegen::Pending;
using codegen::Reg;
using codegen::Target;
using folding::Folded;
using folding::Subnormal;
using Place = Pending::Place;

bool IsCalled(Operation op) {
  return kOperations[op].shape != OperationShape::kSpecial &&
         kOperations[op].machine == OperationMachine::kCalled;
}

bool IsComparison(Operation op) {
  return op == kOpEqual || op == kOpNotEqual || op == kOpLess || op == kOpLessEqual || op == kOpGreater ||
         op == kOpGreaterEqual;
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

// The element cell of an array access with an index known here, or nullopt
// when the index is invalid: the same arithmetic as at run time. A
// subnormal index is left to run time, where a flush-to-zero mode may make
// it zero.
std::optional<int64_t> KnownElement(const Variable& v, double index) {
  const double offset = index - static_cast<double>(v.first);
  if (!(offset >= 0.0 && offset < static_cast<double>(v.count)) || std::trunc(offset) != offset)
    return std::nullopt;
  return v.base + static_cast<int64_t>(offset);
}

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

// The kinds the constant `v` can be stored as unchanged, in every
// floating-point environment.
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

// What storing the constant `v` into a variable of `kind` does, where that
// does not depend on the floating-point environment.
struct ConstantStore {
  enum class Outcome : uint8_t { kFaults, kStores, kAtRunTime };
  Outcome result;
  double value;
  Storable again;  // kinds the stored value can be stored as unchanged
};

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

using TargetMaker = std::unique_ptr<Target> (*)();

class Generator {
 public:
  Generator(TargetMaker make, std::span<const Instruction> code, std::vector<int> depths, size_t cell_count,
            size_t first_local, size_t local_end, EntryKind entry)
      : make_(make),
        code_(code),
        depths_(std::move(depths)),
        cell_count_(cell_count),
        first_local_(first_local),
        local_end_(local_end),
        frames_(entry == EntryKind::kFrame) {
    for (int d : depths_) deepest_ = std::max(deepest_, d);
    slots_.resize(static_cast<size_t>(deepest_) + 1);
    is_target_.assign(code_.size() + 1, false);
    for (const Instruction& ins : code_) {
      has_call_ = has_call_ || IsCalled(ins.op);
      channel_written_ = channel_written_ || (ins.op == kOpStore && ins.variable.base == 0);
      if (ins.op == kOpJump || ins.op == kOpJumpIfFalse) is_target_[static_cast<size_t>(ins.target)] = true;
    }
  }

  // The per-sample entry, then the block entry.
  NativeCode::Listing Run() {
    ChooseResidentCells();
    NativeCode::Listing l;
    t_->Padding();
    l.sample_entry = t_->Position();
    SampleEntry();
    l.block_entry = t_->Position();
    residents_active_ = true;
    BlockEntry();
    // The same loop over a host's own channels, converting in registers:
    // the plug-in's blocks need no copy in between.
    l.float_block_entry = t_->Position();
    t_->SetBlockForm(codegen::BlockForm::kFloatChannels);
    BlockEntry();
    l.double_block_entry = t_->Position();
    t_->SetBlockForm(codegen::BlockForm::kDoubleChannels);
    BlockEntry();
    l.code_end = t_->Position();
    l.bytes = t_->Finish();
    return l;
  }

 private:
  int UsedSlotRegisters() const { return std::min(deepest_, t_->RegisterSlots()); }

  // The block entry keeps cells in the registers no stack slot uses, for
  // the whole block: those it reaches only by name or by an index known
  // here, never through an index computed at run time, the most used
  // first. A first pass over the block entry, with every cell in memory,
  // counts the uses. Locals are kept too: they are cleared in their
  // registers before each sample, as in memory.
  void ChooseResidentCells() {
    uses_.clear();
    aliased_.clear();
    t_ = make_();
    t_->Plan(deepest_, has_call_, UsedSlotRegisters());
    analysing_ = true;
    BlockEntry();
    analysing_ = false;
    std::vector<int64_t> candidates;
    for (const auto& use : uses_) {
      const int64_t c = use.first;
      const bool aliased = std::any_of(aliased_.begin(), aliased_.end(), [c](const Variable& v) {
        return c >= v.base && c < v.base + v.count;
      });
      if (c >= 2 && !aliased) candidates.push_back(c);
    }
    std::sort(candidates.begin(), candidates.end(), [this](int64_t x, int64_t y) {
      const int ux = uses_.at(x);
      const int uy = uses_.at(y);
      return ux != uy ? ux > uy : x < y;
    });
    const int used = UsedSlotRegisters();
    const int free = t_->RegisterSlots() - used;
    for (int k = 0; k < free && k < static_cast<int>(candidates.size()); ++k) {
      residents_.push_back(candidates[static_cast<size_t>(k)]);
      resident_registers_.push_back(t_->SlotRegister(used + k));
    }
    t_ = make_();
    t_->Plan(deepest_, has_call_, used + static_cast<int>(residents_.size()));
  }

  void SampleEntry() {
    t_->EnterSample();
    const Label done = t_->NewLabel();
    const Label fault = t_->NewLabel();
    Body(std::nullopt, done, fault);
    t_->Bind(done);
    t_->LeaveSample(0);
    t_->Bind(fault);
    t_->LeaveSample(1);
    FaultSites();
  }

  // Every interleaved frame, left then right, each output the result or,
  // when the run faults, the input. Register-resident cells are loaded
  // before the first frame and stored after the last: a fault only skips
  // the rest of its sample, so the registers always hold exactly what the
  // cells would.
  void BlockEntry() {
    if (frames_) {
      FrameBlockEntry();
      return;
    }
    const Label loop = t_->NewLabel();
    const Label end = t_->NewLabel();
    t_->EnterBlock(end);
    for (int64_t c : ActiveResidents()) {
      if (!IsLocal(c)) t_->LoadCell(ResidentOf(c), c);
    }
    t_->Bind(loop);
    Label faults[2];
    Label nexts[2];
    for (int channel = 0; channel < 2; ++channel) {
      const Label done = t_->NewLabel();
      faults[channel] = t_->NewLabel();
      nexts[channel] = t_->NewLabel();
      // The channel and data cells are read only through constants and the
      // data register, so memory needs them only as the last sample leaves
      // them.
      if (channel_written_) t_->StoreConstant(0, static_cast<double>(channel));
      ClearLocals();
      t_->LoadInput(channel);
      Body(static_cast<double>(channel), done, faults[channel]);
      t_->Bind(done);
      t_->StoreOutput(channel);
      t_->Bind(nexts[channel]);
    }
    t_->NextFrame(loop);
    for (int64_t c : ActiveResidents()) t_->StoreCell(c, ResidentOf(c));
    t_->StoreCell(1, t_->DataRegister());
    if (!channel_written_) t_->StoreConstant(0, 1.0);
    t_->Bind(end);
    t_->LeaveBlock();
    // Faults leave the loop's straight path: the output is the input.
    for (int channel = 0; channel < 2; ++channel) {
      t_->Bind(faults[channel]);
      t_->PassInput(channel);
      t_->Jump(nexts[channel]);
    }
    FaultSites();
  }

  // A frame program: once per frame, the left sample in cell 0 (in memory
  // throughout) and the right one in the data register. The data cell is
  // written back every frame, so that a fault, which passes both inputs,
  // leaves it as the interpreter does.
  void FrameBlockEntry() {
    const Label loop = t_->NewLabel();
    const Label end = t_->NewLabel();
    const Label done = t_->NewLabel();
    const Label fault = t_->NewLabel();
    const Label next = t_->NewLabel();
    t_->EnterBlock(end);
    for (int64_t c : ActiveResidents()) {
      if (!IsLocal(c)) t_->LoadCell(ResidentOf(c), c);
    }
    t_->Bind(loop);
    ClearLocals();
    t_->LoadInput(0);
    t_->StoreCell(0, t_->DataRegister());
    t_->LoadInput(1);
    Body(std::nullopt, done, fault);
    t_->Bind(done);
    t_->StoreOutput(1);
    t_->StoreCell(1, t_->DataRegister());
    t_->LoadCell(t_->DataRegister(), 0);
    t_->StoreOutput(0);
    t_->Bind(next);
    t_->NextFrame(loop);
    for (int64_t c : ActiveResidents()) t_->StoreCell(c, ResidentOf(c));
    t_->Bind(end);
    t_->LeaveBlock();
    t_->Bind(fault);
    t_->StoreCell(1, t_->DataRegister());
    t_->PassInput(0);
    t_->PassInput(1);
    t_->Jump(next);
    FaultSites();
  }

  // Every check that may fault jumps to its site's own label; there the
  // fault is recorded (the run and the site) before the entry's common
  // fault path. Off the straight path, after the entry's code.
  struct Site {
    int64_t site;
    Label label;
    Label fault;
  };

  // The label of the current instruction's `check` in the body being
  // generated.
  Label SiteLabel(FaultCheck check) {
    const int64_t site = FaultSite(pc_, check);
    if (const auto known = body_sites_.find(site); known != body_sites_.end()) return known->second;
    const Label label = t_->NewLabel();
    body_sites_.emplace(site, label);
    sites_.push_back({site, label, fault_});
    return label;
  }
  // Makes the target's checks from here on fault at `check`.
  void CheckAt(FaultCheck check) { t_->SetFault(SiteLabel(check)); }
  // The index check's site of an index known to be outside `array`, which
  // the fault record gets as the element check would give it.
  Label KnownBadIndex(const Variable& array, double index) {
    const Label label = SiteLabel(FaultCheck::kIndex);
    known_bad_index_[label] = index - static_cast<double>(array.first);
    return label;
  }

  void FaultSites() {
    for (const Site& s : sites_) {
      t_->Bind(s.label);
      const auto known = known_bad_index_.find(s.label);
      t_->RecordFault(static_cast<int64_t>(cell_count_), s.site, s.label,
                      known != known_bad_index_.end() ? std::optional<double>(known->second) : std::nullopt);
      t_->Jump(s.fault);
    }
    sites_.clear();
    known_bad_index_.clear();
  }

  // Locals are cleared before every sample; the cells after them hold host
  // values, which stay as they are for the whole block.
  bool IsLocal(int64_t c) const {
    return c >= static_cast<int64_t>(first_local_) && c < static_cast<int64_t>(local_end_);
  }

  std::span<const int64_t> ActiveResidents() const {
    if (!residents_active_) return {};
    return residents_;
  }
  // The few resident cells are searched: a table per cell would take
  // memory in proportion to the script's cells, millions of them.
  bool Resident(int64_t c) const {
    return residents_active_ && std::find(residents_.begin(), residents_.end(), c) != residents_.end();
  }
  Reg ResidentOf(int64_t c) const {
    const auto at = std::find(residents_.begin(), residents_.end(), c);
    return resident_registers_[static_cast<size_t>(at - residents_.begin())];
  }

  void ClearLocals() {
    if (local_end_ == first_local_) return;
    // The targets name the cells one by one only for a few locals (at most
    // 16); for more they clear the whole range and need to know only that
    // some local is in memory, so the list stops there.
    constexpr size_t kListed = 17;
    std::vector<int64_t>& in_memory = scratch_cells_;
    in_memory.clear();
    for (size_t k = first_local_; k < local_end_ && in_memory.size() < kListed; ++k) {
      if (!Resident(static_cast<int64_t>(k))) in_memory.push_back(static_cast<int64_t>(k));
    }
    t_->ZeroCells(first_local_, local_end_, in_memory);
    for (int64_t c : ActiveResidents()) {
      if (IsLocal(c)) {
        t_->ZeroRegister(ResidentOf(c));
        storable_[ResidentOf(c)] = kAnyKind;
      }
    }
  }

  // The program once. `channel` is known in the block entry: loads of the
  // channel cell then become constants and array accesses indexed by it are
  // resolved here. The data cell lives in its register throughout.
  void Body(std::optional<double> channel, Label done, Label fault) {
    channel_ = channel_written_ ? std::nullopt : channel;
    t_->SetFault(fault);
    fault_ = fault;
    body_sites_.clear();
    const size_t n = code_.size();
    labels_.resize(n + 1);
    for (size_t pc = 0; pc < n; ++pc) labels_[pc] = t_->NewLabel();
    labels_[n] = done;
    std::fill(slots_.begin(), slots_.end(), Pending{});
    ForgetStorable();
    for (size_t pc = 0; pc < n; ++pc) {
      if (is_target_[pc]) {
        // Every path into a jump target has its values in their places.
        if (depths_[pc] >= 0) MaterialiseBelow(depths_[pc]);
        std::fill(slots_.begin(), slots_.end(), Pending{});
        ForgetStorable();
      }
      t_->Bind(labels_[pc]);
      if (depths_[pc] < 0) continue;
      // A comparison whose only use is the conditional jump after it
      // becomes one compare and branch.
      if (IsComparison(code_[pc].op) && pc + 1 < n && code_[pc + 1].op == kOpJumpIfFalse &&
          !is_target_[pc + 1]) {
        CompareAndBranch(code_[pc].op, depths_[pc], JumpLabel(code_[pc + 1].target));
        t_->Bind(labels_[++pc]);
        continue;
      }
      pc_ = static_cast<int64_t>(pc);
      Emit(code_[pc], depths_[pc]);
    }
  }

  void ForgetStorable() { std::fill(std::begin(storable_), std::end(storable_), Storable{0}); }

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

  Pending& Slot(int s) { return slots_[static_cast<size_t>(s)]; }
  Operand Take(int s) {
    const Operand o{s, Slot(s)};
    Slot(s) = Pending{};
    return o;
  }
  static Pending Constant(double v) { return {Place::kConstant, v, 0, 0}; }
  const double* ConstantOf(int s) { return Slot(s).where == Place::kConstant ? &Slot(s).number : nullptr; }
  // A constant that reads the same in every floating-point environment (a
  // subnormal one reads as zero where denormals are flushed).
  const double* SteadyConstantOf(int s) {
    const double* k = ConstantOf(s);
    return k != nullptr && !Subnormal(*k) ? k : nullptr;
  }

  // Writes a slot's value into its own place.
  void Materialise(int s) {
    if (Slot(s).where == Place::kHome) return;
    t_->Materialise(Take(s));
  }

  void MaterialiseBelow(int depth) {
    for (int s = 0; s < depth; ++s) Materialise(s);
  }

  // Before a store into cell `c` (held in `r` when register-resident):
  // values still waiting to be read from it are taken now.
  void MaterialiseReaders(int64_t c, std::optional<Reg> r, int depth) {
    for (int s = 0; s < depth; ++s) {
      const Pending& v = Slot(s);
      if ((v.where == Place::kCell && v.cell == c) || (r && v.where == Place::kRegister && v.reg == *r)) {
        Materialise(s);
      }
    }
  }

  void CountUse(int64_t c) {
    if (analysing_ && c >= 0 && c < static_cast<int64_t>(cell_count_)) ++uses_[c];
  }

  // An access through an index computed at run time may reach any element:
  // none of them can live in a register.
  void ComputedAccess(const Variable& v) {
    if (analysing_) aliased_.push_back(v);
    for (int64_t c : ActiveResidents()) {
      if (c >= v.base && c < v.base + v.count)
        throw std::logic_error("native code: a register-resident cell behind a computed index");
    }
  }

  // Slot `s` takes the value of cell `c`, without code for now.
  void Load(int64_t c, int s) {
    if (c == 1) {
      Slot(s) = {Place::kRegister, 0.0, 0, t_->DataRegister()};
    } else if (c == 0 && channel_) {
      Slot(s) = Constant(*channel_);
    } else if (Resident(c)) {
      CountUse(c);
      Slot(s) = {Place::kRegister, 0.0, 0, ResidentOf(c)};
    } else {
      CountUse(c);
      Slot(s) = {Place::kCell, 0.0, c, 0};
    }
  }

  // Stores slot `s`'s value (the top of a stack of depth s + 1) into the
  // cell `c`, which is known here.
  void StoreInto(int64_t c, Scalar kind, int s) {
    CountUse(c);
    const std::optional<Reg> destination = c == 1        ? std::optional<Reg>(t_->DataRegister())
                                           : Resident(c) ? std::optional<Reg>(ResidentOf(c))
                                                         : std::nullopt;
    MaterialiseReaders(c, destination, s);
    const Pending& v = Slot(s);
    if (v.where == Place::kConstant) {
      const ConstantStore k = StoreOfConstant(kind, v.number);
      if (k.result == ConstantStore::Outcome::kFaults) {
        t_->Jump(SiteLabel(FaultCheck::kValue));
        Slot(s) = Pending{};
        return;
      }
      if (k.result == ConstantStore::Outcome::kStores) {
        if (destination) {
          t_->LoadConstant(*destination, k.value);
          storable_[*destination] = k.again;
        } else {
          t_->StoreConstant(c, k.value);
        }
        Slot(s) = Pending{};
        return;
      }
    }
    // A value that was checked or converted for this kind when it was
    // stored before is stored as it is.
    Storable again = AfterStore(kind);
    Reg r = 0;
    if (v.where == Place::kRegister && (storable_[v.reg] & BitOf(kind)) != 0) {
      r = v.reg;
      again = storable_[v.reg];
      Slot(s) = Pending{};
    } else {
      CheckAt(FaultCheck::kValue);
      r = t_->Converted(kind, Take(s));
    }
    if (destination) {
      if (*destination != r) t_->Move(*destination, r);
      storable_[*destination] = again;
    } else {
      t_->StoreCell(c, r);
    }
  }

  // The check a store of slot `s`'s value into a variable of `kind` makes,
  // without the store.
  void CheckValue(Scalar kind, int s) {
    const Pending& v = Slot(s);
    if (v.where == Place::kConstant) {
      const ConstantStore k = StoreOfConstant(kind, v.number);
      if (k.result == ConstantStore::Outcome::kFaults) {
        t_->Jump(SiteLabel(FaultCheck::kValue));
        return;
      }
      if (k.result == ConstantStore::Outcome::kStores) return;
    }
    if (v.where == Place::kRegister && (storable_[v.reg] & BitOf(kind)) != 0) return;
    CheckAt(FaultCheck::kValue);
    t_->Converted(kind, Take(s));
  }

  void Emit(const Instruction& ins, int d) {
    const Variable& v = ins.variable;
    switch (ins.op) {
      case kOpPush: Slot(d) = Constant(ins.number); return;
      case kOpLoad: Load(v.base, d); return;
      case kOpLoadIndexed: {
        if (const double* index = SteadyConstantOf(d - 1)) {
          if (const std::optional<int64_t> c = KnownElement(v, *index)) {
            Load(*c, d - 1);
          } else {
            t_->Jump(KnownBadIndex(v, *index));
            Slot(d - 1) = Pending{};
          }
          return;
        }
        ComputedAccess(v);
        CheckAt(FaultCheck::kIndex);
        t_->LoadElement(v, Take(d - 1));
        return;
      }
      case kOpStore: StoreInto(v.base, v.kind, d - 1); return;
      case kOpStoreIndexed: {
        if (const double* index = SteadyConstantOf(d - 2)) {
          if (const std::optional<int64_t> c = KnownElement(v, *index)) {
            StoreInto(*c, v.kind, d - 1);
          } else {
            // The value is checked before the index.
            CheckValue(v.kind, d - 1);
            t_->Jump(KnownBadIndex(v, *index));
          }
          Slot(d - 1) = Pending{};
          Slot(d - 2) = Pending{};
          return;
        }
        ComputedAccess(v);
        // Waiting values read from this array are taken before it changes.
        for (int s = 0; s < d - 2; ++s) {
          const Pending& w = Slot(s);
          if (w.where == Place::kCell && w.cell >= v.base && w.cell < v.base + v.count) Materialise(s);
        }
        const Pending& stored = Slot(d - 1);
        Reg value = 0;
        if (stored.where == Place::kRegister && (storable_[stored.reg] & BitOf(v.kind)) != 0) {
          value = stored.reg;
          Slot(d - 1) = Pending{};
        } else {
          CheckAt(FaultCheck::kValue);
          value = t_->Converted(v.kind, Take(d - 1));
        }
        CheckAt(FaultCheck::kIndex);
        t_->StoreElement(v, Take(d - 2), value);
        return;
      }
      case kOpJump:
        MaterialiseBelow(d);
        t_->Jump(JumpLabel(ins.target));
        return;
      case kOpJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and falls
        // through. A subnormal constant is compared at run time, where a
        // flush-to-zero mode may make it zero.
        MaterialiseBelow(d - 1);
        const Label to = JumpLabel(ins.target);
        if (const double* k = SteadyConstantOf(d - 1)) {
          if (*k == 0.0) t_->Jump(to);
          Slot(d - 1) = Pending{};
          return;
        }
        t_->BranchIfZero(Take(d - 1), to);
        return;
      }
      default: break;
    }
    const OperationInfo& o = kOperations[ins.op];
    if (o.machine == OperationMachine::kCalled) {
      Call(ins.op, d);
    } else if (o.shape == OperationShape::kUnary) {
      Unary(ins.op, d);
    } else if (o.shape == OperationShape::kBinary) {
      Binary(ins.op, d);
    } else if (o.shape == OperationShape::kTernary) {
      const Operand x = Take(d - 3);
      const Operand low = Take(d - 2);
      t_->EnsureRange(x, low, Take(d - 1));
    } else {
      throw std::logic_error("native code for an operation without an emitter");
    }
  }

  // A constant's negation or magnitude only changes its sign bit, which no
  // floating-point mode affects, and a constant other than a subnormal is
  // zero or not in every mode: the result is a constant too.
  void Unary(Operation op, int d) {
    if (double* k = Slot(d - 1).where == Place::kConstant ? &Slot(d - 1).number : nullptr) {
      if (op == kOpNegate || op == kOpAbs) {
        *k = op == kOpNegate ? -*k : std::fabs(*k);
        return;
      }
      if (op == kOpNot && !Subnormal(*k)) {
        *k = *k == 0.0 ? 1.0 : 0.0;
        return;
      }
    }
    t_->Unary(op, Take(d - 1));
  }

  void Binary(Operation op, int d) {
    if (ConstantOf(d - 2) && ConstantOf(d - 1)) {
      if (const std::optional<double> r = Folded(op, *ConstantOf(d - 2), *ConstantOf(d - 1))) {
        Slot(d - 2).number = *r;
        Slot(d - 1) = Pending{};
        return;
      }
    }
    const Operand x = Take(d - 2);
    t_->Binary(op, x, Take(d - 1));
  }

  // `op` on slots d-2 and d-1 as a jump to `to` when it is false.
  void CompareAndBranch(Operation op, int d, Label to) {
    MaterialiseBelow(d - 2);
    if (ConstantOf(d - 2) && ConstantOf(d - 1)) {
      if (const std::optional<double> r = Folded(op, *ConstantOf(d - 2), *ConstantOf(d - 1))) {
        Slot(d - 2) = Pending{};
        Slot(d - 1) = Pending{};
        if (*r == 0.0) t_->Jump(to);
        return;
      }
    }
    const Operand x = Take(d - 2);
    t_->CompareAndBranch(op, x, Take(d - 1), to);
  }

  // An operation without inline code. Values waiting below its arguments
  // stay waiting: the call changes no cell, and the registers they wait on
  // are kept.
  void Call(Operation op, int d) {
    const int arity = kOperations[op].pops;
    Operand arguments[3];
    for (int k = 0; k < arity; ++k) arguments[k] = Take(d - arity + k);
    t_->Call(op, std::span<const Operand>(arguments, static_cast<size_t>(arity)), ActiveResidentRegisters());
  }

  std::span<const Reg> ActiveResidentRegisters() const {
    if (!residents_active_) return {};
    return resident_registers_;
  }

  TargetMaker make_;
  std::unique_ptr<Target> t_;
  std::span<const Instruction> code_;
  std::vector<int> depths_;
  size_t cell_count_;
  size_t first_local_;
  size_t local_end_;
  std::vector<bool> is_target_;
  std::vector<Pending> slots_;
  Storable storable_[256] = {};  // per register holding a cell
  std::vector<Label> labels_;
  std::optional<double> channel_;
  Label fault_ = 0;
  int64_t pc_ = 0;  // the instruction being generated
  std::unordered_map<int64_t, Label> body_sites_;
  std::unordered_map<Label, double> known_bad_index_;
  std::vector<Site> sites_;  // labelled, not yet emitted
  bool frames_;              // a frame program: cell 0 is the left sample, no channel
  bool has_call_ = false;
  bool channel_written_ = false;
  int deepest_ = 0;
  // Register-resident cells of the block entry.
  bool analysing_ = false;
  bool residents_active_ = false;
  std::unordered_map<int64_t, int> uses_;  // per cell reached by name or known index
  std::vector<Variable> aliased_;          // arrays reached through computed indices
  std::vector<int64_t> residents_;
  std::vector<Reg> resident_registers_;
  std::vector<int64_t> scratch_cells_;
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
                                             size_t cell_count, size_t first_local, size_t local_end,
                                             EntryKind entry) {
  if (first_local < 2 || first_local > local_end || local_end > cell_count || cell_count > INT32_MAX / 8 ||
      !WellFormed(code, cell_count)) {
    return {};
  }
  std::optional<std::vector<int>> depths = StackDepths(code);
  if (!depths) return {};
  // Machine code is an optimisation: whatever stops it (a branch or a
  // constant out of reach) leaves the script to the interpreter rather than
  // failing the compile.
  try {
    const TargetMaker make =
        which == Processor::kArm64 ? &codegen::MakeArm64Target : &codegen::MakeX8664Target;
    return Generator(make, code, std::move(*depths), cell_count, first_local, local_end, entry).Run();
  } catch (const std::exception&) {
    return {};
  }
}

std::shared_ptr<const NativeCode> NativeCode::Translate(std::span<const Instruction> code, size_t cell_count,
                                                        size_t first_local, size_t local_end,
                                                        EntryKind entry) {
  if (!MachineSupported()) return nullptr;
#if defined(__aarch64__)
  const Processor host = Processor::kArm64;
#else
  const Processor host = Processor::kX8664;
#endif
  try {
    const Listing l = GeneratedFor(host, code, cell_count, first_local, local_end, entry);
    if (l.bytes.empty()) return nullptr;
    std::unique_ptr<ExecutableMemory> memory = ExecutableMemory::CopyOf(l.bytes);
    if (!memory) return nullptr;
    return std::make_shared<const NativeCode>(std::move(memory), l);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quirnel
