#include "engine/native_code.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

#include "engine/script.h"

#if defined(__x86_64__)
#include "engine/x86_64_assembler.h"
#endif

namespace quirnel {

#if defined(__x86_64__)
namespace {

using namespace x86_64;

// Stack slots 0..11 live in xmm0..xmm11, deeper ones in the frame; the data
// cell lives in xmm12; xmm13 to xmm15 are scratch.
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

class generator {
 public:
  generator(std::span<const instruction> code, std::vector<int> depths, size_t firstLocal, size_t localEnd)
      : code_(code), depths_(std::move(depths)), firstLocal_(firstLocal), localEnd_(localEnd) {
    int deepest = 0;
    for (int d : depths_) deepest = std::max(deepest, d);
    known_.resize(static_cast<size_t>(deepest) + 1);
    isTarget_.assign(code_.size() + 1, false);
    for (const instruction& ins : code_) {
      hasCall_ = hasCall_ || isCalled(ins.op);
      channelWritten_ = channelWritten_ || (ins.op == opStore && ins.variable.base == 0);
      if (ins.op == opJump || ins.op == opJumpIfFalse) isTarget_[static_cast<size_t>(ins.target)] = true;
    }
    memorySlots_ = std::max(0, deepest - kRegisterSlots);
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
  }

  // The per-sample entry, then the block entry.
  std::vector<uint8_t> run(size_t& sampleEntryAt, size_t& blockEntry) {
    // Padding first: instrumented callers may read the bytes just before
    // an entry point, looking for a type signature.
    for (int i = 0; i < 16; ++i) a_.trap();
    sampleEntryAt = a_.position();
    sampleEntry();
    blockEntry = a_.position();
    framesEntry();
    return a_.finish();
  }

 private:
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
  // run faults, the input. `out` may be `in`.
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
    a_.bind(loop);
    for (int channel = 0; channel < 2; ++channel) {
      const label done = a_.newLabel();
      const label fault = a_.newLabel();
      const label next = a_.newLabel();
      const memory input = memory::at(gpr::rbx, 8 * channel);
      const memory output = memory::at(gpr::rbp, 8 * channel);
      // The channel and data cells are read only through constants and
      // kData, so memory needs them only as the last sample leaves them.
      if (channelWritten_) storeChannel(channel);
      clearLocals();
      a_.movsd(kData, input);
      body(static_cast<double>(channel), done, fault);
      a_.bind(done);
      if (channel == 1) a_.movsd(cell(1), kData);
      a_.movsd(output, kData);
      a_.jump(next);
      a_.bind(fault);
      if (channel == 1) a_.movsd(cell(1), kData);
      a_.movsd(kScratch0, input);
      a_.movsd(output, kScratch0);
      a_.bind(next);
    }
    a_.add(gpr::rbx, 16);
    a_.add(gpr::rbp, 16);
    a_.dec(gpr::r15);
    a_.jumpIf(condition::notEqual, loop);
    if (!channelWritten_) storeChannel(1);
    a_.bind(end);
    if (frame_ > 0) a_.addRsp(frame_ + 8);
    a_.pop(gpr::r15);
    a_.pop(gpr::rbp);
    a_.pop(gpr::rbx);
    a_.ret();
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
    a_.xorpd(kScratch0, kScratch0);
    if (count <= 8) {
      for (size_t k = firstLocal_; k < localEnd_; ++k) a_.movsd(cell(static_cast<int64_t>(k)), kScratch0);
      return;
    }
    const label loop = a_.newLabel();
    a_.mov(gpr::rax, static_cast<uint64_t>(firstLocal_));
    a_.bind(loop);
    a_.movsd(memory::element(gpr::rdi, gpr::rax, 0), kScratch0);
    a_.add(gpr::rax, 1);
    a_.cmp(gpr::rax, static_cast<int32_t>(localEnd_));
    a_.jumpIf(condition::below, loop);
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
    for (size_t pc = 0; pc < n; ++pc) {
      a_.bind(labels_[pc]);
      if (isTarget_[pc]) std::fill(known_.begin(), known_.end(), std::nullopt);
      if (depths_[pc] >= 0) emit(code_[pc], depths_[pc]);
    }
  }

  static bool inRegister(int slot) { return slot < kRegisterSlots; }
  static xmm slotRegister(int slot) { return xmm{static_cast<uint8_t>(slot)}; }
  memory slotMemory(int slot) const { return memory::at(gpr::rsp, 8 * (slot - kRegisterSlots)); }
  static memory cell(int64_t index) { return memory::at(gpr::rdi, static_cast<int32_t>(8 * index)); }

