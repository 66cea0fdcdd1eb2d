// The x86-64 target of the code generator: SSE4.1 scalar doubles, the
// System V convention on every system (the entry points and the called
// operations say so), constants and cells as memory operands.
#include <bit>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/code_generator.h"
#include "engine/x86_64_assembler.h"
#include "platform/calling_convention.h"

namespace quirnel::codegen {
namespace {

using namespace x86_64;
using Place = Pending::Place;

// Stack slots 0..11 live in xmm0..xmm11, deeper ones in the frame; the data
// cell lives in xmm12; xmm13 to xmm15 are scratch. In the block entry the
// registers above the deepest slot hold cells.
constexpr int kRegisterSlots = 12;
constexpr Xmm kData{12};
constexpr Xmm kScratch0{13};
constexpr Xmm kScratch1{14};
constexpr Xmm kScratch2{15};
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

constexpr Xmm X(Reg r) { return Xmm{r}; }

// An operand of an SSE instruction: a register or memory.
struct Source {
  bool is_register;
  Xmm r;
  Memory m;
};

class X8664Target final : public Target {
 public:
  int RegisterSlots() const override { return kRegisterSlots; }
  Reg SlotRegister(int slot) const override { return static_cast<Reg>(slot); }
  Reg DataRegister() const override { return kData.n; }

  // Memory slots, then the registers saved around a call, three call
  // arguments and the cells pointer. Both entries arrive with rsp 8 past a
  // 16-byte boundary (the block entry after pushing three registers and a
  // frame 8 larger); a frame of 8 modulo 16 bytes aligns it for calls.
  void Plan(int deepest, bool has_call, int /*registers_used*/) override {
    has_call_ = has_call;
    const int memory_slots = std::max(0, deepest - kRegisterSlots);
    spill_at_ = 8 * memory_slots;
    arguments_at_ = spill_at_ + 8 * (kRegisterSlots + 1);
    cells_at_ = arguments_at_ + 8 * kMaxArguments;
    if (memory_slots > 0 || has_call) {
      frame_ = cells_at_ + 8;
      if (frame_ % 16 == 0) frame_ += 8;
    }
  }

  Label NewLabel() override { return a_.NewLabel(); }
  void Bind(Label label) override { a_.Bind(label); }
  void Jump(Label to) override { a_.Jump(to); }
  void SetFault(Label fault) override { fault_ = fault; }
  size_t Position() const override { return a_.Position(); }
  void Padding() override {
    for (int i = 0; i < 16; ++i) a_.Trap();
  }
  std::vector<uint8_t> Finish() override { return a_.Finish(); }

  void EnterSample() override {
    Enter(frame_);
    a_.Movsd(kData, Cell(1));
  }
  void LeaveSample(int answer) override {
    a_.Movsd(Cell(1), kData);
    if (answer == 0) {
      a_.XorEaxEax();
    } else {
      a_.MovEax(static_cast<uint32_t>(answer));
    }
    if (frame_ > 0) a_.AddRsp(frame_);
    a_.Ret();
  }

