// A single-pass recursive-descent compiler that emits stack-machine code as
// it parses: no syntax tree, no optimisation. Each grammar rule is one
// method below, in the order program, parameters, declarations, type,
// block, statement, reference, expression, operand.
//
// Error handling follows one rule: the first fault is recorded and every
// later one is ignored. Once an error is recorded no token is read any more,
// take() answers false and fail() does nothing, so parsing runs on to its end
// without effect and compile() reports the first fault.
#include <algorithm>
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
std::optional<operation> findOperator(std::string_view text) {
  for (size_t op = 0; op < kOperationCount; ++op) {
    if (kOperations[op].syntax == operationSyntax::infix && kOperations[op].word == text) {
      return static_cast<operation>(op);
    }
  }
  return std::nullopt;
}

// The predeclared function spelt `name`.
std::optional<operation> findFunction(std::string_view name) {
  for (size_t op = 0; op < kOperationCount; ++op) {
    if (kOperations[op].syntax == operationSyntax::call && kOperations[op].word == name) {
      return static_cast<operation>(op);
    }
  }
  return std::nullopt;
}

std::optional<hostValue> findHostValue(std::string_view name) {
  for (size_t k = 0; k < static_cast<size_t>(hostValue::Count); ++k) {
    if (kHostValueNames[k] == name) return static_cast<hostValue>(k);
  }
  return std::nullopt;
}

constexpr std::string_view kPiName = "pi";
constexpr double kPi = 3.141592653589793;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool startsWord(std::string_view text) {
  return !text.empty() &&
         ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= 'A' && text[0] <= 'Z') || text[0] == '_');
}

// Whether a number token has the literal's full form: digits, an optional
// fraction, and an exponent with at least one digit if one is started.
bool wellFormedNumber(std::string_view t) {
  size_t i = 0;
  while (i < t.size() && isDigit(t[i])) ++i;
  if (i == 0) return false;
  if (i < t.size() && t[i] == '.') {
    ++i;
    while (i < t.size() && isDigit(t[i])) ++i;
  }
  if (i < t.size() && t[i] == 'e') {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
    size_t digits = i;
    while (i < t.size() && isDigit(t[i])) ++i;
    if (i == digits) return false;
  }
  return i == t.size();
}

// Converts a decimal literal, correctly rounded and independent of the
// process locale. Underflow gives zero or a subnormal; overflow is refused.
bool parseNumber(std::string_view t, double& value) {
  return wellFormedNumber(t) && base::ReadCLocaleDouble(t, value) && std::isfinite(value);
}

using table = std::map<std::string, variable, std::less<>>;

instruction plain(operation op, double number = 0.0) {
  instruction ins;
  ins.op = op;
  ins.number = number;
  return ins;
}

instruction access(operation op, const variable& v) {
  instruction ins;
  ins.op = op;
  ins.variable = v;
  return ins;
}

class compiler {
 public:
  explicit compiler(std::string_view source) : lex_(source) {}

  // The first error as a record; meaningful once program() has failed.
  const compileError& firstError() const { return first_; }

  base::Result<script> program(std::string_view source) {
    advance();
    parameterSection();
    declarations(globals_);
    int64_t firstLocal = cellCount_;
    header();
    declarations(locals_);
    localEnd_ = cellCount_;
    block();
    tail();
    if (err_) return err_;
    script s;
    s.source = std::string(source);
    s.code = std::move(code_);
    s.cells.assign(static_cast<size_t>(cellCount_), 0.0);
    s.firstLocal = firstLocal;
    if (!hostCells_.empty() || !parameterCells_.empty()) {
      s.localEnd = localEnd_;
      s.hostCells = hostCells_;
      s.setHost(hostState{});
    }
    s.parameters = std::move(parameters_);
    s.parameterCells = parameterCells_;
    for (const parameterCell& p : s.parameterCells) {
      s.cells[static_cast<size_t>(p.cell)] = s.parameters[p.index].defaultValue;
    }
    s.compiled =
        translate(s.code, s.cells.size(), static_cast<size_t>(firstLocal), static_cast<size_t>(localEnd_));
    return s;
  }