  // The register holding a slot's value: its own, or `scratch` loaded from
  // the frame.
  xmm acquire(int slot, xmm scratch) {
    if (inRegister(slot)) return slotRegister(slot);
    a_.movsd(scratch, slotMemory(slot));
    return scratch;
  }
  // Writes a value computed in `r` back to a slot kept in the frame; what
  // the slot holds is no longer a known constant.
  void release(int slot, xmm r) {
    known_[static_cast<size_t>(slot)] = std::nullopt;
    if (!inRegister(slot)) a_.movsd(slotMemory(slot), r);
  }
  void put(int slot, const memory& source) {
    if (inRegister(slot)) {
      a_.movsd(slotRegister(slot), source);
    } else {
      a_.movsd(kScratch0, source);
      a_.movsd(slotMemory(slot), kScratch0);
    }
  }
  void putRegister(int slot, xmm source) {
    if (inRegister(slot)) {
      a_.movapd(slotRegister(slot), source);
    } else {
      a_.movsd(slotMemory(slot), source);
    }
  }

  // The element cell of an array access with a known index, or nullopt when
  // the index is invalid: the same arithmetic as at run time.
  static std::optional<int64_t> knownElement(const variable& v, double index) {
    const double d = index - static_cast<double>(v.first);
    if (!(d >= 0.0 && d < static_cast<double>(v.count)) || std::trunc(d) != d) return std::nullopt;
    return v.base + static_cast<int64_t>(d);
  }

