// A single-pass recursive-descent compiler that emits stack-machine code as
// it parses: no syntax tree, no optimisation. Each grammar rule is one
// method below, in the order program, parameters, declarations, type,
// block, statement, reference, expression, operand.
//
// Error handling follows one rule: the first fault is recorded and every
// later one is ignored. Once an error is recorded no token is read any more,
// Take() answers false and Fail() does nothing, so parsing runs on to its end
// without effect and Compile() reports the first fault.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <map>
#include <optional>
#include <set>

#include "base/c_number.h"
#include "base/format.h"
#include "engine/floating_point_mode.h"
#include "engine/lexer.h"
#include "engine/rate_analysis.h"
#include "engine/script.h"

namespace quirnel {
namespace {

// The infix operator spelt `text`, from the operation table.
std::optional<Operation> FindOperator(std::string_view text) {
  for (size_t op = 0; op < kOperationCount; ++op) {
    if (kOperations[op].syntax == OperationSyntax::kInfix && kOperations[op].word == text) {
      return static_cast<Operation>(op);
    }
  }
  return std::nullopt;
}

// The predeclared function spelt `name`.
std::optional<Operation> FindFunction(std::string_view name) {
  for (size_t op = 0; op < kOperationCount; ++op) {
    if (kOperations[op].syntax == OperationSyntax::kCall && kOperations[op].word == name) {
      return static_cast<Operation>(op);
    }
  }
  return std::nullopt;
}

std::optional<HostValue> FindHostValue(std::string_view name) {
  for (size_t k = 0; k < static_cast<size_t>(HostValue::kCount); ++k) {
    if (kHostValueNames[k] == name) return static_cast<HostValue>(k);
  }
  return std::nullopt;
}

constexpr std::string_view kPiName = "pi";
// The most tokens one compile reads, counting every expanded call's body.
constexpr size_t kMaxTokensRead = size_t{1} << 22;
constexpr double kPi = 3.141592653589793;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool StartsWord(std::string_view text) {
  return !text.empty() &&
         ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') || text[0] == '_');
}

// Whether a number token has the literal's full form: digits, an optional
// fraction, and an exponent with at least one digit if one is started.
bool WellFormedNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && IsDigit(t[i])) ++i;
  if (i == 0) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && IsDigit(t[i])) ++i;
  }
  if (i < t.size() && t[i] == 'e') {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = i;
    while (i < t.size() && IsDigit(t[i])) ++i;
    if (i == digits) return false;
  }
  return i == t.size();
}

// Converts a decimal literal, correctly rounded and independent of the
// process locale. Underflow gives zero or a subnormal; overflow is refused.
bool ParseNumber(std::string_view t, double& value) {
  return WellFormedNumber(t) && base::ReadCLocaleDouble(t, value) && std::isfinite(value);
}

using Table = std::map<std::string, Variable, std::less<>>;

// The pure operations as one signature, for folding constant expressions
// with the same arithmetic the program would run.
using ComputeFunction = double (*)(double, double, double);
constexpr ComputeFunction kComputes[] = {
#define QUIRNEL_COMPUTE(name, ...) &Compute##name,
    QUIRNEL_OPERATIONS(QUIRNEL_COMPUTE)
#undef QUIRNEL_COMPUTE
};

// The names of the entry procedures, which a `procedure` may not declare
// as a script's own.
bool IsEntryName(std::string_view name) { return name == "vstprocesssample" || name == "vstprocessframe"; }

Instruction Plain(Operation op, double number = 0.0) {
  Instruction ins;
  ins.op = op;
  ins.number = number;
  return ins;
}

Instruction Access(Operation op, const Variable& v) {
  Instruction ins;
  ins.op = op;
  ins.variable = v;
  return ins;
}

// `ins` placed at the name token `name`, for fault reports. Sources are at
// most 131072 bytes, so lines and columns fit.
Instruction At(Instruction ins, const Token& name) {
  ins.at = {static_cast<int32_t>(name.line), static_cast<int32_t>(name.column)};
  return ins;
}

class Compiler {
 public:
  Compiler(std::string_view source, const CompileOptions& options) : lex_(source), options_(options) {}

  // The first error as a record; meaningful once Program() has failed.
  const CompileError& FirstError() const { return first_; }

  base::Result<Script> Program(std::string_view source) {
    Advance();
    FindRoutineNames();
    ConstSection();
    if (!ParameterSection()) RateDeclarations();
    ConstSection();
    Declarations(globals_);
    int64_t first_local = cell_count_;
    Routines();
    Header();
    Declarations(locals_);
    local_end_ = cell_count_;
    Block();
    Tail();
    if (err_) return err_;
    Script s;
    s.source = std::string(source);
    s.code = std::move(code_);
    s.cells = CellMemory(static_cast<size_t>(cell_count_));
    s.first_local = first_local;
    s.entry = entry_;
    if (!host_cells_.empty() || !parameter_cells_.empty()) {
      s.local_end = local_end_;
      s.host_cells = host_cells_;
      s.SetHost(HostState{});
    }
    for (const auto& [base, values] : tables_) {
      std::copy(values.begin(), values.end(), s.cells.begin() + base);
    }
    s.worst_case_operations = static_cast<int64_t>(cost_);
    s.memory_cells = cell_count_;
    // Trivially destroyed, so no late call can reach a destroyed counter.
    static std::atomic<uint64_t> serials{0};
    s.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    s.parameters = std::move(parameters_);
    s.parameter_cells = parameter_cells_;
    s.latency = std::move(latency_);
    s.tail = std::move(tail_);
    for (const auto& [name, v] : globals_) {
      s.globals.push_back({name, v.base, v.array, v.kind == kScalarInteger});
    }
    std::sort(s.globals.begin(), s.globals.end(),
              [](const WatchedGlobal& left, const WatchedGlobal& right) { return left.cell < right.cell; });
    for (const ParameterCell& p : s.parameter_cells) {
      s.cells[static_cast<size_t>(p.cell)] = s.parameters[p.index].default_value;
    }
    if (options_.separate_rates) SeparateKnobs(s);
    s.compiled = Translate(
        s.code, s.cells.size(), static_cast<size_t>(first_local),
        s.local_end >= 0 ? static_cast<size_t>(s.local_end) : static_cast<size_t>(local_end_), entry_);
    return s;
  }

 private:
  // Nesting guard for statement, expression and operand: raises the depth on
  // entry, lowers it on exit, and reports whether the rule may go on.
  class Nested {
   public:
    explicit Nested(Compiler& c) : c_(c) {
      if (++c_.depth_ > kMaxDepth) c_.Fail("script expressions or blocks are nested too deeply");
    }
    ~Nested() { --c_.depth_; }
    bool TooDeep() const { return c_.depth_ > kMaxDepth; }

   private:
    Compiler& c_;
  };

  // Computes the values of constants alone now, and those of knobs and host
  // values that hold for a block (not the positions, which move with every
  // frame) once whenever one of them changes, in cells after all others.
  void SeparateKnobs(Script& s) {
    std::vector<int64_t> inputs;
    for (const ParameterCell& p : parameter_cells_) inputs.push_back(p.cell);
    for (const HostCell& h : host_cells_) {
      if (!HostValueMoves(h.value)) inputs.push_back(h.cell);
    }
    int64_t cells = cell_count_;
    s.knobs = SeparateRates(s.code, inputs, s.first_local, local_end_, cells);
    if (cells == cell_count_ && s.knobs.local_end < 0) return;
    if (cells != cell_count_) {
      CellMemory grown(static_cast<size_t>(cells));
      std::copy(s.cells.begin(), s.cells.end(), grown.begin());
      s.cells = std::move(grown);
    }
    // The cells computed ahead are not locals: they keep their values.
    s.local_end = s.knobs.local_end >= 0 ? s.knobs.local_end : local_end_;
    s.StartKnobs();
  }

