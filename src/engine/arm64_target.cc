// The AArch64 target of the code generator: scalar doubles in the FP
// registers, the AAPCS64 convention, constants from a literal pool. It only
// produces bytes, so any host can generate and inspect them.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <unordered_map>

#include "engine/arm64_assembler.h"
#include "engine/code_generator.h"

namespace quirnel::codegen {
namespace {

using namespace arm64;
using Place = Pending::Place;

// Stack slot k lives in d(8 + k) for the first 23 slots (d8..d15 keep their
// low halves across calls, d16..d30 are saved around them), deeper ones in
// the frame; the data cell lives in d31 while the program runs. d0..d7 are
// scratch and call arguments. x19 holds the cells, x20/x21/x22 the block
// entry's input, output and remaining frames (in a channel form the left
// channels, with x23/x24 the right ones); x9, x10 and x16 are integer
// scratch.
constexpr int kRegisterSlots = 23;
constexpr int kFirstCallerSaved = 8;  // the first slot in d16..d30
constexpr Xreg kCells{19};
constexpr Xreg kIn{20};
constexpr Xreg kOut{21};
constexpr Xreg kCount{22};
constexpr Xreg kInRight{23};
constexpr Xreg kOutRight{24};
constexpr Xreg kX9{9};
constexpr Xreg kX10{10};
constexpr Xreg kX16{16};
constexpr Xreg kFp{29};
constexpr Xreg kLr{30};

constexpr Dreg D(int n) { return Dreg{static_cast<uint8_t>(n)}; }
constexpr Dreg kData{31};

using PureFunction = double (*)(double, double, double);
constexpr PureFunction kCalled[] = {
#define QUIRNEL_CALLED(name, ...) &Compute##name,
    QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
};

class Arm64Target final : public Target {
 public:
  int RegisterSlots() const override { return kRegisterSlots; }
  Reg SlotRegister(int slot) const override { return static_cast<Reg>(8 + slot); }
  Reg DataRegister() const override { return kData.n; }

  // The frame holds the memory slots, then (for a program that calls) the
  // caller-saved slot registers and the data register.
  void Plan(int deepest, bool has_call, int registers_used) override {
    slot_registers_ = registers_used;
    save_at_ = 8 * std::max(0, deepest - kRegisterSlots);
    frame_ = save_at_ + (has_call ? 8 * (kRegisterSlots - kFirstCallerSaved + 1) : 0);
    frame_ = (frame_ + 15) / 16 * 16;
  }

  Label NewLabel() override { return a_.NewLabel(); }
  void Bind(Label label) override { a_.Bind(label); }
  void Jump(Label to) override { a_.B(to); }
  void SetFault(Label fault) override { fault_ = fault; }
  size_t Position() const override { return a_.Position(); }
  void Padding() override {
    for (int i = 0; i < 4; ++i) a_.Brk();
  }
  std::vector<uint8_t> Finish() override { return a_.Finish(); }

  void EnterSample() override {
    Prologue();
    a_.Mov(kCells, Xreg{0});
    a_.Ldr(kData, kCells, 8);
  }
  void LeaveSample(int answer) override {
    a_.Str(kData, kCells, 8);
    a_.MovW(Xreg{0}, static_cast<uint16_t>(answer));
    Epilogue();
  }