 private:
  // Nesting guard for statement, expression and operand: raises the depth on
  // entry, lowers it on exit, and reports whether the rule may go on.
  class nested {
   public:
    explicit nested(compiler& c) : c_(c) {
      if (++c_.depth_ > kMaxDepth) c_.fail("script expressions or blocks are nested too deeply");
    }
    ~nested() { --c_.depth_; }
    bool tooDeep() const { return c_.depth_ > kMaxDepth; }

   private:
    compiler& c_;
  };

  // --- token handling -----------------------------------------------------

  void advance() {
    if (err_) return;
    tokenResult r = lex_.next();
    if (r.err) {
      // The lexer's text leads with the token's position.
      std::string_view said = r.err.Message();
      const std::string position = base::Sprintf("%d:%d: ", r.tok.line, r.tok.column);
      if (said.starts_with(position)) said.remove_prefix(position.size());
      first_ = compileError{r.tok.line, r.tok.column, std::string(said), {}, compileErrorKind::general};
      err_ = r.err;
      return;
    }
    token_ = std::move(r.tok);
  }

  bool take(std::string_view text) {
    if (err_ || token_.text != text) return false;
    advance();
    return true;
  }

  void expect(std::string_view text) {
    if (!take(text)) fail("expected %q, found %q", text, token_.text);
  }

  template <class... Args>
  void fail(std::string_view format, const Args&... args) {
    report(compileErrorKind::general, {}, base::Sprintf(format, args...));
  }

  // A fault about `name`, which the message quotes.
  void failOn(compileErrorKind kind, const std::string& name, std::string_view format) {
    report(kind, name, base::Sprintf(format, name));
  }

  void report(compileErrorKind kind, const std::string& name, std::string message) {
    reportAt(token_, kind, name, std::move(message));
  }

  void reportAt(const token& at, compileErrorKind kind, const std::string& name, std::string message) {
    if (err_) return;
    first_ = compileError{at.line, at.column, std::move(message), name, kind};
    err_ = base::Error::New(first_.text());
  }

  std::string identifier() {
    if (!err_ && startsWord(token_.text)) {
      std::string name = token_.text;
      advance();
      return name;
    }
    fail("expected an identifier");
    return {};
  }

  int64_t emit(instruction ins) {
    if (code_.size() >= kMaxInstructions) {
      fail("script has more than %d operations", kMaxInstructions);
      return -1;
    }
    code_.push_back(ins);
    return static_cast<int64_t>(code_.size()) - 1;
  }