  // rbx, rbp and r15 keep the input, the output and the frames left. In a
  // channel form rbx and r12 point past the end of the left and right
  // input, rbp and r13 past the outputs, and r15 counts up from minus the
  // frames to zero, the one index into all four.
  void SetBlockForm(BlockForm form) override { form_ = form; }
  void EnterBlock(Label end) override {
    a_.Push(Gpr::kRbx);
    a_.Push(Gpr::kRbp);
    if (Channels()) {
      a_.Push(Gpr::kR12);
      a_.Push(Gpr::kR13);
    }
    a_.Push(Gpr::kR15);
    // Three or five pushes leave rsp on a 16-byte boundary: the frame grows
    // by 8 to keep the alignment the per-sample entry has.
    Enter(frame_ > 0 ? frame_ + 8 : 0);
    a_.Mov(Gpr::kR15, Gpr::kRcx);
    a_.Test(Gpr::kR15);
    a_.JumpIf(Condition::kEqual, end);
    if (Channels()) {
      const int scale = form_ == BlockForm::kFloatChannels ? 4 : 8;
      a_.Mov(Gpr::kRbx, Memory::At(Gpr::kRsi, 0));
      a_.Mov(Gpr::kR12, Memory::At(Gpr::kRsi, 8));
      a_.Mov(Gpr::kRbp, Memory::At(Gpr::kRdx, 0));
      a_.Mov(Gpr::kR13, Memory::At(Gpr::kRdx, 8));
      for (Gpr r : {Gpr::kRbx, Gpr::kR12, Gpr::kRbp, Gpr::kR13})
        a_.Lea(r, Memory::Scaled(r, Gpr::kR15, scale));
      a_.Neg(Gpr::kR15);
    } else {
      a_.Mov(Gpr::kRbx, Gpr::kRsi);
      a_.Mov(Gpr::kRbp, Gpr::kRdx);
    }
  }
  void LoadInput(int channel) override {
    if (form_ == BlockForm::kFloatChannels) {
      // The packed widening writes the whole register, so the sample does
      // not wait for the one before as a scalar conversion would.
      a_.Movss(kScratch0, Input(channel));
      a_.Cvtps2pd(kData, kScratch0);
    } else {
      a_.Movsd(kData, Input(channel));
    }
  }
  void StoreOutput(int channel) override {
    if (form_ != BlockForm::kFloatChannels) {
      a_.Movsd(Output(channel), kData);
      return;
    }
    // The narrowed result below the largest single in magnitude (compared
    // as integers, the sign shifted out) fits for certain; at or beyond it,
    // or not a number, the double decides, off the straight path.
    const Label exact = a_.NewLabel();
    const Label back = a_.NewLabel();
    a_.Cvtsd2ss(kScratch1, kData);
    a_.Movd(Gpr::kRax, kScratch1);
    a_.Add32(Gpr::kRax, Gpr::kRax);
    a_.Cmp32(Gpr::kRax, 0xFEFFFFFEu);
    a_.JumpIf(Condition::kAboveEqual, exact);
    a_.Movss(Output(channel), kScratch1);
    a_.Bind(back);
    exact_stores_.push_back({exact, back, channel});
  }
  void PassInput(int channel) override {
    if (form_ == BlockForm::kFloatChannels) {
      a_.Movss(kScratch0, Input(channel));
      a_.Movss(Output(channel), kScratch0);
    } else {
      a_.Movsd(kScratch0, Input(channel));
      a_.Movsd(Output(channel), kScratch0);
    }
  }
  void NextFrame(Label loop) override {
    if (Channels()) {
      a_.Add(Gpr::kR15, 1);
    } else {
      a_.Add(Gpr::kRbx, 16);
      a_.Add(Gpr::kRbp, 16);
      a_.Dec(Gpr::kR15);
    }
    a_.JumpIf(Condition::kNotEqual, loop);
  }
  void LeaveBlock() override {
    if (frame_ > 0) a_.AddRsp(frame_ + 8);
    a_.Pop(Gpr::kR15);
    if (Channels()) {
      a_.Pop(Gpr::kR13);
      a_.Pop(Gpr::kR12);
    }
    a_.Pop(Gpr::kRbp);
    a_.Pop(Gpr::kRbx);
    a_.Ret();
    // A result at or beyond the largest single: narrowed where its magnitude
    // is at most that (never for NaN), else the input.
    for (const ExactStore& e : exact_stores_) {
      const Label pass = a_.NewLabel();
      a_.Bind(e.exact);
      a_.Movapd(kScratch0, kData);
      a_.Andpd(kScratch0, Memory::Pool(a_.Mask(~kSignBit)));
      a_.Ucomisd(kScratch0, Memory::Pool(a_.Constant(3.4028234663852886e38)));
      a_.JumpIf(Condition::kAbove, pass);
      a_.JumpIf(Condition::kParity, pass);
      a_.Movss(Output(e.channel), kScratch1);
      a_.Jump(e.back);
      a_.Bind(pass);
      a_.Movss(kScratch0, Input(e.channel));
      a_.Movss(Output(e.channel), kScratch0);
      a_.Jump(e.back);
    }
    exact_stores_.clear();
  }

