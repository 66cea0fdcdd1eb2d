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

#include "base/c_number.h"
#include "base/format.h"
#include "engine/lexer.h"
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

class Compiler {
 public:
  explicit Compiler(std::string_view source) : lex_(source) {}

  // The first error as a record; meaningful once Program() has failed.
  const CompileError& FirstError() const { return first_; }

  base::Result<Script> Program(std::string_view source) {
    Advance();
    ParameterSection();
    Declarations(globals_);
    int64_t first_local = cell_count_;
    Header();
    Declarations(locals_);
    local_end_ = cell_count_;
    Block();
    Tail();
    if (err_) return err_;
    Script s;
    s.source = std::string(source);
    s.code = std::move(code_);
    s.cells.assign(static_cast<size_t>(cell_count_), 0.0);
    s.first_local = first_local;
    if (!host_cells_.empty() || !parameter_cells_.empty()) {
      s.local_end = local_end_;
      s.host_cells = host_cells_;
      s.SetHost(HostState{});
    }
    // Trivially destroyed, so no late call can reach a destroyed counter.
    static std::atomic<uint64_t> serials{0};
    s.serial = serials.fetch_add(1, std::memory_order_relaxed) + 1;
    s.parameters = std::move(parameters_);
    s.parameter_cells = parameter_cells_;
    for (const auto& [name, v] : globals_) {
      s.globals.push_back({name, v.base, v.array, v.kind == kScalarInteger});
    }
    std::sort(s.globals.begin(), s.globals.end(),
              [](const WatchedGlobal& left, const WatchedGlobal& right) { return left.cell < right.cell; });
    for (const ParameterCell& p : s.parameter_cells) {
      s.cells[static_cast<size_t>(p.cell)] = s.parameters[p.index].default_value;
    }
    s.compiled =
        Translate(s.code, s.cells.size(), static_cast<size_t>(first_local), static_cast<size_t>(local_end_));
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
    token_ = std::move(r.tok);
  }

  bool Take(std::string_view text) {
    if (err_ || token_.text != text) return false;
    Advance();
    return true;
  }

  void Expect(std::string_view text) {
    if (!Take(text)) Fail("expected %q, found %q", text, token_.text);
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
      Fail("script has more than %d operations", kMaxInstructions);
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

  void ParameterSection() {
    if (err_ || token_.text != "parameters") return;
    lex_.texts = true;
    Advance();
    while (!err_ && token_.text != "var" && token_.text != "procedure") Parameter();
    lex_.texts = false;
  }

  void Parameter() {
    const Token at = token_;
    const std::string spelt(lex_.Spelling(token_));
    const std::string name = Identifier();
    if (err_) return;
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
    const double lo = SignedNumber();
    Expect("..");
    const double hi = SignedNumber();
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
      d.default_value = SignedNumber();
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

  // A number with an optional sign.
  double SignedNumber() {
    const bool negative = Take("-");
    if (!negative) Take("+");
    double value = 0.0;
    if (err_) return value;
    if (token_.text.empty() || !IsDigit(token_.text[0])) {
      Fail("expected a number, found %q", token_.text);
      return value;
    }
    if (!ParseNumber(token_.text, value)) {
      Fail("invalid number %q", token_.text);
      return value;
    }
    Advance();
    return negative ? -value : value;
  }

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
    if (params_.contains(name) || constants_.contains(name)) {
      ReportAt(at, CompileErrorKind::kDuplicateVariable, name, base::Sprintf("duplicate name %q", name));
    }
  }

  // --- declarations -------------------------------------------------------

  void Declarations(Table& names) {
    if (!Take("var")) return;
    while (!err_ && token_.text != "procedure" && token_.text != "begin") {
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
      int64_t lo = ConstantInteger();
      Expect("..");
      int64_t hi = ConstantInteger();
      Expect("]");
      Expect("of");
      if (hi < lo || hi - lo > kMaxCells - 1) Fail("invalid array bounds %d..%d", lo, hi);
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

  int64_t ConstantInteger() {
    bool negative = Take("-");
    const std::string& t = token_.text;
    int64_t value = 0;
    bool valid = !t.empty();
    for (char c : t) {
      valid = valid && IsDigit(c) && value <= INT32_MAX;
      if (valid) value = value * 10 + (c - '0');
    }
    valid = valid && value <= INT32_MAX;
    if (!valid) {
      Fail("invalid integer %q", t);
      return 0;
    }
    Advance();
    return negative ? -value : value;
  }

  // --- procedure ----------------------------------------------------------

  void Header() {
    for (std::string_view t : {"procedure", "vstprocesssample", "("}) Expect(t);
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

  void Tail() {
    Take(";");
    if (Take("begin")) Expect("end");
    Take(".");
    Expect(kEndToken);
  }

  // --- statements ---------------------------------------------------------

  void Block() {
    Expect("begin");
    while (!err_ && token_.text != "end") {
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
      Statement();
      if (Take("else")) {
        int64_t skip_else = Emit(Plain(kOpJump));
        PatchTarget(skip_then);
        Statement();
        PatchTarget(skip_else);
      } else {
        PatchTarget(skip_then);
      }
    } else if (token_.text == "begin") {
      Block();
    } else {
      Assignment();
    }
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
    if (target.read_only) ReportAt(at, CompileErrorKind::kGeneral, {}, "the channel parameter is read-only");
    Expect(":=");
    Expression(1);
    Emit(Access(target.array ? kOpStoreIndexed : kOpStore, target));
  }

  // Whether the script declares `name` (which then hides a predeclared one).
  bool Declared(std::string_view name) const {
    return locals_.contains(name) || globals_.contains(name) || params_.contains(name) ||
           constants_.contains(name);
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
      Advance();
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
    } else if (!ParameterName() && !Predeclared()) {
      Variable v = Reference();
      Emit(Access(v.array ? kOpLoadIndexed : kOpLoad, v));
    }
  }

  Lexer lex_;
  Token token_;
  base::Error err_;
  CompileError first_;
  int64_t local_end_ = 0;
  std::vector<HostCell> host_cells_;
  std::vector<ParameterDeclaration> parameters_;
  std::vector<ParameterCell> parameter_cells_;
  std::map<std::string, size_t, std::less<>> params_;
  std::map<std::string, double, std::less<>> constants_;
  std::vector<Instruction> code_;
  int64_t cell_count_ = 2;
  int depth_ = 0;
  Table globals_;
  Table locals_;
};

}  // namespace

std::string CompileError::Text() const {
  if (line == 0) return message;
  return base::Sprintf("%d:%d: %s", line, column, message);
}

base::Result<Script> Compile(std::string_view source, CompileError* first_error) {
  if (source.size() > kMaxSourceBytes) {
    CompileError too_large{0,
                           0,
                           base::Sprintf("script is larger than %d bytes", kMaxSourceBytes),
                           {},
                           CompileErrorKind::kGeneral};
    if (first_error != nullptr) *first_error = too_large;
    return base::Error::New(too_large.Text());
  }
  Compiler c(source);
  base::Result<Script> result = c.Program(source);
  if (!result && first_error != nullptr) *first_error = c.FirstError();
  return result;
}

}  // namespace quirnel
