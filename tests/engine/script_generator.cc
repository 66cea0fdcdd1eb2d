/*
 * Writes random scripts in the engine's language, with values and indices chosen to hit faults and
 * number limits as well as ordinary paths. A Generator builds the text from front to back; what it
 * declares is recorded in its name lists, and later statements and expressions pick from those, so
 * the order of the sections matters. Statements, expressions and operands call each other with a
 * falling depth that ends the nesting. The entry is first written for single samples, and a frame
 * script is then made from that text by replacing words and the header.
 */
#include "engine/script_generator.h"

#include <array>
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
  // The cast is needed because std::isalnum is undefined for negative char values.
  auto is_name = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_'; };
  std::string out;
  size_t at = 0;
  // A match inside a longer name is passed over and copied with the next piece: with Data as
  // Right, "Data2 := Data" becomes "Data2 := Right". Replacements go to `out` and are not searched
  // again.
  for (size_t found = text.find(word); found != std::string::npos; found = text.find(word, found + 1)) {
    const size_t end = found + word.size();
    if ((found > 0 && is_name(text[found - 1])) || (end < text.size() && is_name(text[end]))) continue;
    out.append(text, at, found - at).append(by);
    at = end;
  }
  return out.append(text, at, std::string::npos);
}

// The texts one after the other; appending rather than `+` keeps GCC 12 at
// -O3 from mistaking a concatenation for an overlapping copy.
template <class... Parts>
std::string Cat(const Parts&... parts) {
  // Each part must convert to a string_view, so numbers go through std::to_string first.
  std::string out;
  (out.append(std::string_view(parts)), ...);
  return out;
}

// Filled by position in several places, as in {"Data", false, true, true}, so the order of the
// fields matters.
struct Declared {
  std::string name;
  bool array = false;
  bool writable = true;  // false for a constant table and a loop variable
  bool real = false;     // a Double, which a var parameter may take
};

// A function or procedure the script declares: its name, whether it gives
// a value, and per parameter whether it is a var parameter.
struct Routine {
  std::string name;
  bool function = false;
  std::vector<bool> by_reference;
};

// One instance writes one script. Script() takes the entry's own names back but leaves globals,
// constants, routines and parameters in the lists, so a second call would start with names its
// text does not declare.
class Generator {
 public:
  // `calls` admits predeclared functions and host values, `structure` adds constants, routines and
  // loops, `frames` turns the entry into a frame procedure, and `knobs` adds parameters and locals
  // computed from them.
  Generator(std::mt19937_64& rng, bool calls, bool structure = false, bool frames = false, bool knobs = false)
      : rng_(rng), calls_(calls), structure_(structure), frames_(frames), knobs_(knobs) {}

