// Execution of a compiled script: one run of the translated program per
// sample. The dispatch loop lives in this file so that it inlines into
// Sample() and a run costs no extra call.
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>

#include "base/format.h"
#include "engine/floating_point_mode.h"
#include "engine/native_code.h"
#include "engine/program.h"
#include "engine/script.h"

namespace quirnel {
namespace {

// The conversions a store makes; false when the value may not be stored.
inline bool ToDouble(double& v) { return std::isfinite(v); }
inline bool ToSingle(double& v) {
  // Magnitudes from FLT_MAX plus half an ulp upward round to infinity; testing
  // first keeps the narrowing conversion inside float's range.
  if (!(std::fabs(v) < 3.4028235677973366e38)) return false;
  v = static_cast<double>(static_cast<float>(v));
  return true;
}
inline bool ToInteger(double& v) {
  if (!(v >= -2147483648.0 && v <= 2147483647.0)) return false;
  v = std::trunc(v);
  return true;
}

// The element cell of an array access; false for an invalid index, whose
// offset from the lowest bound then goes to `bad`.
inline bool ElementCell(const FastOp& op, double index, int32_t& cell, double& bad) {
  double d = index - op.first;
  if (!(d >= 0.0 && d < op.count)) {
    bad = d;
    return false;
  }
  auto k = static_cast<int32_t>(d);
  if (static_cast<double>(k) != d) {
    bad = d;
    return false;
  }
  cell = op.cell + k;
  return true;
}

// Counts a faulted run in a fault record and keeps the first fault's site
// and (for an index) the index less the array's lowest bound, as the
// machine code does.
inline void RecordFault(double* record, int64_t site, double index = 0.0) {
  record[0] += 1.0;
  if (record[1] == 0.0) {
    record[1] = static_cast<double>(site + 1);
    record[2] = index;
  }
}

bool Interpret(const Program& compiled, double* cell_base, double* record) noexcept;

// An index as the fault report names it: whole numbers in full, fractions
// to ten digits (the index went through a subtraction of the lowest bound
// and back), NaN for an undefined one.
std::string IndexText(double index) {
  if (std::isnan(index)) return "NaN";
  if (std::isinf(index)) return index > 0 ? "infinity" : "-infinity";
  if (index == std::trunc(index) && std::fabs(index) < 9007199254740992.0) {
    return base::Sprintf("%d", static_cast<int64_t>(index));
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.10g", index);
  return text;
}

const char* KindName(Scalar kind) {
  switch (kind) {
    case kScalarSingle: return "Single";
    case kScalarInteger: return "Integer";
    default: return "Double";
  }
}

}  // namespace

std::string FaultReport::Text() const {
  if (samples == 0) return {};
  const char* unit = frames ? (samples == 1 ? "frame" : "frames") : (samples == 1 ? "sample" : "samples");
  std::string text = base::Sprintf("%d %s faulted", samples, unit);
  if (what.empty()) return text;
  if (at.line > 0) return text + base::Sprintf("; first at %d:%d, %s", at.line, at.column, what);
  return text + "; first: " + what;
}

void Script::ForgetFaults() noexcept {
  double* const record = cells.FaultRecord();
  std::fill(record, record + kFaultRecordCells, 0.0);
  faults_.Clear();
}

FaultReport Script::ReportFaults() const {
  FaultReport r;
  r.samples = faults_.Samples();
  r.frames = entry == EntryKind::kFrame;
  const int64_t site = faults_.FirstSite();
  if (r.samples == 0 || site < 0 || static_cast<size_t>(site / 2) >= code.size()) return r;
  const Instruction& ins = code[static_cast<size_t>(site / 2)];
  const Variable& v = ins.variable;
  r.at = ins.at;
  if (site % 2 == static_cast<int64_t>(FaultCheck::kIndex)) {
    r.what = base::Sprintf("array index %s outside %d..%d", IndexText(faults_.FirstIndex() + v.first),
                           v.first, v.first + v.count - 1);
  } else if (v.kind == kScalarDouble) {
    r.what = "assignment of a value that is not a finite number";
  } else {
    r.what = base::Sprintf("assignment of a value outside %s's range", KindName(v.kind));
  }
  return r;
}

double Evaluate(Operation op, double a, double b) {
  switch (op) {
#define QUIRNEL_SHAPE_Special(name)
#define QUIRNEL_SHAPE_Unary(name)
#define QUIRNEL_SHAPE_Ternary(name)
#define QUIRNEL_SHAPE_Binary(name) \
  case kOp##name:                  \
    return Compute##name(a, b, 0.0);
#define QUIRNEL_CASE(name, text, syntax, word, precedence, shape, ...) QUIRNEL_SHAPE_##shape(name)
    QUIRNEL_OPERATIONS(QUIRNEL_CASE)
#undef QUIRNEL_CASE
#undef QUIRNEL_SHAPE_Special
#undef QUIRNEL_SHAPE_Unary
#undef QUIRNEL_SHAPE_Ternary
#undef QUIRNEL_SHAPE_Binary
    default: throw std::invalid_argument("invalid Quirnel operation");
  }
}

// The dispatch loop uses computed goto (a GCC and Clang extension): one
// indirect jump per operation, each predicted on its own.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"

double Script::Sample(int64_t channel, double input) noexcept {
  RefreshKnobs();
  double* const c = cells.data();
  c[0] = static_cast<double>(channel);
  // Two separate 8-byte stores: merged into one 16-byte store, the program's
  // 8-byte loads of the data cell would miss store-to-load forwarding and
  // stall on every call.
  asm volatile("" ::: "memory");
  c[1] = input;
  std::fill(c + first_local, c + ClearedEnd(), 0.0);
  double* const record = cells.FaultRecord();
  const NativeCode* native = compiled.native.get();
  const bool finished = native != nullptr ? native->Run(c) : Interpret(compiled, c, record);
  faults_.Take(record);
  return finished ? c[1] : input;
}

void Script::Frame(double& left, double& right) noexcept {
  RefreshKnobs();
  double* const c = cells.data();
  c[0] = left;
  asm volatile("" ::: "memory");
  c[1] = right;
  std::fill(c + first_local, c + ClearedEnd(), 0.0);
  double* const record = cells.FaultRecord();
  const NativeCode* native = compiled.native.get();
  const bool finished = native != nullptr ? native->Run(c) : Interpret(compiled, c, record);
  faults_.Take(record);
  if (finished) {
    left = c[0];
    right = c[1];
  }
}

void Script::StartKnobs() {
  knobs_seen_.resize(knobs.inputs.size());
  for (size_t k = 0; k < knobs.inputs.size(); ++k) {
    knobs_seen_[k] = std::bit_cast<uint64_t>(cells[static_cast<size_t>(knobs.inputs[k])]);
  }
  knobs.Run(cells.data());
}

// Inputs are compared by their bits: a knob that keeps its value (as the
// processor gives every knob again for each piece of a block) costs a
// comparison, and a not-a-number input does not count as changing forever.
void Script::RefreshChangedKnobs() noexcept {
  const double* const c = cells.data();
  bool changed = false;
  for (size_t k = 0; k < knobs.inputs.size() && k < knobs_seen_.size(); ++k) {
    const uint64_t now = std::bit_cast<uint64_t>(c[knobs.inputs[k]]);
    changed = changed || now != knobs_seen_[k];
    knobs_seen_[k] = now;
  }
  if (changed) knobs.Run(cells.data());
}

void Script::SetHost(const HostState& host) noexcept {
  host_ = host;
  host_moves_ = false;
  if (host.playing) {
    for (const HostCell& h : host_cells) host_moves_ = host_moves_ || HostValueMoves(h.value);
  }
  beats_per_sample_ = host.playing && host.sample_rate > 0.0 ? host.tempo / (60.0 * host.sample_rate) : 0.0;
  host_frame_ = 0;
  WriteHostCells(0);
}

void Script::WriteHostCells(size_t frame) noexcept {
  const double step = host_.playing ? static_cast<double>(frame) : 0.0;
  for (const HostCell& h : host_cells) {
    cells[static_cast<size_t>(h.cell)] = HostValueOf(h.value, host_, step, beats_per_sample_);
  }
}

void Script::SetParameter(size_t index, double plain) noexcept {
  for (const ParameterCell& p : parameter_cells) {
    if (p.index == index) cells[static_cast<size_t>(p.cell)] = plain;
  }
}

base::ParameterCurve ParameterDeclaration::Curve() const noexcept {
  base::ParameterCurve curve =
      steps >= 1 ? base::ParameterCurve::Stepped(minimum, maximum, steps)
                 : base::ParameterCurve::Continuous(minimum, maximum,
                                                    logarithmic ? LogarithmicFactor(minimum, maximum) : 0.0);
  return curve.PinDefault(default_value);
}

double ParameterDeclaration::Position(double value) const noexcept { return Curve().Position(value); }

double ParameterDeclaration::Plain(double normalized) const noexcept { return Curve().Plain(normalized); }

double RateExpression::At(double sample_rate) const noexcept {
  if (infinite) return std::numeric_limits<double>::infinity();
  // The compiler nests no deeper than kMaxDepth, so the stack holds every
  // operand a declaration can keep waiting.
  std::array<double, kMaxDepth + 2> stack{};
  size_t top = 0;
  for (const Term& t : terms) {
    if (t.step == Step::kNumber || t.step == Step::kSampleRate) {
      if (top == stack.size()) return std::numeric_limits<double>::quiet_NaN();
      stack[top++] = t.step == Step::kNumber ? t.number : sample_rate;
      continue;
    }
    if (t.step == Step::kNegate) {
      if (top < 1) return std::numeric_limits<double>::quiet_NaN();
      stack[top - 1] = -stack[top - 1];
      continue;
    }
    if (top < 2) return std::numeric_limits<double>::quiet_NaN();
    const double b = stack[--top];
    double& a = stack[top - 1];
    switch (t.step) {
      case Step::kAdd: a = a + b; break;
      case Step::kSubtract: a = a - b; break;
      case Step::kMultiply: a = a * b; break;
      default: a = a / b; break;
    }
  }
  return top == 1 ? stack[0] : std::numeric_limits<double>::quiet_NaN();
}

void Script::SampleBlock(const double* in, double* out, size_t count) noexcept {
  const ScriptFloatingPointMode mode;
  RefreshKnobs();
  if (host_moves_) {
    // The positions change from frame to frame: one frame at a time.
    for (size_t i = 0; i < count; ++i) {
      WriteHostCells(host_frame_++);
      RunFrame(in + 2 * i, out + 2 * i);
    }
    WriteHostCells(host_frame_);
    return;
  }
  if (const NativeCode* native = compiled.native.get()) {
    native->RunBlock(cells.data(), in, out, count);
    faults_.Take(cells.FaultRecord());
    return;
  }
  for (size_t i = 0; i < count; ++i) RunFrame(in + 2 * i, out + 2 * i);
}

bool Script::SampleFloatChannels(const float* const in[2], float* const out[2], size_t count) noexcept {
  const NativeCode* native = compiled.native.get();
  if (native == nullptr || host_moves_) return false;
  const ScriptFloatingPointMode mode;
  // The conversions happen inside script code's mode here; a caller in
  // another (flushing subnormals, rounding otherwise) converts in its own.
  if (mode.Changed()) return false;
  RefreshKnobs();
  native->RunFloatChannels(cells.data(), in, out, count);
  faults_.Take(cells.FaultRecord());
  return true;
}

bool Script::SampleDoubleChannels(const double* const in[2], double* const out[2], size_t count) noexcept {
  const NativeCode* native = compiled.native.get();
  if (native == nullptr || host_moves_) return false;
  const ScriptFloatingPointMode mode;
  RefreshKnobs();
  native->RunDoubleChannels(cells.data(), in, out, count);
  faults_.Take(cells.FaultRecord());
  return true;
}

void Script::RunFrame(const double* in, double* out) noexcept {
  if (entry == EntryKind::kFrame) {
    double left = in[0];
    double right = in[1];
    Frame(left, right);
    out[0] = left;
    out[1] = right;
    return;
  }
  const double right = in[1];  // `out` may be `in`
  out[0] = Sample(0, in[0]);
  out[1] = Sample(1, right);
}

namespace {

// Kept out of Sample() so that the native path does not pay for the
// interpreter's frame and saved registers.
[[gnu::noinline]] bool Interpret(const Program& compiled, double* const cell_base,
                                 double* const record) noexcept {
  static const void* const kLabels[] = {&&End,
                                        &&Push,
                                        &&Load,
                                        &&LoadIndexed,
                                        &&LoadIndexedByCell,
                                        &&StoreDouble,
                                        &&StoreSingle,
                                        &&StoreInteger,
                                        &&StoreIndexedDouble,
                                        &&StoreIndexedSingle,
                                        &&StoreIndexedInteger,
                                        &&StoreIndexedDoubleCell,
                                        &&StoreIndexedSingleCell,
                                        &&StoreIndexedIntegerCell,
                                        &&StoreIndexedDoubleConstant,
                                        &&StoreIndexedSingleConstant,
                                        &&StoreIndexedIntegerConstant,
                                        &&Jump,
                                        &&JumpIfFalse,
#define QUIRNEL_FORM_LABEL(name, form) &&name##_##form,
#define QUIRNEL_SHAPE_Special(name)
#define QUIRNEL_SHAPE_Unary(name) &&name,
#define QUIRNEL_SHAPE_Ternary(name) &&name,
#define QUIRNEL_SHAPE_Binary(name) QUIRNEL_OPERAND_FORMS(QUIRNEL_FORM_LABEL, name)
#define QUIRNEL_LABELS(name, text, syntax, word, precedence, shape, ...) QUIRNEL_SHAPE_##shape(name)
                                        QUIRNEL_OPERATIONS(QUIRNEL_LABELS)
#undef QUIRNEL_LABELS
#undef QUIRNEL_SHAPE_Special
#undef QUIRNEL_SHAPE_Unary
#undef QUIRNEL_SHAPE_Ternary
#undef QUIRNEL_SHAPE_Binary
#undef QUIRNEL_FORM_LABEL
  };
  static_assert(sizeof kLabels / sizeof kLabels[0] == static_cast<size_t>(kFastCodeCount));

  // Values below the top live in `stack`; `sp` points at the one just under
  // `top`. The first push parks the initial (meaningless) top in slot 1.
  double stack[kStackSize + 2];
  double* sp = stack;
  double top = 0.0;
  const FastOp* const ops = compiled.ops.data();
  const FastOp* ip = ops;
  int32_t cell = 0;
  double value = 0.0;
  double bad_index = 0.0;

#define DISPATCH() goto* kLabels[static_cast<uint8_t>(ip->code)]
#define NEXT()  \
  do {          \
    ++ip;       \
    DISPATCH(); \
  } while (0)

  DISPATCH();

End:
  return true;
FaultValue:
  RecordFault(record, FaultSite(ip->site, FaultCheck::kValue));
  return false;
FaultIndex:
  RecordFault(record, FaultSite(ip->site, FaultCheck::kIndex), bad_index);
  return false;
Push:
  *++sp = top;
  top = ip->number;
  NEXT();
Load:
  *++sp = top;
  top = cell_base[ip->cell];
  NEXT();
LoadIndexed:
  if (!ElementCell(*ip, top, cell, bad_index)) goto FaultIndex;
  top = cell_base[cell];
  NEXT();
LoadIndexedByCell:
  if (!ElementCell(*ip, cell_base[ip->index], cell, bad_index)) goto FaultIndex;
  *++sp = top;
  top = cell_base[cell];
  NEXT();
StoreDouble:
  if (!ToDouble(top)) goto FaultValue;
  cell_base[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreSingle:
  if (!ToSingle(top)) goto FaultValue;
  cell_base[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreInteger:
  if (!ToInteger(top)) goto FaultValue;
  cell_base[ip->cell] = top;
  top = *sp--;
  NEXT();
StoreIndexedDouble:
  if (!ToDouble(top)) goto FaultValue;
  goto StoreIndexedWrite;
StoreIndexedSingle:
  if (!ToSingle(top)) goto FaultValue;
  goto StoreIndexedWrite;
StoreIndexedInteger:
  if (!ToInteger(top)) goto FaultValue;
StoreIndexedWrite:
  if (!ElementCell(*ip, *sp, cell, bad_index)) goto FaultIndex;
  cell_base[cell] = top;
  top = sp[-1];
  sp -= 2;
  NEXT();
StoreIndexedDoubleCell:
  value = cell_base[ip->left];
  if (!ToDouble(value)) goto FaultValue;
  goto StoreIndexedByCell;
StoreIndexedSingleCell:
  value = cell_base[ip->left];
  if (!ToSingle(value)) goto FaultValue;
  goto StoreIndexedByCell;
StoreIndexedIntegerCell:
  value = cell_base[ip->left];
  if (!ToInteger(value)) goto FaultValue;
  goto StoreIndexedByCell;
StoreIndexedDoubleConstant:
  value = ip->number;
  if (!ToDouble(value)) goto FaultValue;
  goto StoreIndexedByCell;
StoreIndexedSingleConstant:
  value = ip->number;
  if (!ToSingle(value)) goto FaultValue;
  goto StoreIndexedByCell;
StoreIndexedIntegerConstant:
  value = ip->number;
  if (!ToInteger(value)) goto FaultValue;
StoreIndexedByCell:
  if (!ElementCell(*ip, cell_base[ip->index], cell, bad_index)) goto FaultIndex;
  cell_base[cell] = value;
  NEXT();
Jump:
  ip = ops + ip->target;
  DISPATCH();
JumpIfFalse : {
  double v = top;
  top = *sp--;
  if (v == 0.0) {
    ip = ops + ip->target;
    DISPATCH();
  }
  NEXT();
}

// Operand fetches of the fused forms. An indexed operand may fault.
#define QUIRNEL_RIGHT_K(r) const double r = ip->number;
#define QUIRNEL_RIGHT_C(r) const double r = cell_base[ip->cell];
#define QUIRNEL_RIGHT_I(r)                                                       \
  if (!ElementCell(*ip, cell_base[ip->index], cell, bad_index)) goto FaultIndex; \
  const double r = cell_base[cell];
#define QUIRNEL_LEFT_K(l) const double l = ip->left_number;
#define QUIRNEL_LEFT_C(l) const double l = cell_base[ip->left];

#define QUIRNEL_STACK_FORM(name, right) \
  name##_S##right : {                   \
    QUIRNEL_RIGHT_##right(b);           \
    top = Compute##name(top, b, 0.0);   \
    NEXT();                             \
  }
#define QUIRNEL_PUSH_FORM(name, left, right) \
  name##_##left##right : {                   \
    QUIRNEL_RIGHT_##right(b);                \
    QUIRNEL_LEFT_##left(a);                  \
    *++sp = top;                             \
    top = Compute##name(a, b, 0.0);          \
    NEXT();                                  \
  }
#define QUIRNEL_SHAPE_Special(name)
#define QUIRNEL_SHAPE_Unary(name)       \
  name : {                              \
    top = Compute##name(top, 0.0, 0.0); \
    NEXT();                             \
  }
#define QUIRNEL_SHAPE_Ternary(name) \
  name : {                          \
    const double b = *sp--;         \
    const double a = *sp--;         \
    top = Compute##name(a, b, top); \
    NEXT();                         \
  }
#define QUIRNEL_SHAPE_Binary(name)    \
  name##_SS : {                       \
    const double a = *sp--;           \
    top = Compute##name(a, top, 0.0); \
    NEXT();                           \
  }                                   \
  QUIRNEL_STACK_FORM(name, K)         \
  QUIRNEL_STACK_FORM(name, C)         \
  QUIRNEL_STACK_FORM(name, I)         \
  QUIRNEL_PUSH_FORM(name, K, K)       \
  QUIRNEL_PUSH_FORM(name, K, C)       \
  QUIRNEL_PUSH_FORM(name, K, I)       \
  QUIRNEL_PUSH_FORM(name, C, K)       \
  QUIRNEL_PUSH_FORM(name, C, C)       \
  QUIRNEL_PUSH_FORM(name, C, I)
#define QUIRNEL_HANDLERS(name, text, syntax, word, precedence, shape, ...) QUIRNEL_SHAPE_##shape(name)
  QUIRNEL_OPERATIONS(QUIRNEL_HANDLERS)
#undef QUIRNEL_SHAPE_Special
#undef QUIRNEL_SHAPE_Unary
#undef QUIRNEL_SHAPE_Ternary
#undef QUIRNEL_SHAPE_Binary
#undef QUIRNEL_HANDLERS
#undef QUIRNEL_PUSH_FORM
#undef QUIRNEL_STACK_FORM
#undef QUIRNEL_RIGHT_K
#undef QUIRNEL_RIGHT_C
#undef QUIRNEL_RIGHT_I
#undef QUIRNEL_LEFT_K
#undef QUIRNEL_LEFT_C
#undef NEXT
#undef DISPATCH
}

}  // namespace

#pragma GCC diagnostic pop

}  // namespace quirnel
