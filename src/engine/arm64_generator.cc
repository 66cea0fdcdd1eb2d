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
constexpr xreg kCells{19};
constexpr xreg kIn{20};
constexpr xreg kOut{21};
constexpr xreg kCount{22};
constexpr xreg kX9{9};
constexpr xreg kX10{10};
constexpr xreg kX16{16};
constexpr xreg kFp{29};
constexpr xreg kLr{30};

constexpr dreg d(int n) { return dreg{static_cast<uint8_t>(n)}; }
constexpr dreg kData{31};

using folding::folded;
using folding::subnormal;

bool isComparison(operation op) {
  return op == opEqual || op == opNotEqual || op == opLess || op == opLessEqual || op == opGreater ||
         op == opGreaterEqual;
}

// The element cell of an array access with an index known here, or nullopt
// when the index is invalid: the same arithmetic as at run time.
std::optional<int64_t> knownElement(const variable& v, double index) {
  const double offset = index - static_cast<double>(v.first);
  if (!(offset >= 0.0 && offset < static_cast<double>(v.count)) || std::trunc(offset) != offset)
    return std::nullopt;
  return v.base + static_cast<int64_t>(offset);
}

using pureFunction = double (*)(double, double, double);
constexpr pureFunction kCalled[] = {
#define QUIRNEL_CALLED(name, ...) &compute##name,
    QUIRNEL_OPERATIONS(QUIRNEL_CALLED)
#undef QUIRNEL_CALLED
};

// What a first generation of the block entry, with every cell in memory,
// finds out: how often each cell is read or written, and which arrays some
// access reaches through an index known only at run time.
struct cellUses {
  std::vector<int> uses;
  std::vector<bool> aliased;
};

// Kinds a register's value may be stored as without a check, one bit per
// scalar kind.
using storable = uint8_t;
constexpr storable bitOf(scalar kind) { return static_cast<storable>(1u << kind); }
// What a value converted for a store of `kind` can be stored as again.
constexpr storable afterStore(scalar kind) {
  return kind == scalarDouble   ? bitOf(scalarDouble)
         : kind == scalarSingle ? bitOf(scalarDouble) | bitOf(scalarSingle)
                                : bitOf(scalarDouble) | bitOf(scalarInteger);
}

class generator {
 public:
  // Without `found`, the generator only takes note of the cells (probe());
  // with it, the block entry keeps the cells it chooses in registers.
  generator(std::span<const instruction> code, std::span<const int> depths, size_t cellCount,
            size_t firstLocal, size_t localEnd, const cellUses* found)
      : code_(code), depths_(depths), cellCount_(cellCount), firstLocal_(firstLocal), localEnd_(localEnd) {
    int deepest = 0;
    for (int depth : depths_) deepest = std::max(deepest, depth);
    isTarget_.resize(code_.size() + 1);
    for (const instruction& ins : code_) {
      const operationInfo& o = kOperations[ins.op];
      hasCall_ = hasCall_ || (o.shape != operationShape::special && o.machine == operationMachine::called);
      channelWritten_ = channelWritten_ || (ins.op == opStore && ins.variable.base == 0);
      if (ins.op == opJump || ins.op == opJumpIfFalse) isTarget_[static_cast<size_t>(ins.target)] = 1;
    }
    constants_.resize(static_cast<size_t>(deepest) + 1);
    registers_.resize(static_cast<size_t>(deepest) + 1, -1);
    if (found != nullptr) {
      chooseResidentCells(deepest, *found);
    } else {
      found_.uses.assign(cellCount_, 0);
      found_.aliased.assign(cellCount_, false);
      slotRegisters_ = std::min(deepest, kRegisterSlots);
    }
    memorySlots_ = std::max(0, deepest - kRegisterSlots);
    saveAt_ = 8 * memorySlots_;
    // The caller-saved slot registers and the data register.
    frame_ = saveAt_ + (hasCall_ ? 8 * (kRegisterSlots - kFirstCallerSaved + 1) : 0);
    frame_ = (frame_ + 15) / 16 * 16;
  }