  std::string Script() {
    std::string text;
    // Parameters come first: once `knobs` is set an operand may pick from knob_names_, and picking
    // from an empty list divides by zero.
    if (knobs_) Parameters(text);
    if (structure_) Constants(text);
    text += "var\n";
    // At least one global, so names_ is never empty when a target or an operand is chosen from it.
    Declarations(text, "g", 1 + Pick(4));
    if (structure_) {
      const int routines = Pick(4);
      for (int k = 0; k < routines; ++k) RoutineText(text, k);
    }
    // Kept without the entry's header, which a frame script replaces.
    const std::string head = text;
    text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";
    const size_t body = text.size();
    // Names added from here on belong to the entry and are dropped when its body is done.
    const size_t globals = names_.size();
    if (structure_) {
      // Data and r0 are Doubles that can be written, so RealTarget finds a var argument even when
      // no global is a Double.
      names_.push_back({"Data", false, true, true});
      text += "var\n  j0, j1 : Integer; r0 : Double;\n";
      names_.push_back({"r0", false, true, true});
      loop_prefix_ = "j";
      // These follow in the var section opened above, so no second heading is written.
      if (Chance(2)) Declarations(text, "l", 1 + Pick(2));
    } else if (Chance(2)) {
      text += "var\n";
      Declarations(text, "l", 1 + Pick(2));
    }
    if (knobs_) {
      // Into the body's var section, or one of their own.
      if (text.find("var\n", body) == std::string::npos) text += "var\n";
      text += "  k_d0, k_d1 : Double; k_s : Single; k_n : Integer;\n";
      // Marked as not real, the Doubles among them too, so RealTarget never passes them as var
      // arguments. Ordinary statements may still assign them.
      for (const char* name : {"k_d0", "k_d1", "k_s", "k_n"}) names_.push_back({name, false, true, false});
      // From here on KnobOperand may name these locals; the routines written earlier could not see
      // them.
      knob_locals_ = true;
    }
    text += "begin\n";
    if (knobs_) KnobAssignments(text);
    int statements = 1 + Pick(8);
    for (int i = 0; i < statements; ++i) {
      // A stray semicolon makes an empty statement.
      if (Chance(8)) text += ";";
      text += Statement(3) + ";\n";
    }
    text += "end;\n";
    names_.resize(globals);
    if (!frames_) return text;
    // A frame program reads and writes both samples: the channel's reads
    // and the data's become the left sample's and the right one's. The
    // functions before the entry, which cannot see them, use a global
    // instead.
    const std::string rest = ReplaceWord(ReplaceWord(text.substr(body), "Channel", "Left"), "Data", "Right");
    std::string before = ReplaceWord(ReplaceWord(head, "Channel", "gk"), "Data", "gk");
    // Goes right after the first "var" heading, the one of the globals, and so ahead of every
    // routine that may use gk. Without structure there are no routines and no need for it.
    if (structure_) before.insert(before.find("var\n") + 4, "  gk : Double;\n");
    return before + "procedure VSTProcessFrame(var Left, Right : Double);\n" + rest;
  }

  // Constants from literals, earlier constants, Pi and the operators, and
  // a table that the body reads.
  void Constants(std::string& text) {
    // Each constant may build on the one before it, so c1 can be "c0 * 2 - 1", perhaps with "Pi *
    // " in front. Even the largest literal, about 3.4e38, stays near 4e40 after three such steps,
    // far from the limit of a Double.
    text += "const\n";
    const int count = 1 + Pick(3);
    for (int k = 0; k < count; ++k) {
      // Finite values only: a constant must be one.
      static const char* const kFinite[] = {
          "0",    "1",           "2.5", "0.1", "7", "65535", "1e-320", "2147483647", "3.4028235677973366e38",
          "true", "2147483648.5"};
      std::string value = k > 0 && Chance(2)
                              ? Cat("c", std::to_string(k - 1), " * 2 - 1")
                              : std::string(kFinite[Pick(static_cast<int>(std::size(kFinite)))]);
      if (Chance(4)) value = Cat("Pi * ", value);
      text += Cat("  c", std::to_string(k), " = ", value, ";\n");
      constants_.push_back(Cat("c", std::to_string(k)));
    }
    static const char* const kTypes[] = {"Double", "Single", "Integer"};
    static const char* const kValues[] = {"0", "1", "-2", "0.5", "3", "7", "65535", "-1"};
    const int kind = Pick(3);
    // The bounds -1..2 make four elements, which is why the loop below writes four values.
    text += Cat("  t0 : Array [-1..2] of ", kTypes[kind], " = (");
    // An Integer table takes whole numbers only.
    for (int k = 0; k < 4; ++k)
      text +=
          Cat(k > 0 ? ", " : "",
              kValues[kind == 2 ? std::array{0, 1, 2, 4, 5, 6, 7}[static_cast<size_t>(Pick(7))] : Pick(8)]);
    text += ");\n";
    // Not writable, so the table can be read as an operand but is never a target or a var
    // argument.
    names_.push_back({"t0", true, false, false});
  }