  void Move(Reg to, Reg from) override { a_.Movapd(X(to), X(from)); }
  void LoadConstant(Reg to, double value) override { a_.Movsd(X(to), Memory::Pool(a_.Constant(value))); }
  void ZeroRegister(Reg r) override { a_.Xorpd(X(r), X(r)); }
  void LoadCell(Reg to, int64_t cell) override { a_.Movsd(X(to), Cell(cell)); }
  void StoreCell(int64_t cell, Reg from) override { a_.Movsd(Cell(cell), X(from)); }
  void StoreConstant(int64_t cell, double value) override {
    a_.Movsd(kScratch0, Memory::Pool(a_.Constant(value)));
    a_.Movsd(Cell(cell), kScratch0);
  }
  void ZeroCells(size_t first, size_t end, std::span<const int64_t> in_memory) override {
    // Cells kept in registers are neither read nor written in memory until
    // the block ends.
    if (in_memory.empty()) return;
    a_.Xorpd(kScratch0, kScratch0);
    if (end - first <= 8) {
      for (int64_t c : in_memory) a_.Movsd(Cell(c), kScratch0);
      return;
    }
    const Label loop = a_.NewLabel();
    a_.Mov(Gpr::kRax, static_cast<uint64_t>(first));
    a_.Bind(loop);
    a_.Movsd(Memory::Element(Gpr::kRdi, Gpr::kRax, 0), kScratch0);
    a_.Add(Gpr::kRax, 1);
    a_.Cmp(Gpr::kRax, static_cast<int32_t>(end));
    a_.JumpIf(Condition::kBelow, loop);
  }

  void Materialise(const Operand& value) override {
    const Source from = SourceOf(value);
    const int s = value.slot;
    if (InRegister(s)) {
      LoadInto(X(SlotRegister(s)), from);
    } else if (from.is_register) {
      a_.Movsd(SlotMemory(s), from.r);
    } else {
      a_.Movsd(kScratch0, from.m);
      a_.Movsd(SlotMemory(s), kScratch0);
    }
  }