  // The memory of an array element indexed by the slot `indexSlot`: fixed
  // when the index is known, else computed into rax with a jump to the fault
  // unless the index less the lowest bound is a whole number from 0 to the
  // length less one. nullopt when the known index is invalid (a jump to the
  // fault has been emitted).
  std::optional<memory> elementOf(const variable& v, int indexSlot, xmm scratch) {
    if (const std::optional<double> k = known_[static_cast<size_t>(indexSlot)]) {
      if (const std::optional<int64_t> c = knownElement(v, *k)) return cell(*c);
      a_.jump(fault_);
      return std::nullopt;
    }
    const xmm index = acquire(indexSlot, scratch);
    if (index != kScratch1) a_.movapd(kScratch1, index);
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
      case scalarDouble: faultOnMagnitude(r, 1.7976931348623157e308, condition::above); break;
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

  void emit(const instruction& ins, int d) {
    const variable& v = ins.variable;
    switch (ins.op) {
      case opPush:
        put(d, memory::pool(a_.constant(ins.number)));
        known_[static_cast<size_t>(d)] = ins.number;
        return;
      case opLoad:
        if (v.base == 1) {
          putRegister(d, kData);
          known_[static_cast<size_t>(d)] = std::nullopt;
        } else if (v.base == 0 && channel_) {
          put(d, memory::pool(a_.constant(*channel_)));
          known_[static_cast<size_t>(d)] = *channel_;
        } else {
          put(d, cell(v.base));
          known_[static_cast<size_t>(d)] = std::nullopt;
        }
        return;
      case opLoadIndexed: {
        const std::optional<memory> element = elementOf(v, d - 1, kScratch0);
        if (!element) return;
        const xmm r = inRegister(d - 1) ? slotRegister(d - 1) : kScratch0;
        a_.movsd(r, *element);
        release(d - 1, r);
        return;
      }
      case opStore: {
        const xmm r = acquire(d - 1, kScratch0);
        convert(v.kind, r);
        if (v.base == 1) {
          a_.movapd(kData, r);
        } else {
          a_.movsd(cell(v.base), r);
        }
        return;
      }
      case opStoreIndexed: {
        const xmm value = acquire(d - 1, kScratch0);
        convert(v.kind, value);
        if (const std::optional<memory> element = elementOf(v, d - 2, kScratch1)) a_.movsd(*element, value);
        return;
      }
      case opNegate: {
        const xmm r = acquire(d - 1, kScratch0);
        a_.xorpd(r, memory::pool(a_.mask(kSignBit)));
        release(d - 1, r);
        return;
      }
      case opNot: {
        const xmm r = acquire(d - 1, kScratch0);
        a_.xorpd(kScratch1, kScratch1);
        a_.cmpsd(r, kScratch1, compare::equal);
        truthOf(r);
        release(d - 1, r);
        return;
      }
      case opJump: a_.jump(labels_[static_cast<size_t>(ins.target)]); return;
      case opJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and falls
        // through.
        const xmm r = acquire(d - 1, kScratch0);
        const label skip = a_.newLabel();
        a_.xorpd(kScratch1, kScratch1);
        a_.ucomisd(r, kScratch1);
        a_.jumpIf(condition::parity, skip);
        a_.jumpIf(condition::equal, labels_[static_cast<size_t>(ins.target)]);
        a_.bind(skip);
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
    const xmm r = acquire(d - 1, kScratch0);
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
    const xmm x = acquire(d - 3, kScratch0);
    const xmm lo = acquire(d - 2, kScratch1);
    a_.movapd(kScratch2, lo);
    a_.maxsd(kScratch2, x);
    const xmm hi = acquire(d - 1, kScratch1);
    a_.movapd(x, hi);
    a_.minsd(x, kScratch2);
    release(d - 3, x);
  }

  void binary(operation op, int d) {
    const xmm a = acquire(d - 2, kScratch0);
    const xmm b = acquire(d - 1, kScratch1);
    switch (op) {
      case opAdd: a_.addsd(a, b); break;
      case opSubtract: a_.subsd(a, b); break;
      case opMultiply: a_.mulsd(a, b); break;
      case opDivide: a_.divsd(a, b); break;
      case opIntDivide:
        a_.roundsd(a, a, kRoundTowardZero);
        a_.roundsd(b, b, kRoundTowardZero);
        a_.divsd(a, b);
        a_.roundsd(a, a, kRoundTowardZero);
        break;
      case opAnd:
      case opOr:
        // Any nonzero value, NaN included, counts as true.
        a_.xorpd(kScratch2, kScratch2);
        a_.cmpsd(a, kScratch2, compare::notEqual);
        a_.cmpsd(b, kScratch2, compare::notEqual);
        if (op == opAnd) {
          a_.andpd(a, b);
        } else {
          a_.orpd(a, b);
        }
        truthOf(a);
        break;
      case opMin: a_.minsd(a, b); break;
      case opMax: a_.maxsd(a, b); break;
      case opEqual: compareInto(a, b, compare::equal); break;
      case opNotEqual: compareInto(a, b, compare::notEqual); break;
      case opLess: compareInto(a, b, compare::less); break;
      case opLessEqual: compareInto(a, b, compare::lessEqual); break;
      case opGreater:
      case opGreaterEqual:
        // a > b is b < a: the ordered predicates are false for NaN, as the
        // comparison operators are.
        a_.movapd(kScratch2, b);
        a_.cmpsd(kScratch2, a, op == opGreater ? compare::less : compare::lessEqual);
        a_.movapd(a, kScratch2);
        truthOf(a);
        break;
      default: throw std::logic_error("native code for an operation without an emitter");
    }
    release(d - 2, a);
  }

  void compareInto(xmm a, xmm b, compare predicate) {
    a_.cmpsd(a, b, predicate);
    truthOf(a);
  }

  // An operation without inline code: the live registers are saved, its
  // function called with the System V convention, and everything restored.
  void call(operation op, int d) {
    const int arity = kOperations[op].pops;
    const int result = d - arity;
    auto argumentAt = [this](int k) { return memory::at(gpr::rsp, argumentsAt_ + 8 * k); };
    // Through memory: a slot's register may be another argument's register.
    for (int k = 0; k < arity; ++k) a_.movsd(argumentAt(k), acquire(result + k, kScratch0));
    const int saved = std::min(result, kRegisterSlots);
    auto savedAt = [this](int k) { return memory::at(gpr::rsp, spillAt_ + 8 * k); };
    for (int k = 0; k < saved; ++k) a_.movsd(savedAt(k), slotRegister(k));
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
    known_[static_cast<size_t>(result)] = std::nullopt;
    for (int k = 0; k < saved; ++k) a_.movsd(slotRegister(k), savedAt(k));
    a_.movsd(kData, savedAt(kRegisterSlots));
  }

  std::span<const instruction> code_;
  std::vector<int> depths_;
  size_t firstLocal_;
  size_t localEnd_;
  assembler a_;
  std::vector<bool> isTarget_;
  std::vector<std::optional<double>> known_;  // per slot: its value when fixed here
  std::vector<label> labels_;
  std::optional<double> channel_;
  label fault_ = 0;
  bool hasCall_ = false;
  bool channelWritten_ = false;
  int memorySlots_ = 0;
  int spillAt_ = 0;
  int argumentsAt_ = 0;
  int cellsAt_ = 0;
  int frame_ = 0;
};

bool machineSupported() {
  static const bool supported = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
  }();
  return supported;
}

}  // namespace

std::shared_ptr<const nativeCode> nativeCode::translate(std::span<const instruction> code, size_t cellCount,
                                                        size_t firstLocal, size_t localEnd) {
  if (!machineSupported() || firstLocal < 2 || firstLocal > localEnd || localEnd > cellCount ||
      cellCount > INT32_MAX / 8 || !wellFormed(code, cellCount)) {
    return nullptr;
  }
  std::optional<std::vector<int>> depths = stackDepths(code);
  if (!depths) return nullptr;
  // Machine code is an optimisation: whatever stops it leaves the script to
  // the interpreter rather than failing the compile.
  try {
    size_t sampleEntry = 0;
    size_t blockEntry = 0;
    const std::vector<uint8_t> machineCode =
        generator(code, std::move(*depths), firstLocal, localEnd).run(sampleEntry, blockEntry);
    std::unique_ptr<executableMemory> memory = executableMemory::copyOf(machineCode);
    if (!memory) return nullptr;
    return std::make_shared<const nativeCode>(std::move(memory), sampleEntry, blockEntry);
  } catch (const std::exception&) {
    return nullptr;
  }
}

#else

std::shared_ptr<const nativeCode> nativeCode::translate(std::span<const instruction>, size_t, size_t,
                                                        size_t) {
  return nullptr;
}

#endif

}  // namespace quirnel