  // A function or procedure of value and var parameters, its own scalars
  // and loop variables, and a body over them and the globals.
  void RoutineText(std::string& text, int k) {
    Routine r;
    r.function = Chance(2);
    r.name = (r.function ? "f" : "p") + std::to_string(k);
    // A prefix per routine, such as q0_ in q0_a1, keeps its names apart from the globals and from
    // other routines.
    const std::string own = Cat("q", std::to_string(k), "_");
    text += Cat(r.function ? "function " : "procedure ", r.name, "(");
    const int formals = 1 + Pick(3);
    // The length of names_ before the parameters; cutting back to it at the end takes the
    // routine's own names out of scope.
    const size_t outer = names_.size();
    static const char* const kTypes[] = {"Double", "Single", "Integer"};
    for (int f = 0; f < formals; ++f) {
      const bool by_reference = Chance(2);
      const std::string name = Cat(own, "a", std::to_string(f));
      // A var parameter is always a Double, matching the Double variables that RealTarget supplies
      // for it.
      const char* type = by_reference ? "Double" : kTypes[Pick(3)];
      text += Cat(f > 0 ? "; " : "", by_reference ? "var " : "", name, " : ", type);
      names_.push_back({name, false, true, by_reference || std::string_view(type) == "Double"});
      r.by_reference.push_back(by_reference);
    }
    text += ")";
    if (r.function) {
      text += std::string(" : ") + kTypes[Pick(3)];
      // Not marked as real, whatever the function's type, so it is never handed on as a var
      // argument.
      names_.push_back({"Result", false, true, false});
    }
    text += Cat(";\nvar ", own, "j0, ", own, "j1 : Integer; ", own, "v : Double; ", own, "w : Single;\n");
    // Gives RealTarget at least one Double in every routine body, even if no parameter or global
    // is one.
    names_.push_back({Cat(own, "v"), false, true, true});
    names_.push_back({Cat(own, "w"), false, true, false});
    loop_prefix_ = Cat(own, "j");
    text += "begin\n";
    const int statements = 1 + Pick(4);
    for (int i = 0; i < statements; ++i) text += Cat("  ", Statement(2), ";\n");
    // Besides Result, assigning to the function's own name sets what it returns.
    if (r.function && Chance(2)) text += Cat("  ", r.name, " := ", Expression(2), ";\n");
    text += "end;\n";
    names_.resize(outer);
    // Listed only after its body is written, so a routine can call earlier ones but never itself,
    // and no recursion arises.
    routines_.push_back(std::move(r));
  }

  // A call of an earlier routine: value arguments are expressions, var
  // arguments Double variables or elements the caller may write.
  std::string CallOf(const Routine& r, int depth) {
    std::string call = Cat(r.name, "(");
    for (size_t k = 0; k < r.by_reference.size(); ++k) {
      call += k > 0 ? ", " : "";
      call += r.by_reference[k] ? RealTarget() : Expression(depth - 1);
    }
    call += ")";
    return call;
  }

  // Picks a place a var argument can refer to. The list must not be empty; RoutineText and the
  // entry each declare a Double of their own for that.
  std::string RealTarget() {
    std::vector<const Declared*> real;
    for (const Declared& d : names_) {
      if (d.writable && d.real && d.name != "Result") real.push_back(&d);
    }
    const Declared& d = *real[static_cast<size_t>(Pick(static_cast<int>(real.size())))];
    return d.array ? Cat(d.name, "[", Index(), "]") : d.name;
  }

  // The routines the current body may call: those declared before it.
  std::vector<const Routine*> Callable(bool function) const {
    // The pointers hold until routines_ grows, so callers use them at once and do not keep them.
    std::vector<const Routine*> out;
    for (const Routine& r : routines_) {
      if (r.function == function) out.push_back(&r);
    }
    return out;
  }

 private:
  // Gives 0 to n - 1. n must be above zero, so callers check lists that may be empty first.
  int Pick(int n) { return static_cast<int>(rng_() % static_cast<uint64_t>(n)); }
  bool Chance(int one_in) { return Pick(one_in) == 0; }