  // --- token handling -----------------------------------------------------

  void Advance() {
    if (err_) return;
    TokenResult r = lex_.Next();
    if (r.err) {
      // The lexer's text leads with the token's position.
      std::string_view said = r.err.Message();
      const std::string position = base::Sprintf("%d:%d: ", r.tok.line, r.tok.column);
      if (said.starts_with(position)) said.remove_prefix(position.size());
      first_ = CompileError{r.tok.line, r.tok.column, std::string(said), {}, CompileErrorKind::kGeneral};
      err_ = r.err;
      return;
    }
    last_ = std::move(token_);
    token_ = std::move(r.tok);
    // Calls compile their bodies again; bodies without instructions (an
    // empty procedure) would let calls of calls multiply the work unseen.
    if (++tokens_read_ > kMaxTokensRead) {
      ReportAt(
          cost_at_ ? *cost_at_ : token_, CompileErrorKind::kGeneral, {},
          base::Sprintf("script expands its calls too far: more than %d words compiled", kMaxTokensRead));
    }
  }

  bool Take(std::string_view text) {
    if (err_ || token_.text != text) return false;
    Advance();
    return true;
  }

  void Expect(std::string_view text) {
    if (!Take(text)) Fail("expected %q, found %q", text, token_.text);
  }

  // The token after the current one, without reading it; empty where the
  // lexer would fail.
  std::string NextText() const {
    Lexer ahead = lex_;
    TokenResult r = ahead.Next();
    return r.err ? std::string() : r.tok.text;
  }

  // Whether the current word opens the new syntax it names: a word that the
  // script declares as a name of its own keeps meaning that name.
  bool Keyword(std::string_view word) const {
    if (err_ || token_.text != word) return false;
    if (!Declared(word)) return true;
    const std::string next = NextText();
    return next != ":=" && next != "[";
  }

  template <class... Args>
  void Fail(std::string_view format, const Args&... args) {
    Report(CompileErrorKind::kGeneral, {}, base::Sprintf(format, args...));
  }

  void Report(CompileErrorKind kind, const std::string& name, std::string message) {
    ReportAt(token_, kind, name, std::move(message));
  }

  void ReportAt(const Token& at, CompileErrorKind kind, const std::string& name, std::string message) {
    if (err_) return;
    first_ = CompileError{at.line, at.column, std::move(message), name, kind};
    err_ = base::Error::New(first_.Text());
  }

  std::string Identifier() {
    if (!err_ && StartsWord(token_.text)) {
      std::string name = token_.text;
      Advance();
      return name;
    }
    Fail("expected an identifier");
    return {};
  }

  int64_t Emit(Instruction ins) {
    if (code_.size() >= kMaxInstructions) {
      ReportAt(cost_at_ ? *cost_at_ : token_, CompileErrorKind::kGeneral, {},
               base::Sprintf("script has more than %d instructions", kMaxInstructions));
      return -1;
    }
    cost_ += multiplier_;
    if (cost_ > static_cast<double>(kMaxOperationsPerSample)) {
      ReportAt(cost_at_ ? *cost_at_ : token_, CompileErrorKind::kGeneral, {},
               base::Sprintf("script needs more than %d operations per sample in the worst case",
                             kMaxOperationsPerSample));
      return -1;
    }
    code_.push_back(ins);
    return static_cast<int64_t>(code_.size()) - 1;
  }

  void PatchTarget(int64_t jump) {
    if (jump >= 0) code_[static_cast<size_t>(jump)].target = static_cast<int64_t>(code_.size());
  }

  // --- parameters ---------------------------------------------------------
  //
  // A script may open with a section of parameters that the host shows and
  // automates, one declaration each:
  //   Cutoff : 20 .. 20000 = 1000 'Hz' log;
  //   Steps : 1 .. 16 = 4 integer;
  //   Shape : (Sine, Triangle, Square) = Triangle;
  // The word `parameters` opens the section only as the script's first word
  // (no script could start with anything but `var` or `procedure` before),
  // and quotes make texts only inside it, so every name stays free for the
  // script's own variables elsewhere.

  // Whether the script has the section.
  bool ParameterSection() {
    if (err_ || token_.text != "parameters") return false;
    lex_.texts = true;
    Advance();
    while (!err_ && token_.text != "var" && token_.text != "procedure" && !SectionOpens()) Parameter();
    lex_.texts = false;
    return true;
  }

  void Parameter() {
    const Token at = token_;
    const std::string spelt(lex_.Spelling(token_));
    const std::string name = Identifier();
    if (err_) return;
    // `latency =` and `tail =` declare those among the parameters; with a
    // colon they are parameters of those names.
    if (IsRateWord(name) && token_.text == "=") {
      RateDeclaration(at, name);
      return;
    }
    if (parameters_.size() >= kMaxParameters) {
      ReportAt(at, CompileErrorKind::kGeneral, {},
               base::Sprintf("script declares more than %d parameters", kMaxParameters));
      return;
    }
    Claim(at, name);
    params_.emplace(name, parameters_.size());
    Expect(":");
    ParameterDeclaration d;
    d.name = spelt;
    if (token_.text == "(") {
      Choice(name, d);
    } else {
      Range(d);
    }
    Expect(";");
    parameters_.push_back(std::move(d));
  }

  // `lo .. hi [= default]` and the modifiers: a unit text, `log`, `integer`.
  void Range(ParameterDeclaration& d) {
    const Token range_at = token_;
    const double lo = ParameterNumber();
    Expect("..");
    const double hi = ParameterNumber();
    if (!err_ && !(hi > lo && std::isfinite(hi - lo))) {
      ReportAt(range_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("invalid parameter range %v..%v", lo, hi));
    }
    d.minimum = lo;
    d.maximum = hi;
    d.default_value = lo;
    Token default_at = token_;
    if (Take("=")) {
      default_at = token_;
      d.default_value = ParameterNumber();
    }
    std::optional<Token> log_at;
    std::optional<Token> whole_at;
    bool unit = false;
    while (!err_) {
      if (!unit && token_.text.starts_with('\'')) {
        d.unit = TextOf(lex_.Spelling(token_));
        unit = true;
      } else if (!log_at && token_.text == "log") {
        log_at = token_;
      } else if (!whole_at && token_.text == "integer") {
        whole_at = token_;
      } else {
        break;
      }
      Advance();
    }
    if (err_) return;
    if (!(d.default_value >= lo && d.default_value <= hi)) {
      ReportAt(default_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("default %v is outside the range %v..%v", d.default_value, lo, hi));
    } else if (log_at && whole_at) {
      ReportAt(*whole_at, CompileErrorKind::kGeneral, {}, "an integer parameter cannot be logarithmic");
    } else if (log_at && !(lo > 0.0 && std::isfinite(hi / lo))) {
      ReportAt(*log_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("a logarithmic range must lie above 0, found %v..%v", lo, hi));
    } else if (whole_at) {
      for (const double bound : {lo, hi, d.default_value}) {
        if (bound != std::trunc(bound)) {
          ReportAt(*whole_at, CompileErrorKind::kGeneral, {},
                   base::Sprintf("an integer parameter needs whole numbers, found %v", bound));
          return;
        }
      }
      if (hi - lo > 2147483647.0) {
        ReportAt(range_at, CompileErrorKind::kGeneral, {},
                 base::Sprintf("invalid parameter range %v..%v", lo, hi));
        return;
      }
      d.steps = static_cast<int32_t>(hi - lo);
    }
    d.logarithmic = log_at.has_value();
  }