  void SetBlockForm(BlockForm form) override { form_ = form; }
  void EnterBlock(Label end) override {
    Prologue();
    a_.Mov(kCells, Xreg{0});
    if (Channels()) {
      a_.LdrX(kIn, Xreg{1}, 0);
      a_.LdrX(kInRight, Xreg{1}, 8);
      a_.LdrX(kOut, Xreg{2}, 0);
      a_.LdrX(kOutRight, Xreg{2}, 8);
    } else {
      a_.Mov(kIn, Xreg{1});
      a_.Mov(kOut, Xreg{2});
    }
    a_.Mov(kCount, Xreg{3});
    a_.Cbz(kCount, end);
  }
  void LoadInput(int channel) override {
    switch (form_) {
      case BlockForm::kInterleaved: a_.Ldr(kData, kIn, 8 * static_cast<uint32_t>(channel)); break;
      case BlockForm::kFloatChannels:
        a_.LdrSingle(D(0), InputOf(channel));
        a_.FcvtFromSingle(kData, D(0));
        break;
      case BlockForm::kDoubleChannels: a_.Ldr(kData, InputOf(channel), 0); break;
    }
  }
  void StoreOutput(int channel) override {
    switch (form_) {
      case BlockForm::kInterleaved: a_.Str(kData, kOut, 8 * static_cast<uint32_t>(channel)); break;
      case BlockForm::kFloatChannels:
        // The narrowed result where |y| <= the largest single (never for
        // NaN), else the input; writing a single clears the rest of its
        // register, so the selection can take the whole doubles.
        a_.Fabs(D(0), kData);
        a_.LdrConstant(D(1), 3.4028234663852886e38);
        a_.Fcmp(D(0), D(1));
        a_.FcvtToSingle(D(2), kData);
        a_.LdrSingle(D(3), InputOf(channel));
        a_.Fcsel(D(2), D(2), D(3), Cond::kLs);
        a_.StrSingle(D(2), OutputOf(channel));
        break;
      case BlockForm::kDoubleChannels: a_.Str(kData, OutputOf(channel), 0); break;
    }
  }
  void PassInput(int channel) override {
    switch (form_) {
      case BlockForm::kInterleaved:
        a_.Ldr(D(0), kIn, 8 * static_cast<uint32_t>(channel));
        a_.Str(D(0), kOut, 8 * static_cast<uint32_t>(channel));
        break;
      case BlockForm::kFloatChannels:
        a_.LdrSingle(D(0), InputOf(channel));
        a_.StrSingle(D(0), OutputOf(channel));
        break;
      case BlockForm::kDoubleChannels:
        a_.Ldr(D(0), InputOf(channel), 0);
        a_.Str(D(0), OutputOf(channel), 0);
        break;
    }
  }
  void NextFrame(Label loop) override {
    if (Channels()) {
      const uint32_t step = form_ == BlockForm::kFloatChannels ? 4 : 8;
      for (Xreg r : {kIn, kInRight, kOut, kOutRight}) a_.Add(r, r, step);
    } else {
      a_.Add(kIn, kIn, 16);
      a_.Add(kOut, kOut, 16);
    }
    a_.Subs(kCount, kCount, 1);
    a_.BCond(Cond::kNe, loop);
  }
  void LeaveBlock() override { Epilogue(); }

  void Move(Reg to, Reg from) override { a_.Fmov(D(to), D(from)); }
  void LoadConstant(Reg to, double value) override { a_.LdrConstant(D(to), value); }
  void ZeroRegister(Reg r) override { a_.FmovFromGeneral(D(r), kZero); }
  void LoadCell(Reg to, int64_t cell) override { LoadFromMemory(D(to), cell); }
  void StoreCell(int64_t cell, Reg from) override { StoreToMemory(D(from), cell); }
  void StoreConstant(int64_t cell, double value) override {
    a_.LdrConstant(D(0), value);
    StoreToMemory(D(0), cell);
  }
  void ZeroCells(size_t first, size_t end, std::span<const int64_t> in_memory) override {
    // Cells kept in registers are neither read nor written in memory until
    // the block ends.
    if (in_memory.empty()) return;
    if (end - first <= 16 && end <= 4096) {
      for (int64_t c : in_memory) a_.Str(kZero, kCells, 8 * static_cast<uint32_t>(c));
      return;
    }
    const Label loop = a_.NewLabel();
    a_.MovImmediate(kX9, first);
    a_.MovImmediate(kX10, end);
    a_.Bind(loop);
    a_.StrIndexed(kZero, kCells, kX9);
    a_.Add(kX9, kX9, 1);
    a_.Cmp(kX9, kX10);
    a_.BCond(Cond::kLo, loop);
  }

  void Materialise(const Operand& value) override {
    const Dreg r = Result(value.slot);
    switch (value.value.where) {
      case Place::kHome: return;
      case Place::kConstant: a_.LdrConstant(r, value.value.number); break;
      case Place::kCell: LoadFromMemory(r, value.value.cell); break;
      case Place::kRegister: a_.Fmov(r, D(value.value.reg)); break;
    }
    Set(value.slot, r);
  }

  void Unary(Operation op, const Operand& operand) override {
    const Dreg x = Get(operand, D(1));
    const Dreg r = Result(operand.slot);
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
    Set(operand.slot, r);
  }

  void Binary(Operation op, const Operand& left, const Operand& right) override {
    const Dreg x = Get(left, D(1));
    const Dreg y = Get(right, D(2));
    const Dreg r = Result(left.slot);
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
    Set(left.slot, r);
  }

  // r = x < lo ? lo : x; then r > hi ? hi : r.
  void EnsureRange(const Operand& operand, const Operand& low, const Operand& high) override {
    const Dreg x = Get(operand, D(1));
    const Dreg lo = Get(low, D(2));
    const Dreg hi = Get(high, D(3));
    a_.Fcmp(x, lo);
    a_.Fcsel(D(4), lo, x, Cond::kMi);
    a_.Fcmp(D(4), hi);
    const Dreg r = Result(operand.slot);
    a_.Fcsel(r, hi, D(4), Cond::kGt);
    Set(operand.slot, r);
  }