  // The block entry keeps cells that are neither locals nor in an array
  // reached through a computed index in the slot registers no stack slot
  // needs, for the whole block, the most used first.
  void chooseResidentCells(int deepest, const cellUses& found) {
    const std::vector<int>& uses = found.uses;
    std::vector<int64_t> candidates;
    for (size_t c = 2; c < uses.size(); ++c) {
      const bool local = c >= firstLocal_ && c < localEnd_;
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
    slotRegisters_ = used + static_cast<int>(residents_.size());
  }

  // The block entry generated once for its cell accesses alone.
  cellUses probe() {
    probing_ = true;
    framesEntry();
    return std::move(found_);
  }

  bool resident(int64_t c) const {
    return residentsActive_ && c >= 0 && static_cast<size_t>(c) < resident_.size() &&
           resident_[static_cast<size_t>(c)] >= 0;
  }
  dreg residentOf(int64_t c) const { return d(resident_[static_cast<size_t>(c)]); }

  generatedCode run() {
    generatedCode g;
    // Padding first: instrumented callers may read the bytes just before an
    // entry point.
    for (int i = 0; i < 4; ++i) a_.brk();
    g.sampleEntry = a_.position();
    sampleEntry();
    g.framesEntry = a_.position();
    framesEntry();
    g.codeEnd = a_.position();
    g.bytes = a_.finish();
    return g;
  }

 private:
  // The callee-saved registers the code uses, then the frame.
  void prologue() {
    a_.stpPush(kFp, kLr);
    a_.movFromSp(kFp);
    a_.stpPush(kCells, kIn);
    a_.stpPush(kOut, kCount);
    const int pairs = savedPairs();
    if (pairs > 0) {
      a_.sub(kSp, kSp, 16 * static_cast<uint32_t>(pairs));
      for (int k = 0; k < pairs; ++k) a_.stp(d(8 + 2 * k), d(9 + 2 * k), kSp, 16 * k);
    }
    adjustSp(true);
  }

  void epilogue() {
    adjustSp(false);
    const int pairs = savedPairs();
    if (pairs > 0) {
      for (int k = 0; k < pairs; ++k) a_.ldp(d(8 + 2 * k), d(9 + 2 * k), kSp, 16 * k);
      a_.add(kSp, kSp, 16 * static_cast<uint32_t>(pairs));
    }
    a_.ldpPop(kOut, kCount);
    a_.ldpPop(kCells, kIn);
    a_.ldpPop(kFp, kLr);
    a_.ret();
  }

  // d8..d15 in pairs, as far as slots use them.
  int savedPairs() const { return (std::min(slotRegisters_, 8) + 1) / 2; }

  void adjustSp(bool grow) {
    const auto high = static_cast<uint32_t>(frame_) & ~0xFFFu;
    const auto low = static_cast<uint32_t>(frame_) & 0xFFFu;
    for (uint32_t part : {high, low}) {
      if (part == 0) continue;
      if (grow) {
        a_.sub(kSp, kSp, part);
      } else {
        a_.add(kSp, kSp, part);
      }
    }
  }

  // int (double* cells): cells set up by the caller; answers 0, or 1 when
  // the run faulted.
  void sampleEntry() {
    prologue();
    a_.mov(kCells, xreg{0});
    a_.ldr(kData, kCells, 8);
    const label done = a_.newLabel();
    const label fault = a_.newLabel();
    body(done, fault, std::nullopt);
    a_.bind(done);
    a_.str(kData, kCells, 8);
    a_.movW(xreg{0}, 0);
    epilogue();
    a_.bind(fault);
    a_.str(kData, kCells, 8);
    a_.movW(xreg{0}, 1);
    epilogue();
  }

  // void (double* cells, const double* in, double* out, size_t count): every
  // interleaved frame, left then right, each output the result or, when the
  // run faults, the input. `out` may be `in`.
  void framesEntry() {
    prologue();
    a_.mov(kCells, xreg{0});
    a_.mov(kIn, xreg{1});
    a_.mov(kOut, xreg{2});
    a_.mov(kCount, xreg{3});
    const label loop = a_.newLabel();
    const label end = a_.newLabel();
    a_.cbz(kCount, end);
    residentsActive_ = true;
    for (int64_t c : residents_) loadFromMemory(residentOf(c), c);
    a_.bind(loop);
    label faults[2];
    label nexts[2];
    for (int channel = 0; channel < 2; ++channel) {
      const label done = a_.newLabel();
      faults[channel] = a_.newLabel();
      nexts[channel] = a_.newLabel();
      // The channel and data cells are read only through constants and
      // d31 unless the program writes the channel, so memory needs them
      // only as the last sample leaves them.
      if (channelWritten_) storeChannel(channel);
      clearLocals();
      a_.ldr(kData, kIn, 8 * static_cast<uint32_t>(channel));
      body(done, faults[channel], static_cast<double>(channel));
      a_.bind(done);
      a_.str(kData, kOut, 8 * static_cast<uint32_t>(channel));
      a_.bind(nexts[channel]);
    }
    a_.add(kIn, kIn, 16);
    a_.add(kOut, kOut, 16);
    a_.subs(kCount, kCount, 1);
    a_.bCond(cond::ne, loop);
    a_.str(kData, kCells, 8);
    if (!channelWritten_) storeChannel(1);
    for (int64_t c : residents_) storeToMemory(residentOf(c), c);
    residentsActive_ = false;
    a_.bind(end);
    epilogue();
    // Faults leave the loop's straight path: the output is the input.
    for (int channel = 0; channel < 2; ++channel) {
      a_.bind(faults[channel]);
      a_.ldr(d(0), kIn, 8 * static_cast<uint32_t>(channel));
      a_.str(d(0), kOut, 8 * static_cast<uint32_t>(channel));
      a_.b(nexts[channel]);
    }
  }

  void storeChannel(int channel) {
    a_.ldrConstant(d(0), static_cast<double>(channel));
    a_.str(d(0), kCells, 0);
  }

  void clearLocals() {
    const size_t count = localEnd_ - firstLocal_;
    if (count == 0) return;
    if (count <= 16 && localEnd_ <= 4096) {
      for (size_t k = firstLocal_; k < localEnd_; ++k) a_.str(kZero, kCells, 8 * static_cast<uint32_t>(k));
      return;
    }
    const label loop = a_.newLabel();
    a_.movImmediate(kX9, firstLocal_);
    a_.movImmediate(kX10, localEnd_);
    a_.bind(loop);
    a_.strIndexed(kZero, kCells, kX9);
    a_.add(kX9, kX9, 1);
    a_.cmp(kX9, kX10);
    a_.bCond(cond::lo, loop);
  }

  // The program once. `channel` is known in the block entry: loads of the
  // channel cell then become constants, and array accesses indexed by it
  // are resolved here.
  void body(label done, label fault, std::optional<double> channel) {
    fault_ = fault;
    channel_ = channelWritten_ ? std::nullopt : channel;
    const size_t n = code_.size();
    labels_.resize(n + 1);
    for (size_t pc = 0; pc < n; ++pc) labels_[pc] = a_.newLabel();
    labels_[n] = done;
    std::fill(constants_.begin(), constants_.end(), std::nullopt);
    std::fill(registers_.begin(), registers_.end(), -1);
    storable_.fill(0);
    for (size_t pc = 0; pc < n; ++pc) {
      if (isTarget_[pc] != 0) {
        // Every path into a jump target has its values in their places.
        if (depths_[pc] >= 0) materialiseBelow(depths_[pc]);
        std::fill(constants_.begin(), constants_.end(), std::nullopt);
        std::fill(registers_.begin(), registers_.end(), -1);
        storable_.fill(0);
      }
      a_.bind(labels_[pc]);
      if (depths_[pc] < 0) continue;
      // A comparison whose only use is the conditional jump after it
      // becomes one compare and branch.
      if (isComparison(code_[pc].op) && pc + 1 < n && code_[pc + 1].op == opJumpIfFalse &&
          isTarget_[pc + 1] == 0) {
        compareAndBranch(code_[pc].op, depths_[pc], jumpLabel(code_[pc + 1].target));
        a_.bind(labels_[++pc]);
        continue;
      }
      emit(code_[pc], depths_[pc]);
    }
  }

  // Where a jump to `target` ends: past the unconditional jumps it would
  // land on (each of those finds every value in its place, so it does no
  // more than jump), as the end of an if inside an if's branch jumps to the
  // end of the outer one.
  label jumpLabel(int64_t target) const {
    for (size_t hops = 0; hops < code_.size(); ++hops) {
      const auto at = static_cast<size_t>(target);
      if (at >= code_.size() || code_[at].op != opJump || depths_[at] < 0) break;
      target = code_[at].target;
    }
    return labels_[static_cast<size_t>(target)];
  }

  // Branches to `to` unless `op` holds for slots depth-2 and depth-1. After
  // fcmp, unordered sets C and V: every branch below is taken for NaN except
  // that of "<>", which is true then.
  void compareAndBranch(operation op, int depth, label to) {
    materialiseBelow(depth - 2);
    if (constantOf(depth - 2) && constantOf(depth - 1)) {
      if (const std::optional<double> r = folded(op, *constantOf(depth - 2), *constantOf(depth - 1))) {
        constantOf(depth - 2).reset();
        constantOf(depth - 1).reset();
        if (*r == 0.0) a_.b(to);
        return;
      }
    }
    const dreg x = get(depth - 2, d(1));
    const dreg y = get(depth - 1, d(2));
    a_.fcmp(x, y);
    switch (op) {
      case opEqual: a_.bCond(cond::ne, to); break;
      case opNotEqual: a_.bCond(cond::eq, to); break;
      case opLess: a_.bCond(cond::pl, to); break;
      case opLessEqual: a_.bCond(cond::hi, to); break;
      case opGreater: a_.bCond(cond::le, to); break;
      default: a_.bCond(cond::lt, to); break;
    }
  }

  // A slot that holds a constant known here, or the value of a cell kept
  // in a register, gets it in its place.
  void materialise(int s) {
    std::optional<double>& k = constants_[static_cast<size_t>(s)];
    const int8_t from = registers_[static_cast<size_t>(s)];
    if (!k && from < 0) return;
    const dreg r = target(s);
    if (k) {
      a_.ldrConstant(r, *k);
    } else {
      a_.fmov(r, d(from));
    }
    set(s, r);
  }

  // Before a store into the cell kept in `r`: values still waiting to be
  // read from it are taken now.
  void materialiseReaders(dreg r, int depth) {
    for (int s = 0; s < depth; ++s) {
      if (registers_[static_cast<size_t>(s)] == r.n) materialise(s);
    }
  }

  void materialiseBelow(int depth) {
    for (int s = 0; s < depth; ++s) materialise(s);
  }

  std::optional<double>& constantOf(int s) { return constants_[static_cast<size_t>(s)]; }

  static bool inRegister(int s) { return s < kRegisterSlots; }
  static dreg slotRegister(int s) { return d(8 + s); }
  static uint32_t slotOffset(int s) { return 8 * static_cast<uint32_t>(s - kRegisterSlots); }

  // A register holding slot `s`: its own, or `scratch` loaded from the frame
  // or the constants.
  dreg get(int s, dreg scratch) {
    if (int8_t& from = registers_[static_cast<size_t>(s)]; from >= 0) {
      const dreg r = d(from);
      from = -1;
      return r;
    }
    if (std::optional<double>& k = constantOf(s)) {
      const dreg r = inRegister(s) ? slotRegister(s) : scratch;
      a_.ldrConstant(r, *k);
      k.reset();
      return r;
    }
    if (inRegister(s)) return slotRegister(s);
    a_.ldr(scratch, kSp, slotOffset(s));
    return scratch;
  }
  // The register a result for slot `s` is computed in; set() puts it there.
  static dreg target(int s) { return inRegister(s) ? slotRegister(s) : d(0); }
  void set(int s, dreg r) {
    constantOf(s).reset();
    registers_[static_cast<size_t>(s)] = -1;
    if (!inRegister(s)) a_.str(r, kSp, slotOffset(s));
  }

  // Cell `c` in memory, whether or not a register holds it: an unsigned
  // offset reaches the first 4096 cells, the others are indexed.
  void loadFromMemory(dreg t, int64_t c) {
    if (c <= 4095) {
      a_.ldr(t, kCells, 8 * static_cast<uint32_t>(c));
    } else {
      a_.movImmediate(kX9, static_cast<uint64_t>(c));
      a_.ldrIndexed(t, kCells, kX9);
    }
  }
  void storeToMemory(dreg t, int64_t c) {
    if (c <= 4095) {
      a_.str(t, kCells, 8 * static_cast<uint32_t>(c));
    } else {
      a_.movImmediate(kX9, static_cast<uint64_t>(c));
      a_.strIndexed(t, kCells, kX9);
    }
  }

  void loadCell(dreg t, int64_t c) {
    noteUse(c);
    if (c == 1) {
      a_.fmov(t, kData);
    } else if (resident(c)) {
      a_.fmov(t, residentOf(c));
    } else {
      loadFromMemory(t, c);
    }
  }
  // Stores `t`, converted for a store of `kind`, into cell `c`; `depth`
  // slots below may still wait to read it.
  void storeCell(dreg t, int64_t c, int depth, scalar kind) {
    noteUse(c);
    if (c == 1 || resident(c)) {
      const dreg r = c == 1 ? kData : residentOf(c);
      materialiseReaders(r, depth);
      if (r != t) a_.fmov(r, t);
      storable_[r.n] = afterStore(kind);
    } else {
      storeToMemory(t, c);
    }
  }

  void noteUse(int64_t c) {
    if (probing_) ++found_.uses[static_cast<size_t>(c)];
  }

  // Leaves in x10 the address of the array's first element and in x9 the
  // element's number, with a branch to the fault unless the index less the
  // lowest bound is a whole number from 0 to the length less one.
  void element(const variable& v, dreg index) {
    for (int64_t c = v.base; c < v.base + v.count; ++c) {
      if (probing_) found_.aliased[static_cast<size_t>(c)] = true;
      // The probe saw every access this one can be.
      if (resident(c)) throw std::logic_error("arm64: a cell kept in a register behind a computed index");
    }
    if (v.first != 0) {
      a_.ldrConstant(d(5), static_cast<double>(v.first));
      a_.fsub(d(6), index, d(5));
      index = d(6);
    }
    a_.fcvtzs(kX9, index);
    a_.scvtf(d(7), kX9);
    a_.fcmp(d(7), index);
    a_.bCond(cond::ne, fault_);  // also taken when unordered
    a_.movImmediate(kX10, static_cast<uint64_t>(v.count));
    a_.cmp(kX9, kX10);
    a_.bCond(cond::hs, fault_);
    a_.movImmediate(kX10, 8 * static_cast<uint64_t>(v.base));
    a_.addShifted(kX10, kCells, kX10, 0);
  }

  // The value of `r` as a variable of `kind` holds it, in the register
  // returned, or a branch to the fault when it may not be stored.
  dreg convert(scalar kind, dreg r) {
    // A cell's register already holds a value stored as `kind` on this path.
    if ((storable_[r.n] & bitOf(kind)) != 0) return r;
    switch (kind) {
      case scalarDouble:
        // x - x is zero for every finite x and NaN for infinities and NaN.
        a_.fsub(d(4), r, r);
        a_.fcmp(d(4), d(4));
        a_.bCond(cond::vs, fault_);
        return r;
      case scalarSingle:
        // From FLT_MAX plus half an ulp upward the value rounds to infinity;
        // "pl" is taken for greater, equal and unordered.
        a_.fabs(d(4), r);
        a_.ldrConstant(d(5), 3.4028235677973366e38);
        a_.fcmp(d(4), d(5));
        a_.bCond(cond::pl, fault_);
        a_.fcvtToSingle(d(4), r);
        a_.fcvtFromSingle(d(4), d(4));
        return d(4);
      case scalarInteger:
        // "lt" is also taken when unordered, so NaN faults.
        a_.ldrConstant(d(5), -2147483648.0);
        a_.fcmp(r, d(5));
        a_.bCond(cond::lt, fault_);
        a_.ldrConstant(d(5), 2147483647.0);
        a_.fcmp(r, d(5));
        a_.bCond(cond::gt, fault_);
        a_.frintz(d(4), r);
        return d(4);
    }
    throw std::logic_error("arm64: a store of no kind");
  }

  void emit(const instruction& ins, int depth) {
    const variable& v = ins.variable;
    switch (ins.op) {
      case opPush: constantOf(depth) = ins.number; return;
      case opLoad: {
        if (v.base == 0 && channel_) {
          constantOf(depth) = *channel_;
          return;
        }
        if (v.base == 1 || resident(v.base)) {
          registers_[static_cast<size_t>(depth)] =
              static_cast<int8_t>(v.base == 1 ? kData.n : residentOf(v.base).n);
          return;
        }
        const dreg r = target(depth);
        loadCell(r, v.base);
        set(depth, r);
        return;
      }
      case opLoadIndexed: {
        if (const std::optional<double> index = constantOf(depth - 1); index && !subnormal(*index)) {
          const std::optional<int64_t> c = knownElement(v, *index);
          if (!c) {
            a_.b(fault_);
            constantOf(depth - 1).reset();
            return;
          }
          if (resident(*c)) {
            // As a load of a scalar cell kept in a register: the slot waits
            // on the register.
            noteUse(*c);
            constantOf(depth - 1).reset();
            registers_[static_cast<size_t>(depth - 1)] = static_cast<int8_t>(residentOf(*c).n);
            return;
          }
          const dreg r = target(depth - 1);
          loadCell(r, *c);
          set(depth - 1, r);
          return;
        }
        element(v, get(depth - 1, d(1)));
        const dreg r = target(depth - 1);
        a_.ldrIndexed(r, kX10, kX9);
        set(depth - 1, r);
        return;
      }
      case opStore: storeCell(convert(v.kind, get(depth - 1, d(1))), v.base, depth - 1, v.kind); return;
      case opStoreIndexed: {
        const dreg value = convert(v.kind, get(depth - 1, d(1)));
        if (const std::optional<double> index = constantOf(depth - 2); index && !subnormal(*index)) {
          constantOf(depth - 2).reset();
          if (const std::optional<int64_t> c = knownElement(v, *index)) {
            storeCell(value, *c, depth - 2, v.kind);
          } else {
            a_.b(fault_);
          }
          return;
        }
        element(v, get(depth - 2, d(2)));
        a_.strIndexed(value, kX10, kX9);
        return;
      }
      case opJump:
        materialiseBelow(depth);
        a_.b(jumpLabel(ins.target));
        return;
      case opJumpIfFalse: {
        // Jumps when the value equals zero; NaN compares unordered and
        // falls through. A subnormal constant is compared at run time,
        // where a flush-to-zero mode may make it zero.
        materialiseBelow(depth - 1);
        const label to = jumpLabel(ins.target);
        if (const std::optional<double> k = constantOf(depth - 1); k && !subnormal(*k)) {
          constantOf(depth - 1).reset();
          if (*k == 0.0) a_.b(to);
          return;
        }
        a_.fcmpZero(get(depth - 1, d(1)));
        a_.bCond(cond::eq, to);
        return;
      }
      default: break;
    }
    const operationInfo& o = kOperations[ins.op];
    if (o.machine == operationMachine::called) {
      call(ins.op, depth);
    } else if (o.shape == operationShape::unary) {
      unary(ins.op, depth);
    } else if (o.shape == operationShape::binary) {
      binary(ins.op, depth);
    } else if (ins.op == opEnsureRange) {
      ensureRange(depth);
    } else {
      throw std::logic_error("arm64: an operation without an emitter");
    }
  }

  // A truth value from the flags: 1.0 where `c` holds, else 0.0.
  void truthOf(dreg r, cond c) {
    a_.cset(kX9, c);
    a_.scvtfW(r, kX9);
  }

  void unary(operation op, int depth) {
    const int s = depth - 1;
    // A constant's negation or magnitude only changes its sign bit, which
    // no floating-point mode affects: the result is a constant too.
    if (std::optional<double>& k = constantOf(s); k && (op == opNegate || op == opAbs)) {
      k = op == opNegate ? -*k : std::fabs(*k);
      return;
    }
    const dreg x = get(s, d(1));
    const dreg r = target(s);
    switch (op) {
      case opNegate: a_.fneg(r, x); break;
      case opNot:
        a_.fcmpZero(x);
        truthOf(r, cond::eq);
        break;
      case opAbs: a_.fabs(r, x); break;
      case opSqr: a_.fmul(r, x, x); break;
      case opSqrt: a_.fsqrt(r, x); break;
      case opFloor: a_.frintm(r, x); break;
      case opCeil: a_.frintp(r, x); break;
      case opRound: a_.frintn(r, x); break;
      case opTrunc:
      case opInt: a_.frintz(r, x); break;
      case opFrac:
        a_.frintz(d(4), x);
        a_.fsub(r, x, d(4));
        break;
      case opSign:
        // (x > 0) - (x < 0); NaN is neither and gives 0.
        a_.fcmpZero(x);
        a_.cset(kX9, cond::gt);
        a_.cset(kX10, cond::mi);
        a_.subW(kX9, kX9, kX10);
        a_.scvtfW(r, kX9);
        break;
      default: throw std::logic_error("arm64: an operation without an emitter");
    }
    set(s, r);
  }

  void binary(operation op, int depth) {
    const int s = depth - 2;
    if (constantOf(s) && constantOf(depth - 1)) {
      if (const std::optional<double> r = folded(op, *constantOf(s), *constantOf(depth - 1))) {
        constantOf(s) = *r;
        constantOf(depth - 1).reset();
        return;
      }
    }
    const dreg x = get(s, d(1));
    const dreg y = get(depth - 1, d(2));
    const dreg r = target(s);
    switch (op) {
      case opAdd: a_.fadd(r, x, y); break;
      case opSubtract: a_.fsub(r, x, y); break;
      case opMultiply: a_.fmul(r, x, y); break;
      case opDivide: a_.fdiv(r, x, y); break;
      case opIntDivide:
        a_.frintz(d(4), x);
        a_.frintz(d(5), y);
        a_.fdiv(r, d(4), d(5));
        a_.frintz(r, r);
        break;
      case opAnd:
      case opOr:
        // Any nonzero value, NaN included, counts as true ("ne" holds when
        // unordered).
        a_.fcmpZero(x);
        a_.cset(kX9, cond::ne);
        a_.fcmpZero(y);
        a_.cset(kX10, cond::ne);
        if (op == opAnd) {
          a_.andW(kX9, kX9, kX10);
        } else {
          a_.orrW(kX9, kX9, kX10);
        }
        a_.scvtfW(r, kX9);
        break;
      // After fcmp, unordered sets C and V: "eq", "mi", "ls", "gt" and "ge"
      // are false for NaN, "ne" true, as the comparison operators are.
      case opEqual: compare(x, y, r, cond::eq); break;
      case opNotEqual: compare(x, y, r, cond::ne); break;
      case opLess: compare(x, y, r, cond::mi); break;
      case opLessEqual: compare(x, y, r, cond::ls); break;
      case opGreater: compare(x, y, r, cond::gt); break;
      case opGreaterEqual: compare(x, y, r, cond::ge); break;
      case opMin:
        a_.fcmp(x, y);
        a_.fcsel(r, x, y, cond::mi);
        break;
      case opMax:
        a_.fcmp(x, y);
        a_.fcsel(r, x, y, cond::gt);
        break;
      default: throw std::logic_error("arm64: an operation without an emitter");
    }
    set(s, r);
  }

  void compare(dreg x, dreg y, dreg r, cond c) {
    a_.fcmp(x, y);
    truthOf(r, c);
  }

  // r = x < lo ? lo : x; then r > hi ? hi : r.
  void ensureRange(int depth) {
    const int s = depth - 3;
    const dreg x = get(s, d(1));
    const dreg lo = get(depth - 2, d(2));
    const dreg hi = get(depth - 1, d(3));
    a_.fcmp(x, lo);
    a_.fcsel(d(4), lo, x, cond::mi);
    a_.fcmp(d(4), hi);
    const dreg r = target(s);
    a_.fcsel(r, hi, d(4), cond::gt);
    set(s, r);
  }

  // An operation without inline code: its function is called per the
  // AAPCS64 with the arguments in d0..d2. d8..d15 keep their low halves,
  // the slots below the arguments in d16..d31 are saved and restored.
  void call(operation op, int depth) {
    const int arity = kOperations[op].pops;
    const int result = depth - arity;
    for (int k = 0; k < arity; ++k) {
      const int s = result + k;
      if (std::optional<double>& c = constantOf(s)) {
        a_.ldrConstant(d(k), *c);
        c.reset();
      } else if (int8_t& from = registers_[static_cast<size_t>(s)]; from >= 0) {
        a_.fmov(d(k), d(from));
        from = -1;
      } else if (inRegister(s)) {
        a_.fmov(d(k), slotRegister(s));
      } else {
        a_.ldr(d(k), kSp, slotOffset(s));
      }
    }
    const int live = std::min(result, kRegisterSlots);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.str(slotRegister(s), kSp, savedOffset(s));
    for (int64_t c : activeCallerSavedResidents())
      a_.str(residentOf(c), kSp, savedOffset(residentOf(c).n - 8));
    a_.str(kData, kSp, savedOffset(kRegisterSlots));
    a_.movImmediate(kX16, reinterpret_cast<uint64_t>(kCalled[op]));
    a_.blr(kX16);
    for (int s = kFirstCallerSaved; s < live; ++s) a_.ldr(slotRegister(s), kSp, savedOffset(s));
    for (int64_t c : activeCallerSavedResidents())
      a_.ldr(residentOf(c), kSp, savedOffset(residentOf(c).n - 8));
    a_.ldr(kData, kSp, savedOffset(kRegisterSlots));
    set(result, inRegister(result) ? slotRegister(result) : d(0));
    if (inRegister(result)) a_.fmov(slotRegister(result), d(0));
  }

  // The resident cells in d16..d30, which a call may change.
  std::vector<int64_t> activeCallerSavedResidents() const {
    std::vector<int64_t> out;
    if (!residentsActive_) return out;
    for (int64_t c : residents_) {
      if (residentOf(c).n >= 16) out.push_back(c);
    }
    return out;
  }

  uint32_t savedOffset(int s) const { return static_cast<uint32_t>(saveAt_ + 8 * (s - kFirstCallerSaved)); }

  std::span<const instruction> code_;
  std::span<const int> depths_;
  size_t cellCount_;
  size_t firstLocal_;
  size_t localEnd_;
  assembler a_;
  std::vector<label> labels_;
  std::vector<uint8_t> isTarget_;
  std::vector<int8_t> registers_;  // per slot: the register of the cell whose value it waits to read, or -1
  std::vector<int8_t> resident_;   // per cell: its register in the block entry, or -1
  std::vector<int64_t> residents_;
  bool residentsActive_ = false;
  // Per register: the kinds its value may be stored as unchecked, known
  // for the cells' registers from their last store on the path here.
  std::array<storable, 32> storable_{};
  bool probing_ = false;
  cellUses found_;
  std::vector<std::optional<double>> constants_;  // per slot: its value while known here and not yet in place
  std::optional<double> channel_;
  label fault_ = 0;
  bool hasCall_ = false;
  bool channelWritten_ = false;
  int slotRegisters_ = 0;
  int memorySlots_ = 0;
  int saveAt_ = 0;
  int frame_ = 0;
};

}  // namespace

generatedCode generate(std::span<const instruction> code, std::span<const int> depths, size_t cellCount,
                       size_t firstLocal, size_t localEnd) {
  const cellUses found = generator(code, depths, cellCount, firstLocal, localEnd, nullptr).probe();
  return generator(code, depths, cellCount, firstLocal, localEnd, &found).run();
}

}  // namespace quirnel::arm64