  // `(Option, ...) [= Option]`: plain values 0, 1, ... in the order given.
  void Choice(const std::string& name, ParameterDeclaration& d) {
    const Token list_at = token_;
    Advance();
    std::vector<std::string> names;
    do {
      const Token at = token_;
      const std::string spelt(lex_.Spelling(token_));
      const std::string option = Identifier();
      if (err_) return;
      if (names.size() >= kMaxOptions) {
        ReportAt(at, CompileErrorKind::kGeneral, {},
                 base::Sprintf("parameter %q has more than %d options", name, kMaxOptions));
        return;
      }
      Claim(at, option);
      constants_.emplace(option, static_cast<double>(names.size()));
      names.push_back(option);
      d.options.push_back(spelt);
    } while (Take(","));
    Expect(")");
    if (!err_ && names.size() < 2) {
      ReportAt(list_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("parameter %q needs at least two options", name));
    }
    d.minimum = 0.0;
    d.maximum = static_cast<double>(names.size()) - 1.0;
    d.steps = static_cast<int32_t>(names.size()) - 1;
    if (!Take("=")) return;
    const Token at = token_;
    const std::string option = Identifier();
    if (err_) return;
    const auto found = std::find(names.begin(), names.end(), option);
    if (found == names.end()) {
      ReportAt(at, CompileErrorKind::kGeneral, {}, base::Sprintf("%q is not an option of %q", option, name));
      return;
    }
    d.default_value = static_cast<double>(found - names.begin());
  }

  // A bound or default of a parameter: a number with an optional sign, or a
  // constant expression without comparisons (`=` follows a bound).
  double ParameterNumber() { return ConstantExpression(kFirstArithmeticPrecedence, Where::kParameter); }