  // The function is called per the AAPCS64 with the arguments in d0..d2.
  // d8..d15 keep their low halves; the slots below the arguments in
  // d16..d30, the resident cells there and the data register are saved and
  // restored.
  void Call(Operation op, std::span<const Operand> arguments, std::span<const Reg> kept) override {
    const int result = arguments[0].slot;
    for (size_t k = 0; k < arguments.size(); ++k) {
      const Operand& a = arguments[k];
      const Dreg to = D(static_cast<int>(k));
      switch (a.value.where) {
        case Place::kConstant: a_.LdrConstant(to, a.value.number); break;
        case Place::kCell: LoadFromMemory(to, a.value.cell); break;
        case Place::kRegister: a_.Fmov(to, D(a.value.reg)); break;
        case Place::kHome:
          if (InRegister(a.slot)) {
            a_.Fmov(to, D(SlotRegister(a.slot)));
          } else {
            a_.Ldr(to, kSp, SlotOffset(a.slot));
          }
          break;
      }
    }
    const int live = std::min(result, kRegisterSlots);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.Str(D(SlotRegister(s)), kSp, SavedOffset(s));
    for (Reg r : kept) {
      if (r >= 16) a_.Str(D(r), kSp, SavedOffset(r - 8));
    }
    a_.Str(kData, kSp, SavedOffset(kRegisterSlots));
    a_.MovImmediate(kX16, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.Blr(kX16);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.Ldr(D(SlotRegister(s)), kSp, SavedOffset(s));
    for (Reg r : kept) {
      if (r >= 16) a_.Ldr(D(r), kSp, SavedOffset(r - 8));
    }
    a_.Ldr(kData, kSp, SavedOffset(kRegisterSlots));
    if (InRegister(result)) {
      a_.Fmov(D(SlotRegister(result)), D(0));
    } else {
      a_.Str(D(0), kSp, SlotOffset(result));
    }
  }

  // After fcmp, unordered sets C and V: every branch below is taken for NaN
  // except that of "<>", which is true then.
  void CompareAndBranch(Operation op, const Operand& left, const Operand& right, Label to) override {
    const Dreg x = Get(left, D(1));
    const Dreg y = Get(right, D(2));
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

  void BranchIfZero(const Operand& value, Label to) override {
    a_.FcmpZero(Get(value, D(1)));
    a_.BCond(Cond::kEq, to);
  }

  Reg Converted(Scalar kind, const Operand& value) override {
    const Dreg r = Get(value, D(1));
    switch (kind) {
      case kScalarDouble:
        // x - x is zero for every finite x and NaN for infinities and NaN.
        a_.Fsub(D(4), r, r);
        a_.Fcmp(D(4), D(4));
        a_.BCond(Cond::kVs, fault_);
        return r.n;
      case kScalarSingle:
        // From FLT_MAX plus half an ulp upward the value rounds to infinity;
        // "pl" is taken for greater, equal and unordered.
        a_.Fabs(D(4), r);
        a_.LdrConstant(D(5), 3.4028235677973366e38);
        a_.Fcmp(D(4), D(5));
        a_.BCond(Cond::kPl, fault_);
        a_.FcvtToSingle(D(4), r);
        a_.FcvtFromSingle(D(4), D(4));
        return 4;
      case kScalarInteger:
        // "lt" is also taken when unordered, so NaN faults.
        a_.LdrConstant(D(5), -2147483648.0);
        a_.Fcmp(r, D(5));
        a_.BCond(Cond::kLt, fault_);
        a_.LdrConstant(D(5), 2147483647.0);
        a_.Fcmp(r, D(5));
        a_.BCond(Cond::kGt, fault_);
        a_.Frintz(D(4), r);
        return 4;
    }
    throw std::logic_error("arm64: a store of no kind");
  }

  void LoadElement(const Variable& array, const Operand& index) override {
    Element(array, Get(index, D(1)));
    const Dreg r = Result(index.slot);
    a_.LdrIndexed(r, kX10, kX9);
    Set(index.slot, r);
  }
  void StoreElement(const Variable& array, const Operand& index, Reg value) override {
    Element(array, Get(index, D(2)));
    a_.StrIndexed(D(value), kX10, kX9);
  }

 private:
  // The callee-saved registers the code uses, then the frame.
  void Prologue() {
    a_.StpPush(kFp, kLr);
    a_.MovFromSp(kFp);
    a_.StpPush(kCells, kIn);
    a_.StpPush(kOut, kCount);
    if (Channels()) a_.StpPush(kInRight, kOutRight);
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
    if (Channels()) a_.LdpPop(kInRight, kOutRight);
    a_.LdpPop(kOut, kCount);
    a_.LdpPop(kCells, kIn);
    a_.LdpPop(kFp, kLr);
    a_.Ret();
  }

  bool Channels() const { return form_ != BlockForm::kInterleaved; }
  Xreg InputOf(int channel) const { return channel == 0 ? kIn : kInRight; }
  Xreg OutputOf(int channel) const { return channel == 0 ? kOut : kOutRight; }

  // d8..d15 in pairs, as far as slots and resident cells use them.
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

  static bool InRegister(int s) { return s < kRegisterSlots; }
  static uint32_t SlotOffset(int s) { return 8 * static_cast<uint32_t>(s - kRegisterSlots); }
  uint32_t SavedOffset(int s) const { return static_cast<uint32_t>(save_at_ + 8 * (s - kFirstCallerSaved)); }

  // The register a result for slot `s` is computed in; Set() puts it in
  // the slot's home.
  Dreg Result(int s) const { return InRegister(s) ? D(SlotRegister(s)) : D(0); }
  void Set(int s, Dreg r) {
    if (!InRegister(s)) a_.Str(r, kSp, SlotOffset(s));
  }

  // A register holding the operand's value: the one it waits on, its home,
  // or (for a constant, a cell or a slot in the frame) the home register or
  // `scratch` loaded.
  Dreg Get(const Operand& o, Dreg scratch) {
    const Dreg home = InRegister(o.slot) ? D(SlotRegister(o.slot)) : scratch;
    switch (o.value.where) {
      case Place::kRegister: return D(o.value.reg);
      case Place::kConstant: a_.LdrConstant(home, o.value.number); return home;
      case Place::kCell: LoadFromMemory(home, o.value.cell); return home;
      case Place::kHome:
        if (!InRegister(o.slot)) a_.Ldr(scratch, kSp, SlotOffset(o.slot));
        return home;
    }
    throw std::logic_error("arm64: a slot in no place");
  }

  // Cell `c` in memory: an unsigned offset reaches the first 4096 cells,
  // the others are indexed.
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

  // A truth value from the flags: 1.0 where `c` holds, else 0.0.
  void TruthOf(Dreg r, Cond c) {
    a_.Cset(kX9, c);
    a_.ScvtfW(r, kX9);
  }

  void Compare(Dreg x, Dreg y, Dreg r, Cond c) {
    a_.Fcmp(x, y);
    TruthOf(r, c);
  }

  // Leaves in x10 the address of the array's first element and in x9 the
  // element's number, with a branch to the fault unless the index less the
  // lowest bound is a whole number from 0 to the length less one.
  void Element(const Variable& v, Dreg index) {
    if (v.first != 0) {
      a_.LdrConstant(D(5), static_cast<double>(v.first));
      a_.Fsub(D(6), index, D(5));
      index = D(6);
    }
    element_index_[fault_] = index;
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

  // An index check's site finds the index less the lowest bound where
  // Element left it (d6, or the index's own register for a lowest bound of
  // 0); only d5 and d7 change before it is stored.
  void RecordFault(int64_t record, int64_t site, Label at, std::optional<double> known) override {
    LoadFromMemory(D(5), record);
    a_.LdrConstant(D(7), 1.0);
    a_.Fadd(D(5), D(5), D(7));
    StoreToMemory(D(5), record);
    const Label kept = a_.NewLabel();
    LoadFromMemory(D(5), record + 1);
    a_.FcmpZero(D(5));
    a_.BCond(Cond::kNe, kept);
    a_.LdrConstant(D(5), static_cast<double>(site + 1));
    StoreToMemory(D(5), record + 1);
    if (site % 2 == static_cast<int64_t>(FaultCheck::kIndex)) {
      Dreg index = D(7);
      if (known) {
        a_.LdrConstant(D(7), *known);
      } else if (const auto element = element_index_.find(at); element != element_index_.end()) {
        index = element->second;
      }
      StoreToMemory(index, record + 2);
    }
    a_.Bind(kept);
  }

  Assembler a_;
  Label fault_ = 0;
  // The register each element check's fault label finds its index in.
  std::unordered_map<Label, Dreg> element_index_;
  int slot_registers_ = 0;
  int save_at_ = 0;
  int frame_ = 0;
  BlockForm form_ = BlockForm::kInterleaved;
};

}  // namespace

std::unique_ptr<Target> MakeArm64Target() { return std::make_unique<Arm64Target>(); }

}  // namespace quirnel::codegen
