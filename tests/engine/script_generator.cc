#include "engine/script_generator.h"

#include <cmath>
#include <limits>

namespace quirnel::testing {
namespace {

struct Declared {
  std::string name;
  bool array = false;
};

class Generator {
 public:
  Generator(std::mt19937_64& rng, bool calls) : rng_(rng), calls_(calls) {}

  std::string Script() {
    std::string text = "var\n";
    Declarations(text, "g", 1 + Pick(4));
    text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";
    if (Chance(2)) {
      text += "var\n";
      Declarations(text, "l", 1 + Pick(2));
    }
    text += "begin\n";
    int statements = 1 + Pick(8);
    for (int i = 0; i < statements; ++i) {
      if (Chance(8)) text += ";";
      text += Statement(3) + ";\n";
    }
    text += "end;\n";
    return text;
  }

 private:
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool Chance(int one_in) { return Pick(one_in) == 0; }

  void Declarations(std::string& text, const std::string& prefix, int count) {
    static const char* const kTypes[] = {"Double", "Single", "Integer", "LongInt"};
    static const char* const kBounds[] = {"0..1", "-3..3", "2..5", "0..0", "-1..0"};
    for (int i = 0; i < count; ++i) {
      Declared d{prefix + std::to_string(i), Chance(2)};
      text += "  " + d.name + " : ";
      if (d.array) text += std::string("Array [") + kBounds[Pick(5)] + "] of ";
      text += std::string(kTypes[Pick(4)]) + ";\n";
      names_.push_back(d);
    }
  }

  std::string Target() {
    if (Chance(3)) return "Data";
    const Declared& d = names_[static_cast<size_t>(Pick(static_cast<int>(names_.size())))];
    return d.array ? d.name + "[" + Index() + "]" : d.name;
  }

  // Mostly small whole numbers so that accesses often succeed.
  std::string Index() {
    static const char* const kIndices[] = {"0",           "1",   "-1",  "2",    "3",  "Channel",
                                           "Channel + 1", "0.5", "1.0", "Data", "-3", "5"};
    if (Chance(6)) return Expression(1);
    return kIndices[Pick(12)];
  }

  std::string Statement(int depth) {
    int kind = depth > 0 ? Pick(10) : 0;
    if (kind < 6) return Target() + " := " + Expression(3);
    if (kind < 9) {
      std::string s = "if " + Expression(2) + " then " + Statement(depth - 1);
      if (Chance(2)) s += " else " + Statement(depth - 1);
      return s;
    }
    std::string s = "begin ";
    int count = Pick(3);
    for (int i = 0; i < count; ++i) s += Statement(depth - 1) + "; ";
    return s + "end";
  }

  std::string Literal() {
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
    return kLiterals[Pick(static_cast<int>(std::size(kLiterals)))];
  }

  // Appends rather than writing "text" + string, which GCC 12 at -O3
  // mistakes for an overlapping copy.
  static std::string Prefixed(std::string_view prefix, const std::string& rest) {
    std::string out(prefix);
    out += rest;
    return out;
  }

  std::string Operand(int depth) {
    if (calls_ && Chance(3)) return Predeclared(depth);
    int kind = Pick(depth > 0 ? 12 : 6);
    switch (kind) {
      case 0:
      case 1: return Literal();
      case 2: return "Data";
      case 3: return "Channel";
      case 4:
      case 5: {
        const Declared& d = names_[static_cast<size_t>(Pick(static_cast<int>(names_.size())))];
        return d.array ? d.name + "[" + Index() + "]" : d.name;
      }
      case 6: return Prefixed("-", Operand(depth - 1));
      case 7: return Prefixed("not ", Operand(depth - 1));
      case 8: return Prefixed("+", Operand(depth - 1));
      default: return Prefixed("(", Expression(depth - 1)) + ")";
    }
  }

  std::string Expression(int depth) {
    static const char* const kOperators[] = {" + ",  " - ", " * ",  " / ", " div ", " mod ", " and ",
                                             " or ", " = ", " <> ", " < ", " <= ",  " > ",   " >= "};
    std::string e = Operand(depth);
    int more = depth > 0 ? Pick(3) : 0;
    for (int i = 0; i < more; ++i) e += kOperators[Pick(14)] + Operand(depth - 1);
    return e;
  }

  std::string Predeclared(int depth) {
    static const char* const kValues[] = {"Pi",
                                          "SampleRate",
                                          "Tempo",
                                          "Playing",
                                          "SamplePosition",
                                          "BeatPosition",
                                          "TimeSigNumerator",
                                          "TimeSigDenominator"};
    struct Function {
      const char* name;
      int arity;
    };
    static const Function kFunctions[] = {
        {"Abs", 1},    {"Sqr", 1},    {"Sqrt", 1},    {"Exp", 1},        {"Ln", 1},   {"Log10", 1},
        {"Log2", 1},   {"Power", 2},  {"Sin", 1},     {"Cos", 1},        {"Tan", 1},  {"ArcSin", 1},
        {"ArcCos", 1}, {"ArcTan", 1}, {"ArcTan2", 2}, {"Sinh", 1},       {"Cosh", 1}, {"Tanh", 1},
        {"Floor", 1},  {"Ceil", 1},   {"Round", 1},   {"Trunc", 1},      {"Int", 1},  {"Frac", 1},
        {"Sign", 1},   {"Min", 2},    {"Max", 2},     {"EnsureRange", 3}};
    if (depth <= 0 || Chance(4)) return kValues[Pick(8)];
    const Function& f = kFunctions[Pick(static_cast<int>(std::size(kFunctions)))];
    std::string call = std::string(f.name) + "(";
    for (int k = 0; k < f.arity; ++k) call += (k > 0 ? ", " : "") + Expression(depth - 1);
    return call + ")";
  }

  std::mt19937_64& rng_;
  bool calls_;
  std::vector<Declared> names_;
};

}  // namespace

std::string GenerateScript(std::mt19937_64& rng) { return Generator(rng, false).Script(); }

std::string GenerateScriptWithCalls(std::mt19937_64& rng) { return Generator(rng, true).Script(); }

const std::vector<double>& OddInputs() {
  static const std::vector<double> kInputs = {0.0,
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
  return kInputs;
}

}  // namespace quirnel::testing
