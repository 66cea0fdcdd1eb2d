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
constexpr xmm kData{12};
constexpr xmm kScratch0{13};
constexpr xmm kScratch1{14};
constexpr xmm kScratch2{15};
constexpr int kMaxStackDepth = 4096;
constexpr int kMaxArguments = 3;

constexpr uint64_t kSignBit = uint64_t{1} << 63;

// The pure operations that have no inline code are called: the same
// functions the interpreter inlines, behind the System V convention that
// generated code uses on every system.
using pureFunction = double(QUIRNEL_SYSV_ABI*)(double, double, double);
#define QUIRNEL_CALLED(name, ...) \
  QUIRNEL_SYSV_ABI double called##name(double a, double b, double c) { return compute##name(a, b, c); }
QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
constexpr pureFunction kCalled[] = {
#define QUIRNEL_CALLED(name, ...) &called##name,
    QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
};

bool isCalled(operation op) {
  return kOperations[op].shape != operationShape::special &&
         kOperations[op].machine == operationMachine::called;
}

// The stack depth before each instruction (and at the end), or -1 where no
// path reaches; nullopt when a depth would be negative, too deep, or differ
// between the paths that meet at an instruction, or a jump is not forward.
std::optional<std::vector<int>> stackDepths(std::span<const instruction> code) {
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
    const instruction& ins = code[pc];
    const int pops = kOperations[ins.op].pops;
    const int pushes = kOperations[ins.op].pushes;
    if (d < pops || d - pops + pushes > kMaxStackDepth) return std::nullopt;
    const int after = d - pops + pushes;
    if (ins.op == opJump || ins.op == opJumpIfFalse) {
      if (ins.target <= static_cast<int64_t>(pc) || ins.target > static_cast<int64_t>(n)) return std::nullopt;
      if (!reach(static_cast<size_t>(ins.target), after)) return std::nullopt;
      if (ins.op == opJump) continue;
    }
    if (!reach(pc + 1, after)) return std::nullopt;
  }
  return depth;
}