  void Declarations(std::string& text, const std::string& prefix, int count) {
    static const char* const kTypes[] = {"Double", "Single", "Integer", "LongInt"};
    static const char* const kBounds[] = {"0..1", "-3..3", "2..5", "0..0", "-1..0"};
    for (int i = 0; i < count; ++i) {
      Declared d{prefix + std::to_string(i), Chance(2)};
      text += "  " + d.name + " : ";
      if (d.array) text += std::string("Array [") + kBounds[Pick(5)] + "] of ";
      const int type = Pick(4);
      // An array of Doubles counts as well, since one of its elements can be a var argument.
      d.real = type == 0;
      text += std::string(kTypes[type]) + ";\n";
      names_.push_back(d);
    }
  }

  std::string Target() {
    // Written as Channel in both places: the replacement in Script() later makes it Left in the
    // entry and gk in a routine.
    if (frames_ && Chance(4)) return "Channel";  // the left sample
    if (!structure_) {
      if (Chance(3)) return "Data";
      const Declared& d = names_[static_cast<size_t>(Pick(static_cast<int>(names_.size())))];
      return d.array ? d.name + "[" + Index() + "]" : d.name;
    }
    // With structure, names_ also holds the constant table and open loop variables, which must not
    // be assigned.
    std::vector<const Declared*> writable;
    for (const Declared& d : names_) {
      if (d.writable) writable.push_back(&d);
    }
    const Declared& d = *writable[static_cast<size_t>(Pick(static_cast<int>(writable.size())))];
    return d.array ? d.name + "[" + Index() + "]" : d.name;
  }

  // Mostly small whole numbers so that accesses often succeed.
  std::string Index() {
    static const char* const kIndices[] = {"0",           "1",   "-1",  "2",    "3",  "Channel",
                                           "Channel + 1", "0.5", "1.0", "Data", "-3", "5"};
    // This starts again at depth 1 whatever the caller's depth, so nested indices end by chance
    // rather than by the depth count.
    if (Chance(6)) return Expression(1);
    // Channel and Data are the entry's own: a function body cannot see them.
    if (structure_) return kIndices[std::array{0, 1, 2, 3, 4, 7, 8, 10, 11}[static_cast<size_t>(Pick(9))]];
    return kIndices[Pick(12)];
  }

  // At depth 0 the kind is 0, an assignment, which ends the nesting. Otherwise six in ten are
  // assignments, three are conditions and one is a block.
  std::string Statement(int depth) {
    // At most two loops are open at once, because each body declares just two loop variables.
    if (structure_ && depth > 0 && loops_ < 2 && Chance(5)) return Loop(depth);
    if (structure_ && Chance(6)) {
      const std::vector<const Routine*> procedures = Callable(false);
      // Without an earlier procedure this falls through to the other kinds, as an empty list
      // cannot be picked from.
      if (!procedures.empty()) return CallOf(*procedures[static_cast<size_t>(PickOf(procedures))], 2);
    }
    int kind = depth > 0 ? Pick(10) : 0;
    if (kind < 6) return Target() + " := " + Expression(3);
    if (kind < 9) {
      std::string s = "if " + Expression(2) + " then " + Statement(depth - 1);
      // When the inner statement is an "if" without its own "else", this one binds to it, as is
      // usual in Pascal. The text stays valid all the same.
      if (Chance(2)) s += " else " + Statement(depth - 1);
      return s;
    }
    std::string s = "begin ";
    // A count of 0 gives "begin end", the empty block.
    int count = Pick(3);
    for (int i = 0; i < count; ++i) s += Statement(depth - 1) + "; ";
    return s + "end";
  }