  // The text between the quotes of a text token, '' read as one quote.
  static std::string TextOf(std::string_view quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      out.push_back(quoted[i]);
      if (quoted[i] == '\'') ++i;
    }
    return out;
  }

  // A parameter or option name, which must differ from every other one.
  void Claim(const Token& at, const std::string& name) {
    if (params_.contains(name) || constants_.contains(name) || globals_.contains(name)) {
      ReportAt(at, CompileErrorKind::kDuplicateVariable, name, base::Sprintf("duplicate name %q", name));
    }
  }

  // --- constants ----------------------------------------------------------
  //
  // `const N = 4096; Half = N div 2;` names numbers folded here with the
  // program's own arithmetic; `Taps : Array [0..2] of Double = (1, 2, 1);`
  // a table in cells of its own that the body only reads. The section may
  // stand before the parameters (whose ranges may then use it) or after
  // them; `const` opens it only where a section may open, so a variable of
  // that name keeps working.

  // Whether the current word opens a section or declaration here, rather
  // than naming a parameter (`Const : 0 .. 1;` stays a parameter).
  bool SectionOpens() const {
    if (err_ || (token_.text != "const" && token_.text != "function")) return false;
    const std::string next = NextText();
    return next != ":" && next != ",";
  }

  void ConstSection() {
    if (err_ || token_.text != "const") return;
    Advance();
    while (!err_ && StartsWord(token_.text)) {
      const std::string& t = token_.text;
      if (t == "parameters" || t == "var" || t == "procedure" || t == "function" || t == "begin" ||
          t == "const")
        break;
      ConstantDeclaration();
    }
  }

  void ConstantDeclaration() {
    const Token at = token_;
    const std::string name = Identifier();
    if (err_) return;
    if (Take(":")) {
      ConstantTable(at, name);
      return;
    }
    Expect("=");
    const Token value_at = token_;
    const double value = ConstantExpression(1, Where::kConstant);
    Expect(";");
    if (err_) return;
    if (!std::isfinite(value)) {
      ReportAt(value_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("the constant %q is not a finite number", name));
      return;
    }
    Claim(at, name);
    constants_.emplace(name, value);
  }

  // `Name : Array [lo..hi] of Kind = (value, ...);`, each value stored as a
  // store into a cell of that kind would store it.
  void ConstantTable(const Token& at, const std::string& name) {
    const Token type_at = token_;
    Variable v = Type();
    if (!err_ && !v.array) {
      ReportAt(type_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("the typed constant %q must be an array", name));
      return;
    }
    Expect("=");
    const Token list_at = token_;
    Expect("(");
    std::vector<double> values;
    while (!err_) {
      const Token value_at = token_;
      const double value = ConstantExpression(1, Where::kConstant);
      if (err_) return;
      std::optional<double> stored = StoredAs(v.kind, value);
      if (!stored) {
        ReportAt(value_at, CompileErrorKind::kGeneral, {},
                 base::Sprintf("%v cannot be stored in the table %q", value, name));
        return;
      }
      values.push_back(*stored);
      if (!Take(",")) break;
    }
    Expect(")");
    Expect(";");
    if (err_) return;
    if (static_cast<int64_t>(values.size()) != v.count) {
      ReportAt(list_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("the table %q needs %d values, found %d", name, v.count, values.size()));
      return;
    }
    Claim(at, name);
    if (err_) return;
    if (v.count > kMaxCells - cell_count_) {
      ReportAt(at, CompileErrorKind::kGeneral, {},
               base::Sprintf("script uses more than %d variable cells", kMaxCells));
      return;
    }
    v.base = cell_count_;
    v.read_only = true;
    cell_count_ += v.count;
    globals_.emplace(name, v);
    tables_.emplace_back(v.base, std::move(values));
  }

  // What a store of `value` into a cell of `kind` leaves there, or nothing
  // where that store would fault or depend on the floating-point mode.
  static std::optional<double> StoredAs(Scalar kind, double value) {
    if (!std::isfinite(value)) return std::nullopt;
    switch (kind) {
      case kScalarDouble: return value;
      case kScalarSingle: {
        if (!(std::fabs(value) < 3.4028234663852886e38)) return std::nullopt;
        const auto f = static_cast<double>(static_cast<float>(value));
        if (f != 0.0 && std::fabs(f) < 0x1p-126) return std::nullopt;
        return f;
      }
      case kScalarInteger:
        if (!(value >= -2147483648.0 && value <= 2147483647.0) || std::trunc(value) != value)
          return std::nullopt;
        return value;
    }
    return std::nullopt;
  }

  // Where a constant expression stands, for the message when it is not one.
  enum class Where : uint8_t { kConstant, kParameter, kArrayBound, kLoopBound };

  // Above the comparisons: the operators a bound before `=` may use.
  static constexpr int kFirstArithmeticPrecedence = 2;

  // A constant expression, folded: numbers, constants, Pi, true and false,
  // the operators and the predeclared functions of constants.
  double ConstantExpression(int minimum, Where where) {
    Nested guard(*this);
    if (guard.TooDeep()) return 0.0;
    double a = ConstantOperand(where);
    while (!err_) {
      const std::optional<Operation> op = FindOperator(token_.text);
      if (!op || kOperations[*op].precedence < minimum) break;
      Advance();
      const double b = ConstantExpression(kOperations[*op].precedence + 1, where);
      a = kComputes[*op](a, b, 0.0);
    }
    return a;
  }

  double ConstantOperand(Where where) {
    Nested guard(*this);
    if (guard.TooDeep() || err_) return 0.0;
    // A bound or a parameter's number takes one sign, as it always has.
    const bool one_sign = where == Where::kArrayBound || where == Where::kParameter;
    if (token_.text == "-" || (token_.text == "+" && where != Where::kArrayBound)) {
      const bool negative = token_.text == "-";
      Advance();
      if (one_sign && (token_.text == "-" || token_.text == "+")) {
        NotConstant(where);
        return 0.0;
      }
      const double v = ConstantOperand(where);
      return negative ? ComputeNegate(v, 0.0, 0.0) : v;
    }
    if (Take("not")) return ComputeNot(ConstantOperand(where), 0.0, 0.0);
    if (Take("(")) {
      const double v = ConstantExpression(1, where);
      Expect(")");
      return v;
    }
    const std::string& t = token_.text;
    if (!t.empty() && IsDigit(t[0])) {
      double value = 0.0;
      if (!ParseNumber(t, value)) {
        if (where == Where::kArrayBound) {
          Fail("invalid integer %q", t);
        } else {
          Fail("invalid number %q", t);
        }
        return 0.0;
      }
      Advance();
      return value;
    }
    const bool variable = locals_.contains(t) || globals_.contains(t);
    if (!variable) {
      if (auto c = constants_.find(t); c != constants_.end()) {
        Advance();
        return c->second;
      }
    }
    if (!Declared(t)) {
      if (t == "true" || t == "false" || t == kPiName) {
        const double v = t == "true" ? 1.0 : t == "false" ? 0.0 : kPi;
        Advance();
        return v;
      }
      if (const std::optional<Operation> f = FindFunction(t)) return ConstantCall(*f, where);
    }
    NotConstant(where);
    return 0.0;
  }

  // A predeclared function of constant arguments.
  double ConstantCall(Operation op, Where where) {
    const Token at = token_;
    Advance();
    const int arity = kOperations[op].pops;
    Expect("(");
    double args[3] = {0.0, 0.0, 0.0};
    int count = 0;
    if (token_.text != ")") {
      do {
        const double v = ConstantExpression(1, where);
        if (count < 3) args[count] = v;
        ++count;
      } while (Take(","));
    }
    Expect(")");
    if (!err_ && count != arity) {
      ReportAt(at, CompileErrorKind::kArgumentCount, at.text,
               base::Sprintf("function %q takes %d argument%s, found %d", at.text, arity,
                             arity == 1 ? "" : "s", count));
    }
    return kComputes[op](args[0], args[1], args[2]);
  }

  void NotConstant(Where where) {
    const std::string& t = token_.text;
    switch (where) {
      case Where::kParameter: Fail("expected a number, found %q", t); return;
      case Where::kArrayBound: Fail("invalid integer %q", t); return;
      case Where::kLoopBound:
        Fail(
            "the bound %q of a for loop is not a constant: loop to the largest count and skip the rest with "
            "if",
            t);
        return;
      case Where::kConstant: Fail("expected a constant, found %q", t); return;
    }
  }

  // An array bound: a whole number, from a constant expression.
  int64_t ArrayBound() {
    const Token at = token_;
    const size_t tokens_before = tokens_read_;
    const double value = ConstantExpression(1, Where::kArrayBound);
    if (err_) return 0;
    if (!(std::fabs(value) <= INT32_MAX) || std::trunc(value) != value) {
      if (tokens_read_ - tokens_before == 1 && IsDigit(at.text[0])) {
        ReportAt(at, CompileErrorKind::kGeneral, {}, base::Sprintf("invalid integer %q", at.text));
      } else if (tokens_read_ - tokens_before == 2 && at.text == "-") {
        ReportAt(last_, CompileErrorKind::kGeneral, {}, base::Sprintf("invalid integer %q", last_.text));
      } else {
        ReportAt(at, CompileErrorKind::kGeneral, {},
                 base::Sprintf("an array bound must be a whole number, found %v", value));
      }
      return 0;
    }
    return static_cast<int64_t>(value);
  }

  // --- latency and tail ---------------------------------------------------
  //
  // What the host is told of the script's delay and ring-out:
  //   latency = 64;                 { samples }
  //   tail = 2.5;                   { seconds; or: tail = infinite; }
  //   latency = SampleRate / 1000;  { may use SampleRate, + - * / and ( ) }
  //   latency = Order / 2;          { and constants declared above }
  // They stand at the top of the script, before `var` and the procedure (in
  // a script with parameters, among them). No script could start with
  // either word before, nor give a parameter `=`, so both words stay free
  // for variables everywhere else.

  static bool IsRateWord(std::string_view word) { return word == "latency" || word == "tail"; }

  // Declarations only where the word is followed by `=`: anything else
  // goes on as it always did, and fails as it always failed.
  void RateDeclarations() {
    while (!err_ && IsRateWord(token_.text) && NextTokenIs("=")) {
      const Token at = token_;
      const std::string word = token_.text;
      Advance();
      RateDeclaration(at, word);
    }
  }

  // Whether the token after the current one is `text`; reads ahead on a
  // copy of the lexer, so nothing is consumed and no error recorded.
  bool NextTokenIs(std::string_view text) const {
    Lexer ahead = lex_;
    const TokenResult next = ahead.Next();
    return !next.err && next.tok.text == text;
  }

  // After the word, at `=`: the expression and the semicolon.
  void RateDeclaration(const Token& at, const std::string& word) {
    std::optional<RateExpression>& slot = word == "latency" ? latency_ : tail_;
    if (slot) {
      ReportAt(at, CompileErrorKind::kGeneral, {}, base::Sprintf("%s is declared twice", word));
      return;
    }
    Expect("=");
    RateExpression e;
    const Token value_at = token_;
    if (word == "tail" && Take("infinite")) {
      e.infinite = true;
    } else {
      RateSum(e, word);
    }
    Expect(";");
    if (err_) return;
    const double v = e.At(kCheckedSampleRate);
    if (!e.infinite && !(std::isfinite(v) && v >= 0.0)) {
      ReportAt(value_at, CompileErrorKind::kGeneral, {},
               base::Sprintf("%s must be a number from 0 up, found %v at SampleRate %v", word, v,
                             kCheckedSampleRate));
      return;
    }
    slot = std::move(e);
  }

  void RateSum(RateExpression& e, const std::string& word) {
    RateProduct(e, word);
    while (!err_ && (token_.text == "+" || token_.text == "-")) {
      const auto step = token_.text == "+" ? RateExpression::Step::kAdd : RateExpression::Step::kSubtract;
      Advance();
      RateProduct(e, word);
      e.terms.push_back({step, 0.0});
    }
  }

  void RateProduct(RateExpression& e, const std::string& word) {
    RateFactor(e, word);
    while (!err_ && (token_.text == "*" || token_.text == "/")) {
      const auto step = token_.text == "*" ? RateExpression::Step::kMultiply : RateExpression::Step::kDivide;
      Advance();
      RateFactor(e, word);
      e.terms.push_back({step, 0.0});
    }
  }

  void RateFactor(RateExpression& e, const std::string& word) {
    Nested guard(*this);
    if (guard.TooDeep() || err_) return;
    if (Take("-")) {
      RateFactor(e, word);
      e.terms.push_back({RateExpression::Step::kNegate, 0.0});
    } else if (Take("+")) {
      RateFactor(e, word);
    } else if (Take("(")) {
      RateSum(e, word);
      Expect(")");
    } else if (Take("samplerate")) {
      e.terms.push_back({RateExpression::Step::kSampleRate, 0.0});
    } else if (!token_.text.empty() && IsDigit(token_.text[0])) {
      double value = 0.0;
      if (!ParseNumber(token_.text, value)) {
        Fail("invalid number %q", token_.text);
        return;
      }
      Advance();
      e.terms.push_back({RateExpression::Step::kNumber, value});
    } else if (const auto c = constants_.find(token_.text); c != constants_.end()) {
      // A named constant declared above stands for its number.
      Advance();
      e.terms.push_back({RateExpression::Step::kNumber, c->second});
    } else {
      Fail("%s takes numbers, SampleRate, + - * / and parentheses, found %q", word, token_.text);
    }
  }

  // --- declarations -------------------------------------------------------

  void Declarations(Table& names, bool scalars_only = false) {
    if (!Take("var")) return;
    while (!err_ && token_.text != "procedure" && token_.text != "begin" && !SectionOpens()) {
      std::vector<Token> at{token_};
      std::vector<std::string> list{Identifier()};
      while (Take(",")) {
        at.push_back(token_);
        list.push_back(Identifier());
      }
      Expect(":");
      Variable v = Type();
      Expect(";");
      for (size_t k = 0; k < list.size(); ++k) {
        const std::string& name = list[k];
        if (names.contains(name) ||
            (&names == &globals_ && (params_.contains(name) || constants_.contains(name)))) {
          ReportAt(at[k], CompileErrorKind::kDuplicateVariable, name,
                   base::Sprintf("duplicate variable %q", name));
        } else if (v.count > kMaxCells - cell_count_) {
          Fail("script uses more than %d variable cells", kMaxCells);
          return;
        } else if (scalars_only && v.array) {
          ReportAt(at[k], CompileErrorKind::kGeneral, name,
                   base::Sprintf("a function's own variables are scalars: declare the array %q in the "
                                 "script's var section",
                                 name));
          return;
        } else {
          v.base = cell_count_;
          cell_count_ += v.count;
          names.emplace(name, v);
        }
      }
    }
  }

  Variable Type() {
    Variable v;
    v.count = 1;
    if (Take("array")) {
      Expect("[");
      int64_t lo = ArrayBound();
      Expect("..");
      int64_t hi = ArrayBound();
      Expect("]");
      Expect("of");
      if (hi < lo) {
        Fail("invalid array bounds %d..%d", lo, hi);
      } else if (hi - lo > kMaxCells - 1) {
        Fail("array of %d cells is over the limit of %d cells", hi - lo + 1, kMaxCells);
      }
      v.array = true;
      v.first = lo;
      v.count = hi - lo + 1;
    }
    const std::string& word = token_.text;
    if (word == "double") {
      v.kind = kScalarDouble;
    } else if (word == "single") {
      v.kind = kScalarSingle;
    } else if (word == "integer" || word == "longint") {
      v.kind = kScalarInteger;
    } else {
      Fail("expected Double, Single or Integer, found %q", word);
    }
    Advance();
    return v;
  }

  // --- functions and procedures -------------------------------------------
  //
  // A script's own functions and procedures stand between its variables and
  // the entry procedure. Each is parsed once where it stands, to check it
  // (the code is dropped), and again at every call, where its body is
  // compiled in place with its parameters bound to the arguments: calls
  // cost what their bodies cost and need no return. Each may call only
  // those declared before it, so none recurses.

  struct Formal {
    std::string name;
    Variable cell;  // the value's cell, or a var element's index cell
    bool by_reference = false;
  };

  struct Routine {
    std::string name;
    bool function = false;
    std::vector<Formal> formals;
    Variable result;
    Table scope;                  // formals, own variables, the result's names
    std::vector<Variable> clear;  // own scalars and the result, zero at each call
    Lexer body_lexer{std::string_view()};
    Token body;  // the body's "begin"
  };

  // Every name after `function` or `procedure` in the text, for the message
  // about a call of one declared later.
  void FindRoutineNames() {
    Lexer scan = lex_;
    scan.texts = true;
    std::string previous = token_.text;
    for (size_t k = 0; k < kMaxSourceBytes; ++k) {
      TokenResult r = scan.Next();
      if (r.err || r.tok.text == kEndToken) return;
      if ((previous == "function" || previous == "procedure") && StartsWord(r.tok.text)) {
        routine_names_.insert(r.tok.text);
      }
      if (r.tok.text == "procedure") last_procedure_ = {r.tok.line, r.tok.column};
      previous = std::move(r.tok.text);
    }
  }

  // Whether a `procedure` stands after the current one: the last is the
  // entry, so a misspelt entry's name is reported as such.
  bool ProcedureFollows() const { return std::pair(token_.line, token_.column) < last_procedure_; }

  // The visible routine named `name`: declared before the one being
  // compiled, and not hidden by a variable.
  const Routine* FindRoutine(std::string_view name) const {
    if (locals_.contains(name) || globals_.contains(name)) return nullptr;
    for (size_t k = 0; k < visible_routines_ && k < routines_.size(); ++k) {
      if (routines_[k].name == name) return &routines_[k];
    }
    return nullptr;
  }

  void Routines() {
    visible_routines_ = 0;
    while (!err_ && (token_.text == "function" || (token_.text == "procedure" && StartsWord(NextText()) &&
                                                   !IsEntryName(NextText()) && ProcedureFollows()))) {
      RoutineDeclaration();
      visible_routines_ = routines_.size();
    }
  }

  void RoutineDeclaration() {
    Routine r;
    r.function = token_.text == "function";
    Advance();
    const Token at = token_;
    r.name = Identifier();
    if (err_) return;
    if (globals_.contains(r.name) || params_.contains(r.name) || constants_.contains(r.name) ||
        FindRoutine(r.name) != nullptr) {
      ReportAt(at, CompileErrorKind::kDuplicateVariable, r.name, base::Sprintf("duplicate name %q", r.name));
      return;
    }
    if (Take("(") && !Take(")")) {
      do {
        const bool by_reference = Take("var");
        std::vector<Token> names{token_};
        Identifier();
        while (Take(",")) {
          names.push_back(token_);
          Identifier();
        }
        Expect(":");
        const Scalar kind = ScalarType();
        for (const Token& name : names) {
          if (err_) return;
          if (r.scope.contains(name.text)) {
            ReportAt(name, CompileErrorKind::kDuplicateVariable, name.text,
                     base::Sprintf("duplicate variable %q", name.text));
            return;
          }
          Formal f{name.text, NewCell(by_reference ? kScalarDouble : kind), by_reference};
          Variable seen = f.cell;
          seen.kind = kind;
          r.scope.emplace(name.text, seen);
          r.formals.push_back(std::move(f));
        }
      } while (Take(";"));
      Expect(")");
    }
    if (r.function) {
      Expect(":");
      r.result = NewCell(ScalarType());
      for (const std::string& name : {std::string("result"), r.name}) {
        if (r.scope.contains(name)) {
          ReportAt(at, CompileErrorKind::kDuplicateVariable, name,
                   base::Sprintf("duplicate variable %q", name));
          return;
        }
        r.scope.emplace(name, r.result);
      }
      r.clear.push_back(r.result);
    }
    Expect(";");
    Table own;
    std::swap(own, r.scope);
    Declarations(own, true);
    std::swap(own, r.scope);
    for (const auto& [name, v] : r.scope) {
      if (!IsFormalOrResult(r, v)) r.clear.push_back(v);
    }
    if (err_) return;
    if (token_.text != "begin") {
      Fail("expected %q, found %q", "begin", token_.text);
      return;
    }
    r.body_lexer = lex_;
    r.body = token_;
    // The check: the body once, its code dropped.
    const size_t code_mark = code_.size();
    const double cost_mark = cost_;
    const bool was_checking = checking_;
    checking_ = true;
    current_routine_ = r.name;
    for (const Formal& f : r.formals) {
      if (f.by_reference) reference_names_.insert(f.name);
    }
    std::swap(locals_, r.scope);
    Block();
    std::swap(locals_, r.scope);
    reference_names_.clear();
    current_routine_.clear();
    checking_ = was_checking;
    code_.resize(code_mark);
    cost_ = cost_mark;
    Expect(";");
    routines_.push_back(std::move(r));
  }

  static bool IsFormalOrResult(const Routine& r, const Variable& v) {
    if (r.function && v.base == r.result.base) return true;
    return std::any_of(r.formals.begin(), r.formals.end(),
                       [&v](const Formal& f) { return f.cell.base == v.base; });
  }

  // A scalar type: Double, Single or Integer.
  Scalar ScalarType() {
    const Token at = token_;
    const Variable v = Type();
    if (!err_ && v.array) {
      ReportAt(at, CompileErrorKind::kGeneral, {},
               "parameters and results are scalars: Double, Single or Integer");
    }
    return v.kind;
  }

  Variable NewCell(Scalar kind) {
    if (cell_count_ >= kMaxCells) {
      Fail("script uses more than %d variable cells", kMaxCells);
      return Variable{};
    }
    return Variable{cell_count_++, 0, 1, kind, false, false};
  }

  // A call of `r` whose name is current: the arguments, then the body in
  // place. A function leaves its value on the stack.
  void CallRoutine(const Routine& r) {
    const Token at = token_;
    Advance();
    std::vector<Variable> bound(r.formals.size());
    size_t count = 0;
    if (token_.text == "(") {
      Advance();
      if (token_.text != ")") {
        do {
          if (count < r.formals.size() && r.formals[count].by_reference) {
            bound[count] = ReferenceArgument(r, count);
          } else {
            Expression(1);
          }
          ++count;
        } while (Take(","));
      }
      Expect(")");
    } else if (!r.formals.empty()) {
      ReportAt(at, CompileErrorKind::kMissingArguments, at.text,
               base::Sprintf("function %q is used without its arguments", at.text));
      return;
    }
    if (err_) return;
    if (count != r.formals.size()) {
      const size_t arity = r.formals.size();
      ReportAt(at, CompileErrorKind::kArgumentCount, at.text,
               base::Sprintf("function %q takes %d argument%s, found %d", at.text, arity,
                             arity == 1 ? "" : "s", count));
      return;
    }
    // The values and element indexes lie on the stack, the last on top.
    for (size_t k = r.formals.size(); k-- > 0;) {
      const Formal& f = r.formals[k];
      if (!f.by_reference || bound[k].array) Emit(Access(kOpStore, f.cell));
    }
    for (const Variable& v : r.clear) {
      Emit(Plain(kOpPush, 0.0));
      Emit(Access(kOpStore, v));
    }
    Table scope = r.scope;
    std::map<std::string, int64_t, std::less<>> elements;
    std::set<std::string, std::less<>> references;
    for (size_t k = 0; k < r.formals.size(); ++k) {
      const Formal& f = r.formals[k];
      if (!f.by_reference) continue;
      references.insert(f.name);
      scope[f.name] = bound[k];
      if (bound[k].array) elements.emplace(f.name, f.cell.base);
    }
    const Lexer lex = lex_;
    const Token token = token_;
    const std::optional<Token> cost_at = cost_at_;
    const size_t visible = visible_routines_;
    if (!cost_at_) cost_at_ = at;
    visible_routines_ = static_cast<size_t>(&r - routines_.data());
    lex_ = r.body_lexer;
    token_ = r.body;
    std::swap(locals_, scope);
    std::swap(elements_, elements);
    std::swap(reference_names_, references);
    Block();
    std::swap(reference_names_, references);
    std::swap(elements_, elements);
    std::swap(locals_, scope);
    visible_routines_ = visible;
    cost_at_ = cost_at;
    if (err_) return;
    lex_ = lex;
    token_ = token;
    if (r.function) Emit(Access(kOpLoad, r.result));
  }

  // The `index`th argument of `r`, a var parameter: a variable or an array
  // element of its kind, whose index goes on the stack.
  Variable ReferenceArgument(const Routine& r, size_t index) {
    const Token at = token_;
    const Scalar kind = r.scope.at(r.formals[index].name).kind;
    if (!err_ && !locals_.contains(at.text) && !globals_.contains(at.text)) {
      if (Declared(at.text) || FindFunction(at.text) || FindHostValue(at.text) || at.text == kPiName) {
        ReportAt(at, CompileErrorKind::kGeneral, {},
                 base::Sprintf("the var argument %d of %q must be a variable", index + 1, r.name));
        return Variable{};
      }
    }
    Variable v = Reference();
    if (err_) return v;
    if (v.read_only && !v.array) {
      ReportAt(at, CompileErrorKind::kGeneral, {}, "the channel parameter is read-only");
    } else if (v.read_only) {
      ReportAt(at, CompileErrorKind::kReadOnlyName, at.text, base::Sprintf("%q is read-only", at.text));
    } else if (!v.array && loop_cells_.contains(v.base)) {
      ReportAt(at, CompileErrorKind::kGeneral, at.text,
               base::Sprintf("the loop variable %q cannot be changed in its loop", at.text));
    } else if (v.kind != kind) {
      ReportAt(at, CompileErrorKind::kGeneral, {},
               base::Sprintf("the var argument %d of %q must be a %s variable", index + 1, r.name,
                             kind == kScalarDouble   ? "Double"
                             : kind == kScalarSingle ? "Single"
                                                     : "Integer"));
    }
    return v;
  }

  // --- procedure ----------------------------------------------------------

  void Header() {
    Expect("procedure");
    if (Take("vstprocessframe")) {
      FrameHeader();
      return;
    }
    if (!err_ && token_.text != "vstprocesssample") {
      Fail("expected \"VSTProcessSample\" or \"VSTProcessFrame\", found %q", token_.text);
      return;
    }
    for (std::string_view t : {"vstprocesssample", "("}) Expect(t);
    std::string channel = Identifier();
    for (std::string_view t : {":", "integer", ";", "var"}) Expect(t);
    const Token data_at = token_;
    std::string data = Identifier();
    for (std::string_view t : {":", "double", ")", ";"}) Expect(t);
    // Mistakes are placed at the name that makes them, as the editor marks it.
    if (channel == data) {
      ReportAt(data_at, CompileErrorKind::kGeneral, {}, "procedure parameters must have distinct names");
    }
    locals_.emplace(channel, Variable{0, 0, 1, kScalarInteger, false, true});
    locals_.emplace(data, Variable{1, 0, 1, kScalarDouble, false, false});
  }

  // "(var Left, Right : Double);" or "(var Left : Double; var Right :
  // Double);": both samples of the frame, in cells 0 and 1.
  void FrameHeader() {
    entry_ = EntryKind::kFrame;
    for (std::string_view t : {"(", "var"}) Expect(t);
    std::string left = Identifier();
    if (!Take(",")) {
      for (std::string_view t : {":", "double", ";", "var"}) Expect(t);
    }
    const Token right_at = token_;
    std::string right = Identifier();
    for (std::string_view t : {":", "double", ")", ";"}) Expect(t);
    if (left == right) {
      ReportAt(right_at, CompileErrorKind::kGeneral, {}, "procedure parameters must have distinct names");
    }
    locals_.emplace(left, Variable{0, 0, 1, kScalarDouble, false, false});
    locals_.emplace(right, Variable{1, 0, 1, kScalarDouble, false, false});
  }

  void Tail() {
    Take(";");
    if (!err_ && token_.text == "procedure") {
      Fail("a script has one entry, VSTProcessSample or VSTProcessFrame; this is a second procedure");
      return;
    }
    if (Take("begin")) Expect("end");
    Take(".");
    Expect(kEndToken);
  }

  // --- statements ---------------------------------------------------------

  void Block() {
    const Token begin_at = token_;
    Expect("begin");
    while (!err_ && token_.text != "end") {
      if (token_.text == kEndToken) {
        Fail("the script ends inside the block opened by \"begin\" at %d:%d: an \"end\" is missing",
             begin_at.line, begin_at.column);
        return;
      }
      if (Take(";")) continue;
      Statement();
      if (token_.text != "end") Expect(";");
    }
    Expect("end");
  }

  void Statement() {
    Nested guard(*this);
    if (guard.TooDeep()) return;
    if (Take("if")) {
      Expression(1);
      Expect("then");
      int64_t skip_then = Emit(Plain(kOpJumpIfFalse));
      const double before = cost_;
      Statement();
      if (Take("else")) {
        int64_t skip_else = Emit(Plain(kOpJump));
        // The worst case runs the costlier branch.
        const double then_cost = cost_ - before;
        cost_ = before;
        PatchTarget(skip_then);
        Statement();
        cost_ = before + std::max(then_cost, cost_ - before);
        PatchTarget(skip_else);
      } else {
        PatchTarget(skip_then);
      }
    } else if (token_.text == "begin") {
      Block();
    } else if (Keyword("for")) {
      ForLoop();
    } else if (Keyword("while") || Keyword("repeat")) {
      Fail("there are no %s loops: use \"for I := A to B do\" with constant bounds, and if to skip the rest",
           token_.text);
    } else if (const Routine* r = FindRoutine(token_.text)) {
      if (r->function) {
        Fail("the function %q gives a value: assign it, or make it a procedure", token_.text);
        return;
      }
      CallRoutine(*r);
    } else {
      if (NotDeclaredYet()) return;
      Assignment();
    }
  }

  // Reports a call of the routine being declared or of one declared after
  // it, where the name is current and nothing else would take it.
  bool NotDeclaredYet() {
    if (err_ || !routine_names_.contains(token_.text)) return false;
    if (!current_routine_.empty() && token_.text == current_routine_) {
      if (!locals_.contains(token_.text) || NextText() == "(") {
        Fail("%q calls itself: a function or procedure may call only those declared before it", token_.text);
        return true;
      }
      return false;
    }
    if (Declared(token_.text)) return false;
    Fail("%q is declared later: a function or procedure may call only those declared before it", token_.text);
    return true;
  }

  // `for I := A to B do` (or `downto`): I a local Integer, A and B constant,
  // so that the trips are known here. The loop stays a loop: the bound's
  // test, the body, the step and a jump back.
  void ForLoop() {
    const Token for_at = token_;
    Advance();
    const Token var_at = token_;
    const std::string name = Identifier();
    if (err_) return;
    const auto found = locals_.find(name);
    if (found == locals_.end() && !globals_.contains(name)) {
      ReportAt(var_at, CompileErrorKind::kUnknownVariable, name, base::Sprintf("unknown variable %q", name));
      return;
    }
    if (found == locals_.end() || found->second.array || found->second.read_only ||
        found->second.kind != kScalarInteger || reference_names_.contains(name)) {
      ReportAt(var_at, CompileErrorKind::kGeneral, name,
               base::Sprintf("the loop variable %q must be a local Integer variable", name));
      return;
    }
    const Variable v = found->second;
    if (loop_cells_.contains(v.base)) {
      ReportAt(var_at, CompileErrorKind::kGeneral, name,
               base::Sprintf("the loop variable %q cannot be changed in its loop", name));
      return;
    }
    Expect(":=");
    const double from = LoopBound();
    bool down = false;
    if (!Take("to")) {
      if (Take("downto")) {
        down = true;
      } else {
        Fail("expected %q or %q, found %q", "to", "downto", token_.text);
      }
    }
    const double to = LoopBound();
    Expect("do");
    if (err_) return;
    const double trips = std::max(0.0, down ? from - to + 1.0 : to - from + 1.0);
    const double outer = multiplier_;
    const std::optional<Token> cost_at = cost_at_;
    if (!cost_at_) cost_at_ = for_at;
    Emit(Plain(kOpPush, from));
    Emit(Access(kOpStore, v));
    multiplier_ = outer * (trips + 1.0);
    const auto head = static_cast<int64_t>(code_.size());
    Emit(Access(kOpLoad, v));
    Emit(Plain(kOpPush, to));
    Emit(Plain(down ? kOpGreaterEqual : kOpLessEqual));
    const int64_t exit = Emit(Plain(kOpJumpIfFalse));
    multiplier_ = outer * trips;
    loop_cells_.insert(v.base);
    Statement();
    loop_cells_.erase(v.base);
    Emit(Access(kOpLoad, v));
    Emit(Plain(kOpPush, 1.0));
    Emit(Plain(down ? kOpSubtract : kOpAdd));
    Emit(Access(kOpStore, v));
    const int64_t back = Emit(Plain(kOpJump));
    if (back >= 0) code_[static_cast<size_t>(back)].target = head;
    multiplier_ = outer;
    cost_at_ = cost_at;
    PatchTarget(exit);
  }

  // A bound of a for loop: a whole constant whose step past it still fits
  // an Integer.
  double LoopBound() {
    const Token at = token_;
    const double value = ConstantExpression(1, Where::kLoopBound);
    if (!err_ && !(value >= -2147483647.0 && value <= 2147483646.0 && std::trunc(value) == value)) {
      ReportAt(
          at, CompileErrorKind::kGeneral, {},
          base::Sprintf("a for loop bound must be a whole number from -2147483647 to 2147483646, found %v",
                        value));
    }
    return value;
  }

  void Assignment() {
    if (!err_ && !locals_.contains(token_.text) && !globals_.contains(token_.text)) {
      const char* what = params_.contains(token_.text)      ? "parameter"
                         : constants_.contains(token_.text) ? "constant"
                                                            : nullptr;
      if (what != nullptr) {
        Report(CompileErrorKind::kReadOnlyName, token_.text,
               base::Sprintf("the %s %q is read-only", what, token_.text));
        return;
      }
    }
    if (!err_ && !Declared(token_.text)) {
      const char* what = FindFunction(token_.text)    ? "function"
                         : FindHostValue(token_.text) ? "host value"
                         : token_.text == kPiName     ? "constant"
                                                      : nullptr;
      if (what != nullptr) {
        Report(CompileErrorKind::kReadOnlyName, token_.text,
               base::Sprintf("the %s %q is read-only", what, token_.text));
        return;
      }
    }
    const Token at = token_;
    Variable target = Reference();
    if (target.read_only && target.array) {
      ReportAt(at, CompileErrorKind::kReadOnlyName, at.text,
               base::Sprintf("the table %q is read-only", at.text));
    } else if (target.read_only) {
      ReportAt(at, CompileErrorKind::kGeneral, {}, "the channel parameter is read-only");
    } else if (!target.array && loop_cells_.contains(target.base)) {
      ReportAt(at, CompileErrorKind::kGeneral, at.text,
               base::Sprintf("the loop variable %q cannot be changed in its loop", at.text));
    }
    Expect(":=");
    Expression(1);
    Emit(At(Access(target.array ? kOpStoreIndexed : kOpStore, target), at));
  }

  // Whether the script declares `name` (which then hides a predeclared one).
  bool Declared(std::string_view name) const {
    return locals_.contains(name) || globals_.contains(name) || params_.contains(name) ||
           constants_.contains(name) || FindRoutine(name) != nullptr;
  }

  // A declared parameter or option name in an expression, unless a variable
  // of the same name hides it. False (nothing read) for any other word.
  bool ParameterName() {
    if (err_ || locals_.contains(token_.text) || globals_.contains(token_.text)) return false;
    if (auto p = params_.find(token_.text); p != params_.end()) {
      Emit(Access(kOpLoad, Variable{CellOfParameter(p->second), 0, 1, kScalarDouble, false, true}));
    } else if (auto c = constants_.find(token_.text); c != constants_.end()) {
      Emit(Plain(kOpPush, c->second));
    } else {
      return false;
    }
    Advance();
    return true;
  }

  // The cell of a parameter, given at its first use like a host value's.
  int64_t CellOfParameter(size_t index) {
    return CellAfterDeclarations(parameter_cells_, &ParameterCell::index, index);
  }

  // A predeclared name in an expression: a function call, Pi or a host
  // value. False (nothing read) for any other word.
  bool Predeclared() {
    if (err_ || Declared(token_.text)) return false;
    const Token at = token_;
    if (const std::optional<Operation> f = FindFunction(at.text)) {
      Advance();
      Call(at, *f);
      return true;
    }
    const std::optional<HostValue> host = FindHostValue(at.text);
    if (!host && at.text != kPiName) return false;
    Advance();
    if (token_.text == "(") {
      ReportAt(at, CompileErrorKind::kNotAFunction, at.text, base::Sprintf("%q is not a function", at.text));
      return true;
    }
    if (host) {
      Emit(Access(kOpLoad, Variable{CellOf(*host), 0, 1, kScalarDouble, false, true}));
    } else {
      Emit(Plain(kOpPush, kPi));
    }
    return true;
  }

  // The arguments of a call of `op`, whose name was `at`, then the call.
  void Call(const Token& at, Operation op) {
    const int arity = kOperations[op].pops;
    if (token_.text != "(") {
      ReportAt(at, CompileErrorKind::kMissingArguments, at.text,
               base::Sprintf("function %q is used without its arguments", at.text));
      return;
    }
    Advance();
    int count = 0;
    if (token_.text != ")") {
      do {
        Expression(1);
        ++count;
      } while (Take(","));
    }
    Expect(")");
    if (count != arity) {
      ReportAt(at, CompileErrorKind::kArgumentCount, at.text,
               base::Sprintf("function %q takes %d argument%s, found %d", at.text, arity,
                             arity == 1 ? "" : "s", count));
      return;
    }
    Emit(Plain(op));
  }

  // The cell of a host value, given at its first use after every declared one.
  int64_t CellOf(HostValue value) { return CellAfterDeclarations(host_cells_, &HostCell::value, value); }

  // The cell of a value the script reads from outside (a host value, a
  // parameter): `entries` records which cell each key got at its first use.
  template <class Entry, class Key>
  int64_t CellAfterDeclarations(std::vector<Entry>& entries, Key Entry::*field, Key key) {
    // A body compiled only to check it reads nothing: its code is dropped.
    if (checking_) return 0;
    for (const Entry& e : entries) {
      if (e.*field == key) return e.cell;
    }
    if (cell_count_ >= kMaxCells) {
      Fail("script uses more than %d variable cells", kMaxCells);
      return 0;
    }
    entries.push_back(Entry{key, cell_count_});
    return cell_count_++;
  }

  // Reads a variable name and, for an array, its index expression.
  Variable Reference() {
    const Token at = token_;
    std::string name = Identifier();
    Variable v;
    if (auto local = locals_.find(name); local != locals_.end()) {
      v = local->second;
    } else if (auto global = globals_.find(name); global != globals_.end()) {
      v = global->second;
    } else {
      ReportAt(at, CompileErrorKind::kUnknownVariable, name, base::Sprintf("unknown variable %q", name));
      return v;
    }
    if (auto element = elements_.find(name); element != elements_.end()) {
      // A var parameter bound to an array element: its index was kept.
      Emit(Access(kOpLoad, Variable{element->second, 0, 1, kScalarDouble, false, false}));
      return v;
    }
    if (v.array) {
      Expect("[");
      Expression(1);
      Expect("]");
    }
    return v;
  }

  // --- expressions --------------------------------------------------------

  // Precedence climbing: every binary operator is left-associative.
  void Expression(int minimum) {
    Nested guard(*this);
    if (guard.TooDeep()) return;
    Operand();
    while (!err_) {
      const std::optional<Operation> op = FindOperator(token_.text);
      if (!op || kOperations[*op].precedence < minimum) break;
      const Token op_at = token_;
      Advance();
      if (*op == kOpMultiply && token_.text == "*" && token_.line == op_at.line &&
          token_.column == op_at.column + 1) {
        ReportAt(op_at, CompileErrorKind::kGeneral, {},
                 "there is no ** operator: use power(A, B), or sqr(A) for A * A");
        return;
      }
      Expression(kOperations[*op].precedence + 1);
      Emit(Plain(*op));
    }
  }

  void Operand() {
    Nested guard(*this);
    if (guard.TooDeep()) return;
    if (Take("-")) {
      Operand();
      Emit(Plain(kOpNegate));
    } else if (Take("+")) {
      Operand();
    } else if (Take("not")) {
      Operand();
      Emit(Plain(kOpNot));
    } else if (Take("(")) {
      Expression(1);
      Expect(")");
    } else if (Take("true")) {
      Emit(Plain(kOpPush, 1.0));
    } else if (Take("false")) {
      Emit(Plain(kOpPush, 0.0));
    } else if (!err_ && !token_.text.empty() && IsDigit(token_.text[0])) {
      double value = 0.0;
      if (!ParseNumber(token_.text, value)) {
        Fail("invalid number %q", token_.text);
        return;
      }
      Advance();
      Emit(Plain(kOpPush, value));
    } else if (const Routine* r = FindRoutine(token_.text)) {
      if (!r->function) {
        Fail("the procedure %q gives no value", token_.text);
        return;
      }
      CallRoutine(*r);
    } else if (!ParameterName() && !Predeclared() && !NotDeclaredYet()) {
      const Token at = token_;
      Variable v = Reference();
      Emit(At(Access(v.array ? kOpLoadIndexed : kOpLoad, v), at));
    }
  }

  Lexer lex_;
  CompileOptions options_;
  Token token_;
  base::Error err_;
  CompileError first_;
  int64_t local_end_ = 0;
  EntryKind entry_ = EntryKind::kSample;
  std::vector<HostCell> host_cells_;
  std::vector<ParameterDeclaration> parameters_;
  std::optional<RateExpression> latency_;
  std::optional<RateExpression> tail_;
  std::vector<ParameterCell> parameter_cells_;
  std::map<std::string, size_t, std::less<>> params_;
  std::map<std::string, double, std::less<>> constants_;
  std::vector<Instruction> code_;
  int64_t cell_count_ = 2;
  int depth_ = 0;
  size_t tokens_read_ = 0;
  Token last_;  // the token before the current one
  // The worst-case operations so far, and how often per sample what is
  // emitted now runs (the product of the enclosing loops' trips).
  double cost_ = 0.0;
  double multiplier_ = 1.0;
  // Constant tables: first cell and values.
  std::vector<std::pair<int64_t, std::vector<double>>> tables_;
  std::vector<Routine> routines_;
  size_t visible_routines_ = 0;
  std::set<std::string, std::less<>> routine_names_;
  std::pair<int64_t, int64_t> last_procedure_{0, 0};  // line and column
  std::string current_routine_;                       // the one being declared
  bool checking_ = false;                             // compiling a body only to check it
  // The outermost loop or call being compiled, where a worst case over the
  // limit is reported.
  std::optional<Token> cost_at_;
  // In an expanded body: var parameters bound to array elements (and the
  // cells holding their indexes), and all var parameters.
  std::map<std::string, int64_t, std::less<>> elements_;
  std::set<std::string, std::less<>> reference_names_;
  std::set<int64_t> loop_cells_;  // the variables of the loops around
  Table globals_;
  Table locals_;
};

}  // namespace

std::string CompileError::Text() const {
  if (line == 0) return message;
  return base::Sprintf("%d:%d: %s", line, column, message);
}

base::Result<Script> Compile(std::string_view source, CompileError* first_error,
                             const CompileOptions& options) {
  // Constants are computed here as every run computes them: in
  // round-to-nearest with subnormals kept, whatever the caller's thread set.
  const ScriptFloatingPointMode mode;
  if (source.size() > kMaxSourceBytes) {
    CompileError too_large{0,
                           0,
                           base::Sprintf("script is larger than %d bytes", kMaxSourceBytes),
                           {},
                           CompileErrorKind::kGeneral};
    if (first_error != nullptr) *first_error = too_large;
    return base::Error::New(too_large.Text());
  }
  Compiler c(source, options);
  base::Result<Script> result = c.Program(source);
  if (!result && first_error != nullptr) *first_error = c.FirstError();
  return result;
}

}  // namespace quirnel
