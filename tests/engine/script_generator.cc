#include "engine/script_generator.h"

#include <cctype>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "engine/host_values.h"
#include "engine/operations.h"

namespace quirnel::testing {
namespace {

// `text` with every whole word `word` (not a part of a longer name) as `by`.
std::string ReplaceWord(const std::string& text, std::string_view word, std::string_view by) {
  auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  std::string out;
  size_t at = 0;
  for (size_t found = text.find(word); found != std::string::npos; found = text.find(word, found + 1)) {
    const size_t end = found + word.size();
    if ((found > 0 && is_name(text[found - 1])) || (end < text.size() && is_name(text[end]))) continue;
    out.append(text, at, found - at).append(by);
    at = end;
  }
  return out.append(text, at, std::string::npos);
}

struct Declared {
  std::string name;
  bool array = false;
};

class Generator {
 public:
  Generator(std::mt19937_64& rng, bool calls, bool frames = false)
      : rng_(rng), calls_(calls), frames_(frames) {}

  std::string Script() {
    std::string text = "var\n";
    Declarations(text, "g", 1 + Pick(4));
    const std::string globals = text;
    text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";
    const size_t body = text.size();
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
    if (!frames_) return text;
    // A frame program reads and writes both samples: the channel's reads
    // and the data's become the left sample's and the right one's.
    const std::string rest = ReplaceWord(ReplaceWord(text.substr(body), "Channel", "Left"), "Data", "Right");
    return globals + "procedure VSTProcessFrame(var Left, Right : Double);\n" + rest;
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
    if (frames_ && Chance(4)) return "Channel";  // the left sample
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
    static const std::vector<std::string> kOperators = [] {
      std::vector<std::string> words;
      for (const OperationInfo& o : kOperations) {
        if (o.syntax != OperationSyntax::kInfix) continue;
        std::string spaced(" ");
        spaced.append(o.word).push_back(' ');
        words.push_back(std::move(spaced));
      }
      return words;
    }();
    std::string e = Operand(depth);
    int more = depth > 0 ? Pick(3) : 0;
    for (int i = 0; i < more; ++i)
      e += kOperators[static_cast<size_t>(PickOf(kOperators))] + Operand(depth - 1);
    return e;
  }

  // Pi, the host values and the predeclared functions, all as the tables
  // give them: a new row is generated without a change here.
  std::string Predeclared(int depth) {
    static const std::vector<std::string> kValues = [] {
      std::vector<std::string> names{"pi"};
      for (std::string_view name : kHostValueNames) names.emplace_back(name);
      return names;
    }();
    struct Function {
      const char* name;
      int arity;
    };
    static const std::vector<Function> kFunctions = [] {
      std::vector<Function> functions;
      for (const OperationInfo& o : kOperations) {
        if (o.syntax == OperationSyntax::kCall) functions.push_back({o.word, o.pops});
      }
      return functions;
    }();
    if (depth <= 0 || Chance(4)) return kValues[static_cast<size_t>(PickOf(kValues))];
    const Function& f = kFunctions[static_cast<size_t>(PickOf(kFunctions))];
    std::string call = std::string(f.name) + "(";
    for (int k = 0; k < f.arity; ++k) call += (k > 0 ? ", " : "") + Expression(depth - 1);
    return call + ")";
  }

  template <class T>
  int PickOf(const std::vector<T>& choices) {
    return Pick(static_cast<int>(choices.size()));
  }

  std::mt19937_64& rng_;
  bool calls_;
  bool frames_;
  std::vector<Declared> names_;
};

}  // namespace

std::string GenerateScript(std::mt19937_64& rng) { return Generator(rng, false).Script(); }

std::string GenerateScriptWithCalls(std::mt19937_64& rng) { return Generator(rng, true).Script(); }

std::string GenerateFrameScript(std::mt19937_64& rng) { return Generator(rng, true, true).Script(); }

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