  std::string Literal() {
    // Several stand at the edge of a type. As a Single, 3.4028235677973366e38 lies halfway past
    // the largest value and rounds to infinity, while 3.4028235677973362e38 still rounds down to
    // that value. 2147483647.5 is just too large for an Integer, and 4.9e-324 is the smallest
    // Double above zero.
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

  // A for loop over the next loop variable, its bounds constant, counting
  // up or down, often through a fault or not at all.
  std::string Loop(int depth) {
    static const char* const kBounds[] = {"0", "1", "3", "-1", "2"};
    const std::string var = Cat(loop_prefix_, std::to_string(loops_));
    // Bounds such as "3 to 0" give a loop that never runs.
    std::string s =
        Cat("for ", var, " := ", kBounds[Pick(5)], Chance(3) ? " downto " : " to ", kBounds[Pick(5)]);
    // "mod" binds tighter than "+", so this moves the end bound by at most 2 either way and it
    // stays constant.
    if (!constants_.empty() && Chance(4)) s += Cat(" + trunc(", constants_[0], ") mod 3");
    // Counted before the body is written, so a loop inside takes the next variable: j0 outside, j1
    // inside.
    ++loops_;
    // In scope for the body alone, where it can be read but not assigned.
    names_.push_back({var, false, false, false});
    s += Cat(" do ", Statement(depth - 1));
    names_.pop_back();
    --loops_;
    return s;
  }

  std::string Operand(int depth) {
    if (knobs_ && Chance(3)) return KnobOperand(depth);
    if (calls_ && Chance(3)) return Predeclared(depth);
    if (structure_ && depth > 0 && Chance(6)) {
      const std::vector<const Routine*> functions = Callable(true);
      if (!functions.empty()) return CallOf(*functions[static_cast<size_t>(PickOf(functions))], depth);
    }
    if (structure_ && !constants_.empty() && Chance(8)) {
      return constants_[static_cast<size_t>(PickOf(constants_))];
    }
    // At depth 0 the choice stops at 5, leaving out the forms that nest by sign, "not" or
    // parentheses.
    int kind = Pick(depth > 0 ? 12 : 6);
    switch (kind) {
      case 0:
      case 1: return Literal();
      // With structure this may be the body of a routine, where Data and Channel are unknown.
      // Target() picks from names in scope, which include Data in the entry, and a plain 1 stands
      // in for Channel.
      case 2: return structure_ ? Target() : "Data";
      case 3: return structure_ ? "1" : "Channel";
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
    // Built once from the operations table, so a new infix operator is generated without a change
    // here. The spaces around it keep word operators apart from the operands.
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
    // Up to two further operands follow without parentheses, so precedence between the operators
    // is exercised too.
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
        // An operation pops one stack value per argument, so `pops` serves as the number of
        // arguments to write.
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

  // Parameters of odd ranges, one of them a choice.
  void Parameters(std::string& text) {
    static const char* const kRanges[] = {
        "0 .. 1 = 0.5",       "-10 .. 10 = 0",          "20 .. 20000 = 1000 'Hz' log",
        "0 .. 8 = 3 integer", "(Low, Mid, High) = Mid", "-1e300 .. 1e300 = 1e300"};
    text += "parameters\n";
    const int count = 1 + Pick(3);
    for (int k = 0; k < count; ++k) {
      text +=
          Cat("  k", std::to_string(k), " : ", kRanges[Pick(static_cast<int>(std::size(kRanges)))], ";\n");
      knob_names_.push_back(Cat("k", std::to_string(k)));
    }
  }

  // Assignments of knob values to the locals kept for them, some under a
  // condition or twice (which keeps them per sample), before the rest.
  void KnobAssignments(std::string& text) {
    // A local passed over here is not set before the other statements, so it can be read at its
    // starting zero. An expression may also read a local that is assigned further down, or the one
    // being assigned.
    for (const char* name : {"k_d0", "k_d1", "k_s", "k_n"}) {
      if (Chance(4)) continue;
      std::string assignment = Cat(name, " := ", KnobExpression(2));
      if (Chance(6)) assignment = Cat("if ", KnobExpression(1), " then ", assignment);
      text += assignment + ";\n";
      if (Chance(8)) text += Cat(name, " := ", KnobExpression(1), ";\n");
    }
  }

  // An expression of parameters, the host values that hold for a block,
  // literals, functions and the locals assigned such values.
  std::string KnobExpression(int depth) {
    static const std::vector<std::string> kOperators = [] {
      std::vector<std::string> words;
      for (const OperationInfo& o : kOperations) {
        if (o.syntax == OperationSyntax::kInfix) words.push_back(Cat(" ", o.word, " "));
      }
      return words;
    }();
    std::string e = KnobOperand(depth);
    const int more = depth > 0 ? Pick(3) : 0;
    for (int i = 0; i < more; ++i)
      e += kOperators[static_cast<size_t>(PickOf(kOperators))] + KnobOperand(depth - 1);
    return e;
  }

  std::string KnobOperand(int depth) {
    static const std::vector<std::string> kHeld = [] {
      std::vector<std::string> names;
      for (size_t k = 0; k < std::size(kHostValueNames); ++k) {
        // Host values that move within a block are left out. The cast relies on the names standing
        // in the order of the HostValue enumeration.
        if (!HostValueMoves(static_cast<HostValue>(k))) names.emplace_back(kHostValueNames[k]);
      }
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
    // At depth 0 the choice stops at 3: a parameter, a held host value, a literal or a local.
    switch (Pick(depth > 0 ? 8 : 4)) {
      case 0:
      case 1: return knob_names_[static_cast<size_t>(PickOf(knob_names_))];
      case 2: return kHeld[static_cast<size_t>(PickOf(kHeld))];
      case 3:
        // In routines the locals are not declared yet, so a literal is used instead.
        if (!knob_locals_ || Chance(2)) return Literal();
        return std::array{"k_d0", "k_d1", "k_s", "k_n"}[static_cast<size_t>(Pick(4))];
      case 4:
      case 5: {
        const Function& f = kFunctions[static_cast<size_t>(PickOf(kFunctions))];
        std::string call = Cat(f.name, "(");
        for (int k = 0; k < f.arity; ++k) call += Cat(k > 0 ? ", " : "", KnobExpression(depth - 1));
        return call + ")";
      }
      case 6: return Prefixed("-", KnobOperand(depth - 1));
      default: return Prefixed("(", KnobExpression(depth - 1)) + ")";
    }
  }

  // The list must not be empty, since Pick divides by its size.
  template <class T>
  int PickOf(const std::vector<T>& choices) {
    return Pick(static_cast<int>(choices.size()));
  }

  // The caller's engine, advanced by each draw, so successive calls with it go on along one random
  // sequence.
  std::mt19937_64& rng_;
  bool calls_;
  bool structure_;
  bool frames_;
  bool knobs_;
  bool knob_locals_ = false;  // the entry's locals for knob values are declared
  std::vector<std::string> knob_names_;
  // What the text being written can see now; routines, loops and the entry add their names and
  // take them off again.
  std::vector<Declared> names_;
  std::vector<std::string> constants_;
  std::vector<Routine> routines_;
  std::string loop_prefix_;
  // Loops open at this point, which is also the number of the next loop variable.
  int loops_ = 0;
};

}  // namespace

std::string GenerateScript(std::mt19937_64& rng) { return Generator(rng, false).Script(); }

std::string GenerateScriptWithCalls(std::mt19937_64& rng) { return Generator(rng, true).Script(); }

std::string GenerateFrameScript(std::mt19937_64& rng) { return Generator(rng, true, false, true).Script(); }
std::string GenerateScriptWithStructure(std::mt19937_64& rng) { return Generator(rng, true, true).Script(); }
std::string GenerateFrameScriptWithStructure(std::mt19937_64& rng) {
  return Generator(rng, true, true, true).Script();
}
std::string GenerateScriptWithKnobs(std::mt19937_64& rng) {
  // One draw decides whether the script has structure as well, so about half of them do.
  return Generator(rng, true, rng() % 2 == 0, false, true).Script();
}

// Samples meant to meet the limits of each type: both zeros, NaN of either sign, infinities, the
// smallest Double above zero, and values on both sides of the Integer and Single limits. The list
// is built once and lives to the end of the program, so the reference stays valid.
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