  void patchTarget(int64_t jump) {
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

  void parameterSection() {
    if (err_ || token_.text != "parameters") return;
    lex_.texts = true;
    advance();
    while (!err_ && token_.text != "var" && token_.text != "procedure") parameter();
    lex_.texts = false;
  }

  void parameter() {
    const token at = token_;
    const std::string spelt(lex_.spelling(token_));
    const std::string name = identifier();
    if (err_) return;
    if (parameters_.size() >= kMaxParameters) {
      reportAt(at, compileErrorKind::general, {},
               base::Sprintf("script declares more than %d parameters", kMaxParameters));
      return;
    }
    claim(at, name);
    params_.emplace(name, parameters_.size());
    expect(":");
    parameterDeclaration d;
    d.name = spelt;
    if (token_.text == "(") {
      choice(name, d);
    } else {
      range(d);
    }
    expect(";");
    parameters_.push_back(std::move(d));
  }

  // `lo .. hi [= default]` and the modifiers: a unit text, `log`, `integer`.
  void range(parameterDeclaration& d) {
    const token rangeAt = token_;
    const double lo = signedNumber();
    expect("..");
    const double hi = signedNumber();
    if (!err_ && !(hi > lo && std::isfinite(hi - lo))) {
      reportAt(rangeAt, compileErrorKind::general, {},
               base::Sprintf("invalid parameter range %v..%v", lo, hi));
    }
    d.minimum = lo;
    d.maximum = hi;
    d.defaultValue = lo;
    token defaultAt = token_;
    if (take("=")) {
      defaultAt = token_;
      d.defaultValue = signedNumber();
    }
    std::optional<token> logAt;
    std::optional<token> wholeAt;
    bool unit = false;
    while (!err_) {
      if (!unit && token_.text.starts_with('\'')) {
        d.unit = textOf(lex_.spelling(token_));
        unit = true;
      } else if (!logAt && token_.text == "log") {
        logAt = token_;
      } else if (!wholeAt && token_.text == "integer") {
        wholeAt = token_;
      } else {
        break;
      }
      advance();
    }
    if (err_) return;
    if (!(d.defaultValue >= lo && d.defaultValue <= hi)) {
      reportAt(defaultAt, compileErrorKind::general, {},
               base::Sprintf("default %v is outside the range %v..%v", d.defaultValue, lo, hi));
    } else if (logAt && wholeAt) {
      reportAt(*wholeAt, compileErrorKind::general, {}, "an integer parameter cannot be logarithmic");
    } else if (logAt && !(lo > 0.0 && std::isfinite(hi / lo))) {
      reportAt(*logAt, compileErrorKind::general, {},
               base::Sprintf("a logarithmic range must lie above 0, found %v..%v", lo, hi));
    } else if (wholeAt) {
      for (const double bound : {lo, hi, d.defaultValue}) {
        if (bound != std::trunc(bound)) {
          reportAt(*wholeAt, compileErrorKind::general, {},
                   base::Sprintf("an integer parameter needs whole numbers, found %v", bound));
          return;
        }
      }
      if (hi - lo > 2147483647.0) {
        reportAt(rangeAt, compileErrorKind::general, {},
                 base::Sprintf("invalid parameter range %v..%v", lo, hi));
        return;
      }
      d.steps = static_cast<int32_t>(hi - lo);
    }
    d.logarithmic = logAt.has_value();
  }

  // `(Option, ...) [= Option]`: plain values 0, 1, ... in the order given.
  void choice(const std::string& name, parameterDeclaration& d) {
    const token listAt = token_;
    advance();
    std::vector<std::string> names;
    do {
      const token at = token_;
      const std::string spelt(lex_.spelling(token_));
      const std::string option = identifier();
      if (err_) return;
      if (names.size() >= kMaxOptions) {
        reportAt(at, compileErrorKind::general, {},
                 base::Sprintf("parameter %q has more than %d options", name, kMaxOptions));
        return;
      }
      claim(at, option);
      constants_.emplace(option, static_cast<double>(names.size()));
      names.push_back(option);
      d.options.push_back(spelt);
    } while (take(","));
    expect(")");
    if (!err_ && names.size() < 2) {
      reportAt(listAt, compileErrorKind::general, {},
               base::Sprintf("parameter %q needs at least two options", name));
    }
    d.minimum = 0.0;
    d.maximum = static_cast<double>(names.size()) - 1.0;
    d.steps = static_cast<int32_t>(names.size()) - 1;
    if (!take("=")) return;
    const token at = token_;
    const std::string option = identifier();
    if (err_) return;
    const auto found = std::find(names.begin(), names.end(), option);
    if (found == names.end()) {
      reportAt(at, compileErrorKind::general, {}, base::Sprintf("%q is not an option of %q", option, name));
      return;
    }
    d.defaultValue = static_cast<double>(found - names.begin());
  }

  // A number with an optional sign.
  double signedNumber() {
    const bool negative = take("-");
    if (!negative) take("+");
    double value = 0.0;
    if (err_) return value;
    if (token_.text.empty() || !isDigit(token_.text[0])) {
      fail("expected a number, found %q", token_.text);
      return value;
    }
    if (!parseNumber(token_.text, value)) {
      fail("invalid number %q", token_.text);
      return value;
    }
    advance();
    return negative ? -value : value;
  }

  // The text between the quotes of a text token, '' read as one quote.
  static std::string textOf(std::string_view quoted) {
    std::string out;
    for (size_t i = 1; i + 1 < quoted.size(); ++i) {
      out.push_back(quoted[i]);
      if (quoted[i] == '\'') ++i;
    }
    return out;
  }

  // A parameter or option name, which must differ from every other one.
  void claim(const token& at, const std::string& name) {
    if (params_.contains(name) || constants_.contains(name)) {
      reportAt(at, compileErrorKind::duplicateVariable, name, base::Sprintf("duplicate name %q", name));
    }
  }

  // --- declarations -------------------------------------------------------

  void declarations(table& names) {
    if (!take("var")) return;
    while (!err_ && token_.text != "procedure" && token_.text != "begin") {
      std::vector<std::string> list{identifier()};
      while (take(",")) list.push_back(identifier());
      expect(":");
      variable v = type();
      expect(";");
      for (const std::string& name : list) {
        if (names.contains(name) ||
            (&names == &globals_ && (params_.contains(name) || constants_.contains(name)))) {
          failOn(compileErrorKind::duplicateVariable, name, "duplicate variable %q");
        } else if (v.count > kMaxCells - cellCount_) {
          fail("script uses more than %d variable cells", kMaxCells);
          return;
        } else {
          v.base = cellCount_;
          cellCount_ += v.count;
          names.emplace(name, v);
        }
      }
    }
  }

  variable type() {
    variable v;
    v.count = 1;
    if (take("array")) {
      expect("[");
      int64_t lo = constantInteger();
      expect("..");
      int64_t hi = constantInteger();
      expect("]");
      expect("of");
      if (hi < lo || hi - lo > kMaxCells - 1) fail("invalid array bounds %d..%d", lo, hi);
      v.array = true;
      v.first = lo;
      v.count = hi - lo + 1;
    }
    const std::string& word = token_.text;
    if (word == "double") {
      v.kind = scalarDouble;
    } else if (word == "single") {
      v.kind = scalarSingle;
    } else if (word == "integer" || word == "longint") {
      v.kind = scalarInteger;
    } else {
      fail("expected Double, Single or Integer, found %q", word);
    }
    advance();
    return v;
  }

  int64_t constantInteger() {
    bool negative = take("-");
    const std::string& t = token_.text;
    int64_t value = 0;
    bool valid = !t.empty();
    for (char c : t) {
      valid = valid && isDigit(c) && value <= INT32_MAX;
      if (valid) value = value * 10 + (c - '0');
    }
    valid = valid && value <= INT32_MAX;
    if (!valid) {
      fail("invalid integer %q", t);
      return 0;
    }
    advance();
    return negative ? -value : value;
  }

  // --- procedure ----------------------------------------------------------

  void header() {
    for (std::string_view t : {"procedure", "vstprocesssample", "("}) expect(t);
    std::string channel = identifier();
    for (std::string_view t : {":", "integer", ";", "var"}) expect(t);
    std::string data = identifier();
    for (std::string_view t : {":", "double", ")", ";"}) expect(t);
    if (channel == data) fail("procedure parameters must have distinct names");
    locals_.emplace(channel, variable{0, 0, 1, scalarInteger, false, true});
    locals_.emplace(data, variable{1, 0, 1, scalarDouble, false, false});
  }

  void tail() {
    take(";");
    if (take("begin")) expect("end");
    take(".");
    expect(kEndToken);
  }

  // --- statements ---------------------------------------------------------

  void block() {
    expect("begin");
    while (!err_ && token_.text != "end") {
      if (take(";")) continue;
      statement();
      if (token_.text != "end") expect(";");
    }
    expect("end");
  }

  void statement() {
    nested guard(*this);
    if (guard.tooDeep()) return;
    if (take("if")) {
      expression(1);
      expect("then");
      int64_t skipThen = emit(plain(opJumpIfFalse));
      statement();
      if (take("else")) {
        int64_t skipElse = emit(plain(opJump));
        patchTarget(skipThen);
        statement();
        patchTarget(skipElse);
      } else {
        patchTarget(skipThen);
      }
    } else if (token_.text == "begin") {
      block();
    } else {
      assignment();
    }
  }

  void assignment() {
    if (!err_ && !locals_.contains(token_.text) && !globals_.contains(token_.text)) {
      const char* what = params_.contains(token_.text)      ? "parameter"
                         : constants_.contains(token_.text) ? "constant"
                                                            : nullptr;
      if (what != nullptr) {
        report(compileErrorKind::readOnlyName, token_.text,
               base::Sprintf("the %s %q is read-only", what, token_.text));
        return;
      }
    }
    if (!err_ && !declared(token_.text)) {
      const char* what = findFunction(token_.text)    ? "function"
                         : findHostValue(token_.text) ? "host value"
                         : token_.text == kPiName     ? "constant"
                                                      : nullptr;
      if (what != nullptr) {
        report(compileErrorKind::readOnlyName, token_.text,
               base::Sprintf("the %s %q is read-only", what, token_.text));
        return;
      }
    }
    variable target = reference();
    if (target.readOnly) fail("the channel parameter is read-only");
    expect(":=");
    expression(1);
    emit(access(target.array ? opStoreIndexed : opStore, target));
  }

  // Whether the script declares `name` (which then hides a predeclared one).
  bool declared(std::string_view name) const {
    return locals_.contains(name) || globals_.contains(name) || params_.contains(name) ||
           constants_.contains(name);
  }

  // A declared parameter or option name in an expression, unless a variable
  // of the same name hides it. False (nothing read) for any other word.
  bool parameterName() {
    if (err_ || locals_.contains(token_.text) || globals_.contains(token_.text)) return false;
    if (auto p = params_.find(token_.text); p != params_.end()) {
      emit(access(opLoad, variable{cellOfParameter(p->second), 0, 1, scalarDouble, false, true}));
    } else if (auto c = constants_.find(token_.text); c != constants_.end()) {
      emit(plain(opPush, c->second));
    } else {
      return false;
    }
    advance();
    return true;
  }

  // The cell of a parameter, given at its first use like a host value's.
  int64_t cellOfParameter(size_t index) {
    return cellAfterDeclarations(parameterCells_, &parameterCell::index, index);
  }

  // A predeclared name in an expression: a function call, Pi or a host
  // value. False (nothing read) for any other word.
  bool predeclared() {
    if (err_ || declared(token_.text)) return false;
    const token at = token_;
    if (const std::optional<operation> f = findFunction(at.text)) {
      advance();
      call(at, *f);
      return true;
    }
    const std::optional<hostValue> host = findHostValue(at.text);
    if (!host && at.text != kPiName) return false;
    advance();
    if (token_.text == "(") {
      reportAt(at, compileErrorKind::notAFunction, at.text, base::Sprintf("%q is not a function", at.text));
      return true;
    }
    if (host) {
      emit(access(opLoad, variable{cellOf(*host), 0, 1, scalarDouble, false, true}));
    } else {
      emit(plain(opPush, kPi));
    }
    return true;
  }

  // The arguments of a call of `op`, whose name was `at`, then the call.
  void call(const token& at, operation op) {
    const int arity = kOperations[op].pops;
    if (token_.text != "(") {
      reportAt(at, compileErrorKind::missingArguments, at.text,
               base::Sprintf("function %q is used without its arguments", at.text));
      return;
    }
    advance();
    int count = 0;
    if (token_.text != ")") {
      do {
        expression(1);
        ++count;
      } while (take(","));
    }
    expect(")");
    if (count != arity) {
      reportAt(at, compileErrorKind::argumentCount, at.text,
               base::Sprintf("function %q takes %d argument%s, found %d", at.text, arity,
                             arity == 1 ? "" : "s", count));
      return;
    }
    emit(plain(op));
  }

  // The cell of a host value, given at its first use after every declared one.
  int64_t cellOf(hostValue value) { return cellAfterDeclarations(hostCells_, &hostCell::value, value); }

  // The cell of a value the script reads from outside (a host value, a
  // parameter): `entries` records which cell each key got at its first use.
  template <class Entry, class Key>
  int64_t cellAfterDeclarations(std::vector<Entry>& entries, Key Entry::*field, Key key) {
    for (const Entry& e : entries) {
      if (e.*field == key) return e.cell;
    }
    if (cellCount_ >= kMaxCells) {
      fail("script uses more than %d variable cells", kMaxCells);
      return 0;
    }
    entries.push_back(Entry{key, cellCount_});
    return cellCount_++;
  }

  // Reads a variable name and, for an array, its index expression.
  variable reference() {
    std::string name = identifier();
    variable v;
    if (auto local = locals_.find(name); local != locals_.end()) {
      v = local->second;
    } else if (auto global = globals_.find(name); global != globals_.end()) {
      v = global->second;
    } else {
      failOn(compileErrorKind::unknownVariable, name, "unknown variable %q");
      return v;
    }
    if (v.array) {
      expect("[");
      expression(1);
      expect("]");
    }
    return v;
  }

  // --- expressions --------------------------------------------------------

  // Precedence climbing: every binary operator is left-associative.
  void expression(int minimum) {
    nested guard(*this);
    if (guard.tooDeep()) return;
    operand();
    while (!err_) {
      const std::optional<operation> op = findOperator(token_.text);
      if (!op || kOperations[*op].precedence < minimum) break;
      advance();
      expression(kOperations[*op].precedence + 1);
      emit(plain(*op));
    }
  }

  void operand() {
    nested guard(*this);
    if (guard.tooDeep()) return;
    if (take("-")) {
      operand();
      emit(plain(opNegate));
    } else if (take("+")) {
      operand();
    } else if (take("not")) {
      operand();
      emit(plain(opNot));
    } else if (take("(")) {
      expression(1);
      expect(")");
    } else if (take("true")) {
      emit(plain(opPush, 1.0));
    } else if (take("false")) {
      emit(plain(opPush, 0.0));
    } else if (!err_ && !token_.text.empty() && isDigit(token_.text[0])) {
      double value = 0.0;
      if (!parseNumber(token_.text, value)) {
        fail("invalid number %q", token_.text);
        return;
      }
      advance();
      emit(plain(opPush, value));
    } else if (!parameterName() && !predeclared()) {
      variable v = reference();
      emit(access(v.array ? opLoadIndexed : opLoad, v));
    }
  }

  lexer lex_;
  token token_;
  base::Error err_;
  compileError first_;
  int64_t localEnd_ = 0;
  std::vector<hostCell> hostCells_;
  std::vector<parameterDeclaration> parameters_;
  std::vector<parameterCell> parameterCells_;
  std::map<std::string, size_t, std::less<>> params_;
  std::map<std::string, double, std::less<>> constants_;
  std::vector<instruction> code_;
  int64_t cellCount_ = 2;
  int depth_ = 0;
  table globals_;
  table locals_;
};

}  // namespace

std::string compileError::text() const {
  if (line == 0) return message;
  return base::Sprintf("%d:%d: %s", line, column, message);
}

base::Result<script> compile(std::string_view source, compileError* firstError) {
  if (source.size() > kMaxSourceBytes) {
    compileError tooLarge{0,
                          0,
                          base::Sprintf("script is larger than %d bytes", kMaxSourceBytes),
                          {},
                          compileErrorKind::general};
    if (firstError != nullptr) *firstError = tooLarge;
    return base::Error::New(tooLarge.text());
  }
  compiler c(source);
  base::Result<script> result = c.program(source);
  if (!result && firstError != nullptr) *firstError = c.firstError();
  return result;
}

}  // namespace quirnel
