#include "engine/script_generator.h"

#include <cmath>
#include <limits>

namespace quirnel::testing {
namespace {

struct declared {
  std::string name;
  bool array = false;
};

class generator {
 public:
  generator(std::mt19937_64& rng, bool calls) : rng_(rng), calls_(calls) {}

  std::string script() {
    std::string text = "var\n";
    declarations(text, "g", 1 + pick(4));
    text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";
    if (chance(2)) {
      text += "var\n";
      declarations(text, "l", 1 + pick(2));
    }
    text += "begin\n";
    int statements = 1 + pick(8);
    for (int i = 0; i < statements; ++i) {
      if (chance(8)) text += ";";
      text += statement(3) + ";\n";
    }
    text += "end;\n";
    return text;
  }

 private:
  int pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool chance(int oneIn) { return pick(oneIn) == 0; }

  void declarations(std::string& text, const std::string& prefix, int count) {
    static const char* const kTypes[] = {"Double", "Single", "Integer", "LongInt"};
    static const char* const kBounds[] = {"0..1", "-3..3", "2..5", "0..0", "-1..0"};
    for (int i = 0; i < count; ++i) {
      declared d{prefix + std::to_string(i), chance(2)};
      text += "  " + d.name + " : ";
      if (d.array) text += std::string("Array [") + kBounds[pick(5)] + "] of ";
      text += std::string(kTypes[pick(4)]) + ";\n";
      names_.push_back(d);
    }
  }

  std::string target() {
    if (chance(3)) return "Data";
    const declared& d = names_[static_cast<size_t>(pick(static_cast<int>(names_.size())))];
    return d.array ? d.name + "[" + index() + "]" : d.name;
  }

  // Mostly small whole numbers so that accesses often succeed.
  std::string index() {
    static const char* const kIndices[] = {"0",           "1",   "-1",  "2",    "3",  "Channel",
                                           "Channel + 1", "0.5", "1.0", "Data", "-3", "5"};
    if (chance(6)) return expression(1);
    return kIndices[pick(12)];
  }

  std::string statement(int depth) {
    int kind = depth > 0 ? pick(10) : 0;
    if (kind < 6) return target() + " := " + expression(3);
    if (kind < 9) {
      std::string s = "if " + expression(2) + " then " + statement(depth - 1);
      if (chance(2)) s += " else " + statement(depth - 1);
      return s;
    }
    std::string s = "begin ";
    int count = pick(3);
    for (int i = 0; i < count; ++i) s += statement(depth - 1) + "; ";
    return s + "end";
  }

  std::string literal() {
    static const char* const kLiterals[] = {"0",
                                            "1",
                                            "2",
                                            "3",
                                            "7",
                                            "0.5",
                                            "1.5",
                                            "0.1",
                                            "2.5",
                                            "65535",
                                            "1e308",
                                            "1e-320",
                                            "2147483647",
                                            "2147483648",
                                            "2147483647.5",
                                            "3.4028235677973366e38",
                                            "3.4028235677973362e38",
                                            "1e39",
                                            "1e38",
                                            "true",
                                            "false",
                                            "0.0",
                                            "4.9e-324",
                                            "1.",
                                            "2E3"};
    return kLiterals[pick(static_cast<int>(std::size(kLiterals)))];
  }

  // Appends rather than writing "text" + string, which GCC 12 at -O3
  // mistakes for an overlapping copy.
  static std::string prefixed(std::string_view prefix, const std::string& rest) {
    std::string out(prefix);
    out += rest;
    return out;
  }

  std::string operand(int depth) {
    if (calls_ && chance(3)) return predeclared(depth);
    int kind = pick(depth > 0 ? 12 : 6);
    switch (kind) {
      case 0:
      case 1: return literal();
      case 2: return "Data";
      case 3: return "Channel";
      case 4:
      case 5: {
        const declared& d = names_[static_cast<size_t>(pick(static_cast<int>(names_.size())))];
        return d.array ? d.name + "[" + index() + "]" : d.name;
      }
      case 6: return prefixed("-", operand(depth - 1));
      case 7: return prefixed("not ", operand(depth - 1));
      case 8: return prefixed("+", operand(depth - 1));
      default: return prefixed("(", expression(depth - 1)) + ")";
    }
  }

  std::string expression(int depth) {
    static const char* const kOperators[] = {" + ",  " - ", " * ",  " / ", " div ", " mod ", " and ",
                                             " or ", " = ", " <> ", " < ", " <= ",  " > ",   " >= "};
    std::string e = operand(depth);
    int more = depth > 0 ? pick(3) : 0;
    for (int i = 0; i < more; ++i) e += kOperators[pick(14)] + operand(depth - 1);
    return e;
  }

  std::string predeclared(int depth) {
    static const char* const kValues[] = {"Pi",
                                          "SampleRate",
                                          "Tempo",
                                          "Playing",
                                          "SamplePosition",
                                          "BeatPosition",
                                          "TimeSigNumerator",
                                          "TimeSigDenominator"};
    struct function {
      const char* name;
      int arity;
    };
    static const function kFunctions[] = {
        {"Abs", 1},    {"Sqr", 1},    {"Sqrt", 1},    {"Exp", 1},        {"Ln", 1},   {"Log10", 1},
        {"Log2", 1},   {"Power", 2},  {"Sin", 1},     {"Cos", 1},        {"Tan", 1},  {"ArcSin", 1},
        {"ArcCos", 1}, {"ArcTan", 1}, {"ArcTan2", 2}, {"Sinh", 1},       {"Cosh", 1}, {"Tanh", 1},
        {"Floor", 1},  {"Ceil", 1},   {"Round", 1},   {"Trunc", 1},      {"Int", 1},  {"Frac", 1},
        {"Sign", 1},   {"Min", 2},    {"Max", 2},     {"EnsureRange", 3}};
    if (depth <= 0 || chance(4)) return kValues[pick(8)];
    const function& f = kFunctions[pick(static_cast<int>(std::size(kFunctions)))];
    std::string call = std::string(f.name) + "(";
    for (int k = 0; k < f.arity; ++k) call += (k > 0 ? ", " : "") + expression(depth - 1);
    return call + ")";
  }

  std::mt19937_64& rng_;
  bool calls_;
  std::vector<declared> names_;
};

}  // namespace

std::string generateScript(std::mt19937_64& rng) { return generator(rng, false).script(); }

std::string generateScriptWithCalls(std::mt19937_64& rng) { return generator(rng, true).script(); }

const std::vector<double>& oddInputs() {
  static const std::vector<double> inputs = {0.0,
                                             -0.0,
                                             1.0,
                                             -1.0,
                                             0.5,
                                             1.5,
                                             -2.5,
                                             0.1,
                                             2.0,
                                             7.0,
                                             3.0,
                                             std::numeric_limits<double>::quiet_NaN(),
                                             -std::numeric_limits<double>::quiet_NaN(),
                                             std::numeric_limits<double>::infinity(),
                                             -std::numeric_limits<double>::infinity(),
                                             1e308,
                                             -1e308,
                                             std::numeric_limits<double>::denorm_min(),
                                             2147483647.0,
                                             2147483647.5,
                                             -2147483648.0,
                                             -2147483648.5,
                                             3.4028235677973366e38,
                                             3.4028235677973362e38,
                                             1e39,
                                             -1e39,
                                             65535.0};
  return inputs;
}

}  // namespace quirnel::testing