  void Unary(Operation op, const Operand& x) override {
    const Xmm r = Result(x.slot);
    LoadInto(r, SourceOf(x));
    switch (op) {
      case kOpNegate: a_.Xorpd(r, Memory::Pool(a_.Mask(kSignBit))); break;
      case kOpNot:
        a_.Xorpd(kScratch1, kScratch1);
        a_.Cmpsd(r, kScratch1, Compare::kEqual);
        TruthOf(r);
        break;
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
    Release(x.slot, r);
  }

  void Binary(Operation op, const Operand& x, const Operand& y) override {
    const Xmm a = Result(x.slot);
    LoadInto(a, SourceOf(x));
    const Source b = SourceOf(y);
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
    Release(x.slot, a);
  }

  // x < lo ? lo : x is maxsd(lo, x); r > hi ? hi : r is minsd(hi, r): both
  // take their second operand when unordered or equal, as the comparisons do.
  void EnsureRange(const Operand& x, const Operand& low, const Operand& high) override {
    const Xmm r = Result(x.slot);
    LoadInto(r, SourceOf(x));
    LoadInto(kScratch2, SourceOf(low));
    a_.Maxsd(kScratch2, r);
    LoadInto(r, SourceOf(high));
    a_.Minsd(r, kScratch2);
    Release(x.slot, r);
  }

  // The live registers (the slots below the arguments, the resident cells
  // and the data cell) are saved, the function called with the System V
  // convention, which keeps no xmm register, and everything restored.
  void Call(Operation op, std::span<const Operand> arguments, std::span<const Reg> kept) override {
    const int result = arguments[0].slot;
    const auto arity = static_cast<int>(arguments.size());
    // Through memory: a slot's register may be another argument's register.
    auto argument_at = [this](int k) { return Memory::At(Gpr::kRsp, arguments_at_ + 8 * k); };
    for (int k = 0; k < arity; ++k) {
      a_.Movsd(argument_at(k), ValueRegister(arguments[static_cast<size_t>(k)], kScratch0, false));
    }
    const int saved = std::min(result, kRegisterSlots);
    auto saved_at = [this](int k) { return Memory::At(Gpr::kRsp, spill_at_ + 8 * k); };
    for (int k = 0; k < saved; ++k) a_.Movsd(saved_at(k), X(SlotRegister(k)));
    for (Reg r : kept) a_.Movsd(saved_at(r), X(r));
    a_.Movsd(saved_at(kRegisterSlots), kData);
    for (int k = 0; k < arity; ++k) a_.Movsd(Xmm{static_cast<uint8_t>(k)}, argument_at(k));
    a_.Mov(Gpr::kRax, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.Call(Gpr::kRax);
    a_.Mov(Gpr::kRdi, Memory::At(Gpr::kRsp, cells_at_));
    if (InRegister(result)) {
      if (result != 0) a_.Movapd(X(SlotRegister(result)), Xmm{0});
    } else {
      a_.Movsd(SlotMemory(result), Xmm{0});
    }
    for (int k = 0; k < saved; ++k) a_.Movsd(X(SlotRegister(k)), saved_at(k));
    for (Reg r : kept) a_.Movsd(X(r), saved_at(r));
    a_.Movsd(kData, saved_at(kRegisterSlots));
  }

  void CompareAndBranch(Operation op, const Operand& x, const Operand& y, Label to) override {
    // a > b and a >= b compare a with b; a < b and a <= b compare b with a.
    const bool swapped = op == kOpLess || op == kOpLessEqual;
    const Operand& first = swapped ? y : x;
    const Operand& second = swapped ? x : y;
    const Xmm r = ValueRegister(first, kScratch0, false);
    WithSource(SourceOf(second), [&](const auto& m) { a_.Ucomisd(r, m); });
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
  }

  void BranchIfZero(const Operand& value, Label to) override {
    const Xmm r = ValueRegister(value, kScratch0, false);
    const Label skip = a_.NewLabel();
    a_.Ucomisd(r, Memory::Pool(a_.Constant(0.0)));
    a_.JumpIf(Condition::kParity, skip);
    a_.JumpIf(Condition::kEqual, to);
    a_.Bind(skip);
  }

  Reg Converted(Scalar kind, const Operand& value) override {
    const Xmm r = ValueRegister(value, kScratch0, kind != kScalarDouble);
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
    return r.n;
  }

  void LoadElement(const Variable& array, const Operand& index) override {
    const Memory element = ComputedElement(array, index);
    const Xmm r = Result(index.slot);
    a_.Movsd(r, element);
    Release(index.slot, r);
  }
  void StoreElement(const Variable& array, const Operand& index, Reg value) override {
    a_.Movsd(ComputedElement(array, index), X(value));
  }

 private:
  bool Channels() const { return form_ != BlockForm::kInterleaved; }
  int SampleBytes() const { return form_ == BlockForm::kFloatChannels ? 4 : 8; }
  Memory Input(int channel) const {
    if (Channels()) return Memory::Scaled(channel == 0 ? Gpr::kRbx : Gpr::kR12, Gpr::kR15, SampleBytes());
    return Memory::At(Gpr::kRbx, 8 * channel);
  }
  Memory Output(int channel) const {
    if (Channels()) return Memory::Scaled(channel == 0 ? Gpr::kRbp : Gpr::kR13, Gpr::kR15, SampleBytes());
    return Memory::At(Gpr::kRbp, 8 * channel);
  }
  static Memory Cell(int64_t index) { return Memory::At(Gpr::kRdi, static_cast<int32_t>(8 * index)); }
  static bool InRegister(int slot) { return slot < kRegisterSlots; }
  static Memory SlotMemory(int slot) { return Memory::At(Gpr::kRsp, 8 * (slot - kRegisterSlots)); }
  // The register a result for slot `s` is computed in: its own, or
  // kScratch0 for a slot kept in the frame.
  Xmm Result(int s) const { return InRegister(s) ? X(SlotRegister(s)) : kScratch0; }
  // The result computed in `r` becomes slot `s`'s value, in its place.
  void Release(int s, Xmm r) {
    if (!InRegister(s)) a_.Movsd(SlotMemory(s), r);
  }

  void Enter(int frame) {
    if (frame > 0) a_.SubRsp(frame);
    if (has_call_) a_.Mov(Memory::At(Gpr::kRsp, cells_at_), Gpr::kRdi);
  }

  Source SourceOf(const Operand& o) {
    const Pending& v = o.value;
    switch (v.where) {
      case Place::kHome:
        if (InRegister(o.slot)) return {true, X(SlotRegister(o.slot)), {}};
        return {false, {}, SlotMemory(o.slot)};
      case Place::kConstant: return {false, {}, Memory::Pool(a_.Constant(v.number))};
      case Place::kCell: return {false, {}, Cell(v.cell)};
      case Place::kRegister: return {true, X(v.reg), {}};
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

  template <class F>
  static void WithSource(const Source& s, F f) {
    if (s.is_register) {
      f(s.r);
    } else {
      f(s.m);
    }
  }

  // A register holding the operand's value; `scratch` when it had to be
  // loaded or, with `modifiable`, copied from a register that keeps a cell.
  Xmm ValueRegister(const Operand& o, Xmm scratch, bool modifiable) {
    if (o.value.where == Place::kHome && InRegister(o.slot)) return X(SlotRegister(o.slot));
    if (o.value.where == Place::kRegister && !modifiable) return X(o.value.reg);
    LoadInto(scratch, SourceOf(o));
    return scratch;
  }

  void CompareInto(Xmm a, const Source& b, Compare predicate) {
    WithSource(b, [&](const auto& m) { a_.Cmpsd(a, m, predicate); });
    TruthOf(a);
  }

  void TruthOf(Xmm r) { a_.Andpd(r, Memory::Pool(a_.Mask(std::bit_cast<uint64_t>(1.0)))); }

  // Jumps to the fault when |r| compared with `limit` meets `too_large`, or
  // when r is NaN.
  void FaultOnMagnitude(Xmm r, double limit, Condition too_large) {
    a_.Movapd(kScratch1, r);
    a_.Andpd(kScratch1, Memory::Pool(a_.Mask(~kSignBit)));
    a_.Ucomisd(kScratch1, Memory::Pool(a_.Constant(limit)));
    a_.JumpIf(too_large, fault_);
    a_.JumpIf(Condition::kParity, fault_);
  }

  // The address of an array element indexed by `index`, in rax, with a
  // jump to the fault unless the index less the lowest bound is a whole
  // number from 0 to the length less one.
  Memory ComputedElement(const Variable& v, const Operand& index) {
    LoadInto(kScratch1, SourceOf(index));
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

  // An index check's site finds the index less the lowest bound in
  // kScratch1, where ComputedElement left it; only kScratch0 changes before
  // it is stored.
  void RecordFault(int64_t record, int64_t site, Label, std::optional<double> known) override {
    a_.Movsd(kScratch0, Cell(record));
    a_.Addsd(kScratch0, Memory::Pool(a_.Constant(1.0)));
    a_.Movsd(Cell(record), kScratch0);
    const Label kept = a_.NewLabel();
    a_.Xorpd(kScratch0, kScratch0);
    a_.Ucomisd(kScratch0, Cell(record + 1));
    a_.JumpIf(Condition::kNotEqual, kept);
    a_.Movsd(kScratch0, Memory::Pool(a_.Constant(static_cast<double>(site + 1))));
    a_.Movsd(Cell(record + 1), kScratch0);
    if (site % 2 == static_cast<int64_t>(FaultCheck::kIndex)) {
      if (known) a_.Movsd(kScratch1, Memory::Pool(a_.Constant(*known)));
      a_.Movsd(Cell(record + 2), kScratch1);
    }
    a_.Bind(kept);
  }

  // A narrowed result that the quick test could not pass: where to decide
  // it and where to continue.
  struct ExactStore {
    Label exact;
    Label back;
    int channel;
  };

  Assembler a_;
  BlockForm form_ = BlockForm::kInterleaved;
  std::vector<ExactStore> exact_stores_;
  Label fault_ = 0;
  bool has_call_ = false;
  int spill_at_ = 0;
  int arguments_at_ = 0;
  int cells_at_ = 0;
  int frame_ = 0;
};

}  // namespace

std::unique_ptr<Target> MakeX8664Target() { return std::make_unique<X8664Target>(); }

}  // namespace quirnel::codegen
