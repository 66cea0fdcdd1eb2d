// A single-pass recursive-descent compiler that emits stack-machine code as
// it parses: no syntax tree, no optimisation. Each grammar rule is one
// method below, in the order program, declarations, type, block, statement,
// reference, expression, operand.
//
// Error handling follows one rule: the first fault is recorded and every
// later one is ignored. Once an error is recorded no token is read any more,
// take() answers false and fail() does nothing, so parsing runs on to its end
// without effect and compile() reports the first fault.
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <map>

#include "base/format.h"
#include "engine/lexer.h"
#include "engine/script.h"
#include "platform/c_locale.h"

namespace quirnel {
namespace {

struct binaryOperator {
  std::string_view text;
  int precedence;
  operation op;
};

constexpr binaryOperator kOperators[] = {
    {"=", 1, opEqual},    {"<>", 1, opNotEqual},     {"<", 1, opLess},   {"<=", 1, opLessEqual},
    {">", 1, opGreater},  {">=", 1, opGreaterEqual}, {"+", 2, opAdd},    {"-", 2, opSubtract},
    {"or", 2, opOr},      {"*", 3, opMultiply},      {"/", 3, opDivide}, {"div", 3, opIntDivide},
    {"mod", 3, opModulo}, {"and", 3, opAnd},
};

const binaryOperator* findOperator(std::string_view text) {
  for (const binaryOperator& o : kOperators) {
    if (o.text == text) return &o;
  }
  return nullptr;
}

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
// process locale (a host may have set one with a comma as decimal point).
// Underflow gives zero or a subnormal; overflow is refused.
bool parseNumber(std::string_view t, double& value) {
  if (!wellFormedNumber(t)) return false;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), value);
  if (ec == std::errc() && end == t.data() + t.size()) return std::isfinite(value);
  if (ec != std::errc::result_out_of_range) return false;
  std::string copy(t);
  value = platform::StrtodInCLocale(copy.c_str());
  return std::isfinite(value);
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

  base::Result<script> program(std::string_view source) {
    advance();
    declarations(globals_);
    int64_t firstLocal = cellCount_;
    header();
    declarations(locals_);
    block();
    tail();
    if (err_) return err_;
    script s;
    s.source = std::string(source);
    s.code = std::move(code_);
    s.cells.assign(static_cast<size_t>(cellCount_), 0.0);
    s.firstLocal = firstLocal;
    s.compiled = translate(s.code, s.cells.size(), static_cast<size_t>(firstLocal));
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
    if (err_) return;
    err_ = base::Errorf("%d:%d: %s", token_.line, token_.column, base::Sprintf(format, args...));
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
        if (names.contains(name)) {
          fail("duplicate variable %q", name);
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
    variable target = reference();
    if (target.readOnly) fail("the channel parameter is read-only");
    expect(":=");
    expression(1);
    emit(access(target.array ? opStoreIndexed : opStore, target));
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
      fail("unknown variable %q", name);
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
      const binaryOperator* o = findOperator(token_.text);
      if (!o || o->precedence < minimum) break;
      advance();
      expression(o->precedence + 1);
      emit(plain(o->op));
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
    } else {
      variable v = reference();
      emit(access(v.array ? opLoadIndexed : opLoad, v));
    }
  }

  lexer lex_;
  token token_;
  base::Error err_;
  std::vector<instruction> code_;
  int64_t cellCount_ = 2;
  int depth_ = 0;
  table globals_;
  table locals_;
};

}  // namespace

base::Result<script> compile(std::string_view source) {
  if (source.size() > kMaxSourceBytes) return base::Errorf("script is larger than %d bytes", kMaxSourceBytes);
  return compiler(source).program(source);
}

}  // namespace quirnel