// True when every operation is known and every cell the program names lies
// inside the cells.
bool wellFormed(std::span<const instruction> code, size_t cellCount) {
  const auto cells = static_cast<int64_t>(cellCount);
  for (const instruction& ins : code) {
    const variable& v = ins.variable;
    switch (ins.op) {
      case opLoad:
      case opStore:
        if (v.base < 0 || v.base >= cells) return false;
        break;
      case opLoadIndexed:
      case opStoreIndexed:
        // Arrays never reach the channel and data cells, which the
        // generated code keeps apart.
        if (v.base < 2 || v.count <= 0 || v.count > cells - v.base) return false;
        break;
      default:
        if (operationOf(ins.op) == nullptr) return false;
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
struct slotValue {
  enum class place : uint8_t { home, constant, cell, reg };
  place where = place::home;
  double number = 0.0;  // constant
  int64_t cell = 0;     // cell
  xmm r{0};             // reg: kData or a register-resident cell
};

// An operand of an SSE instruction: a register or memory.
struct source {
  bool isRegister;
  xmm r;
  memory m;
};

// Kinds whose store leaves a register's value unchanged and cannot fault,
// one bit per scalar kind.
using storable = uint8_t;
constexpr storable bitOf(scalar kind) { return static_cast<storable>(1u << kind); }
constexpr storable kAnyKind = bitOf(scalarDouble) | bitOf(scalarSingle) | bitOf(scalarInteger);
// What a value converted for a store of `kind` can be stored as again.
constexpr storable afterStore(scalar kind) {
  return kind == scalarDouble   ? bitOf(scalarDouble)
         : kind == scalarSingle ? bitOf(scalarDouble) | bitOf(scalarSingle)
                                : bitOf(scalarDouble) | bitOf(scalarInteger);
}

using folding::folded;
using folding::subnormal;
using folding::wholeWithin;

// What storing the constant `v` into a variable of `kind` does, where that
// does not depend on the floating-point environment.
struct constantStore {
  enum class outcome : uint8_t { faults, stores, atRunTime };
  outcome result;
  double value;
  storable again;  // kinds the stored value can be stored as unchanged
};

storable constantKinds(double v);

constantStore storeOfConstant(scalar kind, double v) {
  using outcome = constantStore::outcome;
  if (subnormal(v)) return {outcome::atRunTime, 0.0, 0};
  switch (kind) {
    case scalarDouble:
      if (!std::isfinite(v)) return {outcome::faults, 0.0, 0};
      return {outcome::stores, v, constantKinds(v)};
    case scalarSingle: {
      if (!(std::fabs(v) < 3.4028235677973366e38)) return {outcome::faults, 0.0, 0};
      const auto f = static_cast<float>(v);
      if (static_cast<double>(f) != v || (v != 0.0 && std::fabs(v) < 0x1p-126)) {
        return {outcome::atRunTime, 0.0, 0};
      }
      return {outcome::stores, v, constantKinds(v)};
    }
    case scalarInteger:
      if (!(v >= -2147483648.0 && v <= 2147483647.0)) return {outcome::faults, 0.0, 0};
      return {outcome::stores, std::trunc(v), constantKinds(std::trunc(v))};
  }
  return {outcome::atRunTime, 0.0, 0};
}

storable constantKinds(double v) {
  storable kinds = 0;
  if (subnormal(v)) return kinds;
  if (std::isfinite(v)) kinds |= bitOf(scalarDouble);
  if (std::fabs(v) < 3.4028235677973366e38 && static_cast<double>(static_cast<float>(v)) == v &&
      (v == 0.0 || std::fabs(v) >= 0x1p-126)) {
    kinds |= bitOf(scalarSingle);
  }
  if (v >= -2147483648.0 && v <= 2147483647.0 && std::trunc(v) == v) kinds |= bitOf(scalarInteger);
  return kinds;
}

class generator {
 public:
  generator(std::span<const instruction> code, std::vector<int> depths, size_t cellCount, size_t firstLocal,
            size_t localEnd)
      : code_(code),
        depths_(std::move(depths)),
        cellCount_(cellCount),
        firstLocal_(firstLocal),
        localEnd_(localEnd) {
    for (int d : depths_) deepest_ = std::max(deepest_, d);
    slots_.resize(static_cast<size_t>(deepest_) + 1);
    isTarget_.assign(code_.size() + 1, false);
    for (const instruction& ins : code_) {
      hasCall_ = hasCall_ || isCalled(ins.op);
      channelWritten_ = channelWritten_ || (ins.op == opStore && ins.variable.base == 0);
      if (ins.op == opJump || ins.op == opJumpIfFalse) isTarget_[static_cast<size_t>(ins.target)] = true;
    }
    memorySlots_ = std::max(0, deepest_ - kRegisterSlots);
    // Memory slots, then the registers saved around a call, three call
    // arguments and the cells pointer. Both entries arrive with rsp 8 past a
    // 16-byte boundary (the block entry after pushing two registers); a
    // frame of 8 modulo 16 bytes aligns it for calls.
    spillAt_ = 8 * memorySlots_;
    argumentsAt_ = spillAt_ + 8 * (kRegisterSlots + 1);
    cellsAt_ = argumentsAt_ + 8 * kMaxArguments;
    if (memorySlots_ > 0 || hasCall_) {
      frame_ = cellsAt_ + 8;
      if (frame_ % 16 == 0) frame_ += 8;
    }
    residentRegister_.assign(cellCount_, -1);
  }

  // The per-sample entry, then the block entry.
  std::vector<uint8_t> run(size_t& sampleEntryAt, size_t& blockEntry, size_t& codeEnd) {
    chooseResidentCells();
    // Padding first: instrumented callers may read the bytes just before
    // an entry point, looking for a type signature.
    for (int i = 0; i < 16; ++i) a_.trap();
    sampleEntryAt = a_.position();
    sampleEntry();
    blockEntry = a_.position();
    residentsActive_ = true;
    framesEntry();
    codeEnd = a_.position();
    return a_.finish();
  }

 private:
  // The block entry keeps cells in the registers no stack slot uses, for
  // the whole block: those it reaches only by name or by an index known
  // here, never through an index computed at run time, the most used
  // first. A first pass over the block entry counts the uses.
  void chooseResidentCells() {
    uses_.assign(cellCount_, 0);
    aliased_.assign(cellCount_, false);
    analysing_ = true;
    framesEntry();
    analysing_ = false;
    a_ = assembler{};
    std::vector<int64_t> candidates;
    for (size_t c = 2; c < cellCount_; ++c) {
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
      residentRegister_[c] = static_cast<int8_t>(deepest_ + k);
      residents_.push_back(static_cast<int64_t>(c));
    }
  }

  // int (double* cells): cells set up by the caller; answers 0, or 1 when
  // the run faulted.
  void sampleEntry() {
    enter(frame_);
    const label done = a_.newLabel();
    const label fault = a_.newLabel();
    a_.movsd(kData, cell(1));
    body(std::nullopt, done, fault);
    a_.bind(done);
    a_.movsd(cell(1), kData);
    a_.xorEaxEax();
    leave();
    a_.bind(fault);
    a_.movsd(cell(1), kData);
    a_.movEax(1);
    leave();
  }

  // void (double* cells, const double* in, double* out, size_t count): every
  // interleaved frame, left then right, each output the result or, when the
  // run faults, the input. `out` may be `in`. Register-resident cells are
  // loaded before the first frame and stored after the last: a fault only
  // skips the rest of its sample, so the registers always hold exactly what
  // the cells would.
  void framesEntry() {
    a_.push(gpr::rbx);
    a_.push(gpr::rbp);
    a_.push(gpr::r15);
    // Three pushes leave rsp on a 16-byte boundary: the frame grows by 8 to
    // keep the alignment enter() gives the per-sample entry.
    enter(frame_ > 0 ? frame_ + 8 : 0);
    const label loop = a_.newLabel();
    const label end = a_.newLabel();
    a_.mov(gpr::rbx, gpr::rsi);
    a_.mov(gpr::rbp, gpr::rdx);
    a_.mov(gpr::r15, gpr::rcx);
    a_.test(gpr::r15);
    a_.jumpIf(condition::equal, end);
    for (int64_t c : activeResidents()) {
      if (!isLocal(c)) a_.movsd(residentOf(c), cell(c));
    }
    a_.bind(loop);
    label faults[2];
    label nexts[2];
    for (int channel = 0; channel < 2; ++channel) {
      const label done = a_.newLabel();
      faults[channel] = a_.newLabel();
      nexts[channel] = a_.newLabel();
      // The channel and data cells are read only through constants and
      // kData, so memory needs them only as the last sample leaves them.
      if (channelWritten_) storeChannel(channel);
      clearLocals();
      a_.movsd(kData, input(channel));
      body(static_cast<double>(channel), done, faults[channel]);
      a_.bind(done);
      a_.movsd(output(channel), kData);
      a_.bind(nexts[channel]);
    }
    a_.add(gpr::rbx, 16);
    a_.add(gpr::rbp, 16);
    a_.dec(gpr::r15);
    a_.jumpIf(condition::notEqual, loop);
    for (int64_t c : activeResidents()) a_.movsd(cell(c), residentOf(c));
    a_.movsd(cell(1), kData);
    if (!channelWritten_) storeChannel(1);
    a_.bind(end);
    if (frame_ > 0) a_.addRsp(frame_ + 8);
    a_.pop(gpr::r15);
    a_.pop(gpr::rbp);
    a_.pop(gpr::rbx);
    a_.ret();
    // Faults leave the loop's straight path: the output is the input.
    for (int channel = 0; channel < 2; ++channel) {
      a_.bind(faults[channel]);
      a_.movsd(kScratch0, input(channel));
      a_.movsd(output(channel), kScratch0);
      a_.jump(nexts[channel]);
    }
  }

  static memory input(int channel) { return memory::at(gpr::rbx, 8 * channel); }
  static memory output(int channel) { return memory::at(gpr::rbp, 8 * channel); }

  // Locals are cleared before every sample; the cells after them hold host
  // values, which stay as they are for the whole block.
  bool isLocal(int64_t c) const {
    return c >= static_cast<int64_t>(firstLocal_) && c < static_cast<int64_t>(localEnd_);
  }

  std::span<const int64_t> activeResidents() const {
    if (!residentsActive_) return {};
    return residents_;
  }
  bool resident(int64_t c) const {
    return residentsActive_ && residentRegister_[static_cast<size_t>(c)] >= 0;
  }
  xmm residentOf(int64_t c) const {
    return xmm{static_cast<uint8_t>(residentRegister_[static_cast<size_t>(c)])};
  }

  void storeChannel(int channel) {
    a_.movsd(kScratch0, memory::pool(a_.constant(static_cast<double>(channel))));
    a_.movsd(cell(0), kScratch0);
  }

  void enter(int frame) {
    if (frame > 0) a_.subRsp(frame);
    if (hasCall_) a_.mov(memory::at(gpr::rsp, cellsAt_), gpr::rdi);
  }

  void leave() {
    if (frame_ > 0) a_.addRsp(frame_);
    a_.ret();
  }

  void clearLocals() {
    const size_t count = localEnd_ - firstLocal_;
    if (count == 0) return;
    bool inMemory = false;
    for (size_t k = firstLocal_; k < localEnd_ && !inMemory; ++k)
      inMemory = !resident(static_cast<int64_t>(k));
    if (inMemory) a_.xorpd(kScratch0, kScratch0);
    if (count <= 8) {
      for (size_t k = firstLocal_; k < localEnd_; ++k) {
        if (!resident(static_cast<int64_t>(k))) a_.movsd(cell(static_cast<int64_t>(k)), kScratch0);
      }
    } else {
      const label loop = a_.newLabel();
      a_.mov(gpr::rax, static_cast<uint64_t>(firstLocal_));
      a_.bind(loop);
      a_.movsd(memory::element(gpr::rdi, gpr::rax, 0), kScratch0);
      a_.add(gpr::rax, 1);
      a_.cmp(gpr::rax, static_cast<int32_t>(localEnd_));
      a_.jumpIf(condition::below, loop);
    }
    for (int64_t c : activeResidents()) {
      if (isLocal(c)) {
        const xmm r = residentOf(c);
        a_.xorpd(r, r);
        storable_[r.n] = kAnyKind;
      }
    }
  }

  // The program once. `channel` is known in the block entry: loads of the
  // channel cell then become constants and array accesses indexed by it are
  // resolved here. The data cell lives in kData throughout.
  void body(std::optional<double> channel, label done, label fault) {
    channel_ = channelWritten_ ? std::nullopt : channel;
    fault_ = fault;
    const size_t n = code_.size();
    labels_.resize(n + 1);
    for (size_t pc = 0; pc < n; ++pc) labels_[pc] = a_.newLabel();
    labels_[n] = done;
    std::fill(slots_.begin(), slots_.end(), slotValue{});
    forgetStorable();
    for (size_t pc = 0; pc < n; ++pc) {
      if (isTarget_[pc]) {
        // Every path into a jump target has its values in their places.
        if (depths_[pc] >= 0) materialiseBelow(depths_[pc]);
        std::fill(slots_.begin(), slots_.end(), slotValue{});
        forgetStorable();
      }
      a_.bind(labels_[pc]);
      if (depths_[pc] < 0) continue;
      if (fusesWithNext(pc)) {
        compareAndBranch(code_[pc].op, depths_[pc], labels_[static_cast<size_t>(code_[pc + 1].target)]);
        a_.bind(labels_[++pc]);
        continue;
      }
      emit(code_[pc], depths_[pc]);
    }
  }

  void forgetStorable() { std::fill(std::begin(storable_), std::end(storable_), storable{0}); }

  static bool isComparison(operation op) {
    switch (op) {
      case opEqual:
      case opNotEqual:
      case opLess:
      case opLessEqual:
      case opGreater:
      case opGreaterEqual: return true;
      default: return false;
    }
  }

  // A comparison whose only use is the conditional jump after it becomes
  // one compare and branch, unless both operands are known constants.
  bool fusesWithNext(size_t pc) const {
    if (!isComparison(code_[pc].op) || pc + 1 >= code_.size()) return false;
    if (code_[pc + 1].op != opJumpIfFalse || isTarget_[pc + 1]) return false;
    const int d = depths_[pc];
    return !(slot(d - 2).where == slotValue::place::constant &&
             slot(d - 1).where == slotValue::place::constant);
  }

  static bool inRegister(int slot) { return slot < kRegisterSlots; }
  static xmm slotRegister(int slot) { return xmm{static_cast<uint8_t>(slot)}; }
  memory slotMemory(int slot) const { return memory::at(gpr::rsp, 8 * (slot - kRegisterSlots)); }
  static memory cell(int64_t index) { return memory::at(gpr::rdi, static_cast<int32_t>(8 * index)); }
  slotValue& slot(int s) { return slots_[static_cast<size_t>(s)]; }
  const slotValue& slot(int s) const { return slots_[static_cast<size_t>(s)]; }

  source sourceOf(int s) {
    const slotValue& v = slot(s);
    switch (v.where) {
      case slotValue::place::home:
        if (inRegister(s)) return {true, slotRegister(s), {}};
        return {false, {}, slotMemory(s)};
      case slotValue::place::constant: return {false, {}, memory::pool(a_.constant(v.number))};
      case slotValue::place::cell: return {false, {}, cell(v.cell)};
      case slotValue::place::reg: return {true, v.r, {}};
    }
    throw std::logic_error("native code: a slot in no place");
  }

  void loadInto(xmm dst, const source& s) {
    if (!s.isRegister) {
      a_.movsd(dst, s.m);
    } else if (s.r != dst) {
      a_.movapd(dst, s.r);
    }
  }

  // Writes a slot's value into its own place.
  void materialise(int s) {
    if (slot(s).where == slotValue::place::home) return;
    const source from = sourceOf(s);
    if (inRegister(s)) {
      loadInto(slotRegister(s), from);
    } else if (from.isRegister) {
      a_.movsd(slotMemory(s), from.r);
    } else {
      a_.movsd(kScratch0, from.m);
      a_.movsd(slotMemory(s), kScratch0);
    }
    slot(s) = slotValue{};
  }

  void materialiseBelow(int depth) {
    for (int s = 0; s < depth; ++s) materialise(s);
  }

  // Before a store into cell `c` (held in `r` when register-resident):
  // values still waiting to be read from it are taken now.
  void materialiseReaders(int64_t c, std::optional<xmm> r, int depth) {
    for (int s = 0; s < depth; ++s) {
      const slotValue& v = slot(s);
      if ((v.where == slotValue::place::cell && v.cell == c) ||
          (r && v.where == slotValue::place::reg && v.r == *r)) {
        materialise(s);
      }
    }
  }

  // The register a consumer computes slot `s`'s result in: its own, or
  // kScratch0 for a slot kept in the frame.
  static xmm target(int s) { return inRegister(s) ? slotRegister(s) : kScratch0; }

  // The result computed in `r` becomes slot `s`'s value, in its place.
  void release(int s, xmm r) {
    slot(s) = slotValue{};
    if (!inRegister(s)) a_.movsd(slotMemory(s), r);
  }

  // A register holding slot `s`'s value; `scratch` when it had to be loaded
  // or, with `modifiable`, copied from a register that keeps a cell.
  xmm valueRegister(int s, xmm scratch, bool modifiable) {
    const slotValue& v = slot(s);
    if (v.where == slotValue::place::home && inRegister(s)) return slotRegister(s);
    if (v.where == slotValue::place::reg && !modifiable) return v.r;
    loadInto(scratch, sourceOf(s));
    return scratch;
  }

  // The element cell of an array access with a known index, or nullopt when
  // the index is invalid: the same arithmetic as at run time.
  static std::optional<int64_t> knownElement(const variable& v, double index) {
    const double d = index - static_cast<double>(v.first);
    if (!(d >= 0.0 && d < static_cast<double>(v.count)) || std::trunc(d) != d) return std::nullopt;
    return v.base + static_cast<int64_t>(d);
  }

  void countUse(int64_t c) {
    if (analysing_ && c >= 0 && c < static_cast<int64_t>(cellCount_)) ++uses_[static_cast<size_t>(c)];
  }

  // An access through an index computed at run time may reach any element:
  // none of them can live in a register.
  void computedAccess(const variable& v) {
    for (int64_t c = v.base; c < v.base + v.count; ++c) {
      if (analysing_) aliased_[static_cast<size_t>(c)] = true;
      if (resident(c))
        throw std::logic_error("native code: a register-resident cell behind a computed index");
    }
  }

  // The address of an array element indexed by the computed slot
  // `indexSlot`, in rax, with a jump to the fault unless the index less the
  // lowest bound is a whole number from 0 to the length less one.
  memory computedElement(const variable& v, int indexSlot) {
    computedAccess(v);
    loadInto(kScratch1, sourceOf(indexSlot));
    if (v.first != 0) a_.subsd(kScratch1, memory::pool(a_.constant(static_cast<double>(v.first))));
    a_.cvttsd2si(gpr::rax, kScratch1);
    a_.xorpd(kScratch2, kScratch2);
    a_.cvtsi2sd(kScratch2, gpr::rax);
    a_.ucomisd(kScratch2, kScratch1);
    a_.jumpIf(condition::notEqual, fault_);
    a_.jumpIf(condition::parity, fault_);
    a_.cmp(gpr::rax, static_cast<int32_t>(v.count));
    a_.jumpIf(condition::aboveEqual, fault_);
    return memory::element(gpr::rdi, gpr::rax, static_cast<int32_t>(8 * v.base));
  }

  // Converts `r` in place to what a variable of `kind` holds, or jumps to
  // the fault when the value may not be stored.
  void convert(scalar kind, xmm r) {
    switch (kind) {
      case scalarDouble:
        // x - x is zero for every finite x and NaN for infinities and NaN.
        a_.movapd(kScratch1, r);
        a_.subsd(kScratch1, r);
        a_.ucomisd(kScratch1, kScratch1);
        a_.jumpIf(condition::parity, fault_);
        break;
      case scalarSingle:
        // From FLT_MAX plus half an ulp upward the value rounds to infinity.
        faultOnMagnitude(r, 3.4028235677973366e38, condition::aboveEqual);
        a_.cvtsd2ss(kScratch1, r);
        a_.cvtss2sd(r, kScratch1);
        break;
      case scalarInteger:
        // "below" is also taken for an unordered comparison, so NaN faults.
        a_.ucomisd(r, memory::pool(a_.constant(-2147483648.0)));
        a_.jumpIf(condition::below, fault_);
        a_.movsd(kScratch1, memory::pool(a_.constant(2147483647.0)));
        a_.ucomisd(kScratch1, r);
        a_.jumpIf(condition::below, fault_);
        a_.roundsd(r, r, kRoundTowardZero);
        break;
    }
  }

  // Jumps to the fault when |r| compared with `limit` meets `tooLarge`, or
  // when r is NaN.
  void faultOnMagnitude(xmm r, double limit, condition tooLarge) {
    a_.movapd(kScratch1, r);
    a_.andpd(kScratch1, memory::pool(a_.mask(~kSignBit)));
    a_.ucomisd(kScratch1, memory::pool(a_.constant(limit)));
    a_.jumpIf(tooLarge, fault_);
    a_.jumpIf(condition::parity, fault_);
  }

  void truthOf(xmm r) { a_.andpd(r, memory::pool(a_.mask(std::bit_cast<uint64_t>(1.0)))); }

  // Stores slot `s`'s value (the top of a stack of depth s + 1) into the
  // cell `c`, which is known here.
  void storeInto(int64_t c, scalar kind, int s) {
    countUse(c);
    const bool toData = c == 1;
    const bool toRegister = toData || resident(c);
    const std::optional<xmm> destination =
        toData ? std::optional<xmm>(kData) : (toRegister ? std::optional<xmm>(residentOf(c)) : std::nullopt);
    materialiseReaders(c, destination, s);
    const slotValue& v = slot(s);
    if (v.where == slotValue::place::constant) {
      const constantStore k = storeOfConstant(kind, v.number);
      if (k.result == constantStore::outcome::faults) {
        a_.jump(fault_);
        slot(s) = slotValue{};
        return;
      }
      if (k.result == constantStore::outcome::stores) {
        const memory value = memory::pool(a_.constant(k.value));
        if (destination) {
          a_.movsd(*destination, value);
          storable_[destination->n] = k.again;
        } else {
          a_.movsd(kScratch0, value);
          a_.movsd(cell(c), kScratch0);
        }
        slot(s) = slotValue{};
        return;
      }
    }
    // A value that was checked or converted for this kind when it was
    // stored before is stored as it is.
    storable again = afterStore(kind);
    xmm r{0};
    if (v.where == slotValue::place::reg && (storable_[v.r.n] & bitOf(kind)) != 0) {
      r = v.r;
      again = storable_[v.r.n];
    } else {
      r = valueRegister(s, kScratch0, kind != scalarDouble);
      convert(kind, r);
    }
    if (destination) {
      if (*destination != r) a_.movapd(*destination, r);
      storable_[destination->n] = again;
    } else {
      a_.movsd(cell(c), r);
    }
    slot(s) = slotValue{};
  }

  void emit(const instruction& ins, int d) {
    const variable& v = ins.variable;
    switch (ins.op) {
      case opPush: slot(d) = {slotValue::place::constant, ins.number, 0, {}}; return;
      case opLoad: load(v.base, d); return;
      case opLoadIndexed: {
        const slotValue& index = slot(d - 1);
        if (index.where == slotValue::place::constant) {
          if (const std::optional<int64_t> c = knownElement(v, index.number)) {
            load(*c, d - 1);
          } else {
            a_.jump(fault_);
            slot(d - 1) = slotValue{};
          }
          return;
        }
        const memory element = computedElement(v, d - 1);
        const xmm r = target(d - 1);
        a_.movsd(r, element);
        release(d - 1, r);
        return;
      }
      case opStore: storeInto(v.base, v.kind, d - 1); return;
      case opStoreIndexed: {
        const slotValue& index = slot(d - 2);
        if (index.where == slotValue::place::constant) {
          if (const std::optional<int64_t> c = knownElement(v, index.number)) {
            storeInto(*c, v.kind, d - 1);
          } else {
            a_.jump(fault_);
          }
          slot(d - 1) = slotValue{};
          slot(d - 2) = slotValue{};
          return;
        }
        // Waiting values read from this array are taken before it changes.
        for (int s = 0; s < d - 2; ++s) {
          const slotValue& w = slot(s);
          if (w.where == slotValue::place::cell && w.cell >= v.base && w.cell < v.base + v.count)
            materialise(s);
        }
        const slotValue& stored = slot(d - 1);
        xmm value = stored.r;
        if (stored.where != slotValue::place::reg || (storable_[stored.r.n] & bitOf(v.kind)) == 0) {
          value = valueRegister(d - 1, kScratch0, v.kind != scalarDouble);
          convert(v.kind, value);
        }
        a_.movsd(computedElement(v, d - 2), value);
        slot(d - 1) = slotValue{};
        slot(d - 2) = slotValue{};
        return;
      }
      case opNegate: {
        if (slot(d - 1).where == slotValue::place::constant) {
          slot(d - 1).number = -slot(d - 1).number;
          return;
        }
        const xmm r = target(d - 1);
        loadInto(r, sourceOf(d - 1));
        a_.xorpd(r, memory::pool(a_.mask(kSignBit)));
        release(d - 1, r);
        return;
      }
      case opNot: {
        slotValue& top = slot(d - 1);
        if (top.where == slotValue::place::constant && !subnormal(top.number)) {
          top.number = top.number == 0.0 ? 1.0 : 0.0;
          return;
        }
        const xmm r = target(d - 1);
        loadInto(r, sourceOf(d - 1));
        a_.xorpd(kScratch1, kScratch1);
        a_.cmpsd(r, kScratch1, compare::equal);
        truthOf(r);
        release(d - 1, r);
        return;
      }
      case opJump:
        materialiseBelow(d);
        a_.jump(labels_[static_cast<size_t>(ins.target)]);
        return;
      case opJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and falls
        // through.
        materialiseBelow(d - 1);
        const label to = labels_[static_cast<size_t>(ins.target)];
        const slotValue& top = slot(d - 1);
        if (top.where == slotValue::place::constant && !subnormal(top.number)) {
          if (top.number == 0.0) a_.jump(to);
          slot(d - 1) = slotValue{};
          return;
        }
        const xmm r = valueRegister(d - 1, kScratch0, false);
        const label skip = a_.newLabel();
        a_.ucomisd(r, memory::pool(a_.constant(0.0)));
        a_.jumpIf(condition::parity, skip);
        a_.jumpIf(condition::equal, to);
        a_.bind(skip);
        slot(d - 1) = slotValue{};
        return;
      }
      default:
        if (isCalled(ins.op)) {
          call(ins.op, d);
        } else if (kOperations[ins.op].shape == operationShape::unary) {
          unary(ins.op, d);
        } else if (ins.op == opEnsureRange) {
          ensureRange(d);
        } else {
          binary(ins.op, d);
        }
        return;
    }
  }

  // The predeclared functions with inline code, on the top slot in place.
  void unary(operation op, int d) {
    const xmm r = target(d - 1);
    loadInto(r, sourceOf(d - 1));
    switch (op) {
      case opAbs: a_.andpd(r, memory::pool(a_.mask(~kSignBit))); break;
      case opSqr: a_.mulsd(r, r); break;
      case opSqrt: a_.sqrtsd(r, r); break;
      case opFloor: a_.roundsd(r, r, kRoundDown); break;
      case opCeil: a_.roundsd(r, r, kRoundUp); break;
      case opRound: a_.roundsd(r, r, kRoundToNearestEven); break;
      case opTrunc:
      case opInt: a_.roundsd(r, r, kRoundTowardZero); break;
      case opFrac:
        a_.roundsd(kScratch1, r, kRoundTowardZero);
        a_.subsd(r, kScratch1);
        break;
      case opSign:
        // (0 < x) - (x < 0), each comparison as 1.0 or 0.0; NaN gives 0.
        a_.xorpd(kScratch1, kScratch1);
        a_.cmpsd(kScratch1, r, compare::less);
        truthOf(kScratch1);
        a_.xorpd(kScratch2, kScratch2);
        a_.cmpsd(r, kScratch2, compare::less);
        truthOf(r);
        a_.subsd(kScratch1, r);
        a_.movapd(r, kScratch1);
        break;
      default: throw std::logic_error("native code for an operation without an emitter");
    }
    release(d - 1, r);
  }

  // x < lo ? lo : x is maxsd(lo, x); r > hi ? hi : r is minsd(hi, r): both
  // take their second operand when unordered or equal, as the comparisons do.
  void ensureRange(int d) {
    const xmm x = target(d - 3);
    loadInto(x, sourceOf(d - 3));
    loadInto(kScratch2, sourceOf(d - 2));
    a_.maxsd(kScratch2, x);
    loadInto(x, sourceOf(d - 1));
    a_.minsd(x, kScratch2);
    slot(d - 1) = slotValue{};
    slot(d - 2) = slotValue{};
    release(d - 3, x);
  }

  // Slot `s` takes the value of cell `c`, without code for now.
  void load(int64_t c, int s) {
    if (c == 1) {
      slot(s) = {slotValue::place::reg, 0.0, 0, kData};
    } else if (c == 0 && channel_) {
      slot(s) = {slotValue::place::constant, *channel_, 0, {}};
    } else if (resident(c)) {
      countUse(c);
      slot(s) = {slotValue::place::reg, 0.0, 0, residentOf(c)};
    } else {
      countUse(c);
      slot(s) = {slotValue::place::cell, 0.0, c, {}};
    }
  }

  // `op` on slots d-2 and d-1 as a jump to `to` when it is false.
  void compareAndBranch(operation op, int d, label to) {
    materialiseBelow(d - 2);
    // a > b and a >= b compare a with b; a < b and a <= b compare b with a.
    const bool swapped = op == opLess || op == opLessEqual;
    const int first = swapped ? d - 1 : d - 2;
    const int second = swapped ? d - 2 : d - 1;
    const xmm r = valueRegister(first, kScratch0, false);
    const source other = sourceOf(second);
    if (other.isRegister) {
      a_.ucomisd(r, other.r);
    } else {
      a_.ucomisd(r, other.m);
    }
    switch (op) {
      case opEqual:
        a_.jumpIf(condition::notEqual, to);
        a_.jumpIf(condition::parity, to);
        break;
      case opNotEqual: {
        const label skip = a_.newLabel();
        a_.jumpIf(condition::parity, skip);
        a_.jumpIf(condition::equal, to);
        a_.bind(skip);
        break;
      }
      // Unordered sets the carry and zero flags: every ordered comparison
      // with NaN is false and jumps.
      case opGreater:
      case opLess: a_.jumpIf(condition::belowEqual, to); break;
      default: a_.jumpIf(condition::below, to); break;
    }
    slot(d - 1) = slotValue{};
    slot(d - 2) = slotValue{};
  }

  template <class F>
  void withSource(const source& s, F f) {
    if (s.isRegister) {
      f(s.r);
    } else {
      f(s.m);
    }
  }

  void binary(operation op, int d) {
    const slotValue& left = slot(d - 2);
    const slotValue& right = slot(d - 1);
    if (left.where == slotValue::place::constant && right.where == slotValue::place::constant) {
      if (const std::optional<double> r = folded(op, left.number, right.number)) {
        slot(d - 2).number = *r;
        slot(d - 1) = slotValue{};
        return;
      }
    }
    const xmm a = target(d - 2);
    loadInto(a, sourceOf(d - 2));
    const source b = sourceOf(d - 1);
    switch (op) {
      case opAdd: withSource(b, [&](const auto& m) { a_.addsd(a, m); }); break;
      case opSubtract: withSource(b, [&](const auto& m) { a_.subsd(a, m); }); break;
      case opMultiply: withSource(b, [&](const auto& m) { a_.mulsd(a, m); }); break;
      case opDivide: withSource(b, [&](const auto& m) { a_.divsd(a, m); }); break;
      case opIntDivide:
        loadInto(kScratch1, b);
        a_.roundsd(a, a, kRoundTowardZero);
        a_.roundsd(kScratch1, kScratch1, kRoundTowardZero);
        a_.divsd(a, kScratch1);
        a_.roundsd(a, a, kRoundTowardZero);
        break;
      case opAnd:
      case opOr:
        // Any nonzero value, NaN included, counts as true.
        loadInto(kScratch1, b);
        a_.xorpd(kScratch2, kScratch2);
        a_.cmpsd(a, kScratch2, compare::notEqual);
        a_.cmpsd(kScratch1, kScratch2, compare::notEqual);
        if (op == opAnd) {
          a_.andpd(a, kScratch1);
        } else {
          a_.orpd(a, kScratch1);
        }
        truthOf(a);
        break;
      case opMin:
        loadInto(kScratch1, b);
        a_.minsd(a, kScratch1);
        break;
      case opMax:
        loadInto(kScratch1, b);
        a_.maxsd(a, kScratch1);
        break;
      case opEqual: compareInto(a, b, compare::equal); break;
      case opNotEqual: compareInto(a, b, compare::notEqual); break;
      case opLess: compareInto(a, b, compare::less); break;
      case opLessEqual: compareInto(a, b, compare::lessEqual); break;
      case opGreater:
      case opGreaterEqual:
        // a > b is b < a: the ordered predicates are false for NaN, as the
        // comparison operators are.
        loadInto(kScratch2, b);
        a_.cmpsd(kScratch2, a, op == opGreater ? compare::less : compare::lessEqual);
        a_.movapd(a, kScratch2);
        truthOf(a);
        break;
      default: throw std::logic_error("native code for an operation without an emitter");
    }
    slot(d - 1) = slotValue{};
    release(d - 2, a);
  }

  void compareInto(xmm a, const source& b, compare predicate) {
    withSource(b, [&](const auto& m) { a_.cmpsd(a, m, predicate); });
    truthOf(a);
  }

  // An operation without inline code: the live registers (the slots below
  // the arguments, the register-resident cells and the data cell) are saved,
  // its function called with the System V convention, which keeps no xmm
  // register, and everything restored.
  void call(operation op, int d) {
    const int arity = kOperations[op].pops;
    const int result = d - arity;
    materialiseBelow(result);
    // Through memory: a slot's register may be another argument's register.
    auto argumentAt = [this](int k) { return memory::at(gpr::rsp, argumentsAt_ + 8 * k); };
    for (int k = 0; k < arity; ++k) a_.movsd(argumentAt(k), valueRegister(result + k, kScratch0, false));
    const int saved = std::min(result, kRegisterSlots);
    auto savedAt = [this](int k) { return memory::at(gpr::rsp, spillAt_ + 8 * k); };
    for (int k = 0; k < saved; ++k) a_.movsd(savedAt(k), slotRegister(k));
    for (int64_t c : activeResidents()) a_.movsd(savedAt(residentOf(c).n), residentOf(c));
    a_.movsd(savedAt(kRegisterSlots), kData);
    for (int k = 0; k < arity; ++k) a_.movsd(xmm{static_cast<uint8_t>(k)}, argumentAt(k));
    a_.mov(gpr::rax, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.call(gpr::rax);
    a_.mov(gpr::rdi, memory::at(gpr::rsp, cellsAt_));
    if (inRegister(result)) {
      if (result != 0) a_.movapd(slotRegister(result), xmm{0});
    } else {
      a_.movsd(slotMemory(result), xmm{0});
    }
    for (int s = result; s < d; ++s) slot(s) = slotValue{};
    for (int k = 0; k < saved; ++k) a_.movsd(slotRegister(k), savedAt(k));
    for (int64_t c : activeResidents()) a_.movsd(residentOf(c), savedAt(residentOf(c).n));
    a_.movsd(kData, savedAt(kRegisterSlots));
  }

  std::span<const instruction> code_;
  std::vector<int> depths_;
  size_t cellCount_;
  size_t firstLocal_;
  size_t localEnd_;
  assembler a_;
  std::vector<bool> isTarget_;
  std::vector<slotValue> slots_;
  storable storable_[16] = {};  // per xmm register holding a cell
  std::vector<label> labels_;
  std::optional<double> channel_;
  label fault_ = 0;
  bool hasCall_ = false;
  bool channelWritten_ = false;
  int deepest_ = 0;
  int memorySlots_ = 0;
  int spillAt_ = 0;
  int argumentsAt_ = 0;
  int cellsAt_ = 0;
  int frame_ = 0;
  // Register-resident cells of the block entry.
  bool analysing_ = false;
  bool residentsActive_ = false;
  std::vector<int> uses_;
  std::vector<bool> aliased_;
  std::vector<int8_t> residentRegister_;  // per cell: its register, or -1
  std::vector<int64_t> residents_;
};

// Both generators are built everywhere (so that either's code can be
// inspected on any host); the one for this processor runs.
bool machineSupported() {
#if defined(__x86_64__)
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return supported;
#elif defined(__aarch64__)
  return true;
#else
  return false;
#endif
}

}  // namespace

nativeCode::listing nativeCode::generatedFor(processor which, std::span<const instruction> code,
                                             size_t cellCount, size_t firstLocal, size_t localEnd) {
  if (firstLocal < 2 || firstLocal > localEnd || localEnd > cellCount || cellCount > INT32_MAX / 8 ||
      !wellFormed(code, cellCount)) {
    return {};
  }
  std::optional<std::vector<int>> depths = stackDepths(code);
  if (!depths) return {};
  // Machine code is an optimisation: whatever stops it leaves the script to
  // the interpreter rather than failing the compile.
  try {
    if (which == processor::arm64) {
      arm64::generatedCode g = arm64::generate(code, *depths, cellCount, firstLocal, localEnd);
      return {std::move(g.bytes), g.sampleEntry, g.framesEntry, g.codeEnd};
    }
    listing l;
    l.bytes = generator(code, std::move(*depths), cellCount, firstLocal, localEnd)
                  .run(l.sampleEntry, l.framesEntry, l.codeEnd);
    return l;
  } catch (const std::exception&) {
    return {};
  }
}

std::shared_ptr<const nativeCode> nativeCode::translate(std::span<const instruction> code, size_t cellCount,
                                                        size_t firstLocal, size_t localEnd) {
  if (!machineSupported()) return nullptr;
#if defined(__aarch64__)
  const processor host = processor::arm64;
#else
  const processor host = processor::x86_64;
#endif
  try {
    const listing l = generatedFor(host, code, cellCount, firstLocal, localEnd);
    if (l.bytes.empty()) return nullptr;
    std::unique_ptr<executableMemory> memory = executableMemory::copyOf(l.bytes);
    if (!memory) return nullptr;
    return std::make_shared<const nativeCode>(std::move(memory), l.sampleEntry, l.framesEntry, l.codeEnd);
  } catch (const std::exception&) {
    return nullptr;
  }
}

}  // namespace quirnel
