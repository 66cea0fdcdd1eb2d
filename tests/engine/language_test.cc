// Constants, tables, a script's own functions and procedures, and for
// loops: what they compute, what they cost in the worst case, what the
// compiler says about their mistakes, and that the words they bring stay
// free as names where a script used them before.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/native_code.h"
#include "engine/script.h"
#include "engine/script_sources.h"

namespace quirnel::testing {
namespace {

const std::string kH(kHeader);

// Gives one comparable string for either outcome. A script that was expected to fail but compiles
// yields "compiled", so the comparison shows that word against the missing message instead of
// reading an error that is not there.
std::string CompileMessage(const std::string& source) {
  base::Result<Script> r = Compile(source);
  return r.Ok() ? "compiled" : r.error().Message();
}

// --- the new words as names -------------------------------------------

// Scripts that compiled before the new syntax, using its words as names,
// compile to exactly the program they compile to with other names.
TEST(LanguageCompatibility, NewWordsStayNamesWhereTheyWere) {
  // A script that compiles gives no output of its own to look at, so the program made with
  // ordinary names serves as the measure for each set of reserved-looking words.
  struct Case {
    const char* words;
    const char* names;
  };
  // An @ and one digit mark a place for a name: 0 and 1 are global scalars, 2 a global array and 3
  // a local Integer. Each is both assigned and read, so a word is tried at the start of a
  // statement, where a loop could open, as well as inside expressions.
  const std::string text =
      "var @0, @1 : Double; @2 : Array [0..1] of Double;\n" + kH +
      "var @3 : Integer;\nbegin\n  @0 := Data;\n  @1 := @0 * 2;\n  @2[Channel] := @1 + @0;\n"
      "  @3 := @3 + 1;\n  Data := @2[Channel] + @3\nend;";
  // Fills the marks from a list of names. The digit after @ is the index, so the list needs at
  // least four entries and the template no mark above @3; the text of kH goes through the same
  // replacement.
  auto with = [&text](const std::vector<std::string>& names) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
      if (text[i] == '@') {
        // The ++i steps onto the digit and consumes it, so it is not copied to the output on the
        // next turn.
        out += names[static_cast<size_t>(text[++i] - '0')];
      } else {
        out += text[i];
      }
    }
    return out;
  };
  const std::vector<std::string> plain{"a", "b", "c", "d"};
  base::Result<Script> reference = Compile(with(plain));
  ASSERT_TRUE(reference.Ok()) << reference.error().Message();
  // The sets move the words between the four roles and vary their capitals, so that "for", for
  // example, stands once as a scalar's name, once as the array's and once as a scalar again in
  // another position.
  for (const std::vector<std::string>& names : {std::vector<std::string>{"for", "to", "do", "downto"},
                                                {"const", "function", "while", "repeat"},
                                                {"Result", "Do", "For", "Const"},
                                                {"To", "For", "Function", "While"}}) {
    const std::string source = with(names);
    // Every set runs through the same assertions, so the trace is what tells a failing script from
    // the others.
    SCOPED_TRACE(source);
    base::Result<Script> r = Compile(source);
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    // Equal code means that the choice of name has no effect on the instructions; the cell count
    // on the next line also rules out an extra or lost variable.
    EXPECT_EQ(r->code, reference->code);
    EXPECT_EQ(r->cells.size(), reference->cells.size());
  }
}

TEST(LanguageCompatibility, ParametersNamedLikeSections) {
  // Here the words open entries inside the parameters section, where a reader could take them for
  // the start of a const section or a function. Two parameters must come out, and both must be
  // usable in the body.
  base::Result<Script> r = Compile("parameters\n  Const : 0 .. 1 = 0.5;\n  Function : 0 .. 2 = 1;\n" + kH +
                                   "begin\n  Data := Data * Const + Function\nend;");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  ASSERT_EQ(r->parameters.size(), 2u);
  // Parameter names keep the capitals of the script, unlike the names quoted in error messages,
  // which the cases below expect in lower case.
  EXPECT_EQ(r->parameters[0].name, "Const");
  EXPECT_EQ(r->parameters[1].name, "Function");
  // With no parameter set, the defaults apply: 4 * 0.5 + 1 = 3.
  EXPECT_EQ(r->Sample(0, 4.0), 3.0);
}

// A variable named for or while keeps its assignments; a loop still
// opens where a loop's header follows.
TEST(LanguageCompatibility, AVariableNamedForBesideALoop) {
  // "For[0] := 1" and "for I := 1 to 3" both begin with the same word, since capitals do not
  // matter here, and only what follows tells them apart. The element starts at 1 and is doubled
  // three times, giving 8.
  base::Result<Script> r = Compile("var For : Array [0..1] of Double; While : Double;\n" + kH +
                                   "var I : Integer;\nbegin\n  For[0] := 1;\n  While := 2;\n"
                                   "  for I := 1 to 3 do For[0] := For[0] * While;\n  Data := For[0]\nend;");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  EXPECT_EQ(r->Sample(0, 0.0), 8.0);
}

// --- constants and tables ---------------------------------------------

TEST(LanguageConstants, FoldWithTheProgramsArithmetic) {
  // An expression for K, which may use M = 16, and the exact double it must fold to.
  struct Case {
    const char* expression;
    double value;
  };
  const Case cases[] = {
      {"4096", 4096.0},           {"4096 div 2", 2048.0},
      {"7 mod 3", 1.0},           {"0.5 * Pi", 0.5 * 3.141592653589793},
      {"-(2 + 3) * 4", -20.0},    {"M - 1", 15.0},
      {"sqr(3) + abs(-1)", 10.0}, {"2 > 1", 1.0},
      {"not true", 0.0},          {"min(M, 3)", 3.0},
      {"0.1 + 0.2", 0.1 + 0.2},
  };
  // K is assigned to Data so that its value shows up in the code itself; the test reads the
  // instruction and never runs the script.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expression);
    base::Result<Script> r =
        Compile(std::string("const M = 16; K = ") + c.expression + ";\n" + kH + "begin\n  Data := K\nend;");
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    // Two instructions, the push and the store, leave no room for arithmetic at run time. An
    // expression that was not folded would add its own operations and fail here.
    ASSERT_EQ(r->code.size(), 2u);
    EXPECT_EQ(r->code[0].op, kOpPush);
    // Compared exactly, not within a tolerance: 0.1 + 0.2 has to give the same rounded double as
    // the C++ expression, not 0.3.
    EXPECT_EQ(r->code[0].number, c.value);
  }
}

TEST(LanguageConstants, StandWhereNumbersStand) {
  // Puts constants in each place that takes a number: another constant, a parameter's range and
  // default, an array bound, an index. The second const section comes after the parameters, so
  // sections may repeat and follow one another in this order.
  base::Result<Script> r = Compile(
      "const Top = 20000; Low = Top / 1000;\n"
      "parameters\n  Cutoff : Low .. Top = Top / 2 'Hz' log;\n"
      "const N = 8;\nvar Ring : Array [0..N - 1] of Double;\n" +
      kH + "begin\n  Ring[N - 1] := Cutoff;\n  Data := Ring[N - 1]\nend;");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  // Low is Top / 1000 = 20000 / 1000 = 20, and the default Top / 2 is 10000.
  EXPECT_EQ(r->parameters[0].minimum, 20.0);
  EXPECT_EQ(r->parameters[0].maximum, 20000.0);
  EXPECT_EQ(r->parameters[0].default_value, 10000.0);
  EXPECT_EQ(r->Sample(0, 0.0), 10000.0);
  // Ring runs from 0 to N - 1 = 7 and so accounts for the 8; a bound folded wrongly would change
  // the total.
  EXPECT_EQ(r->memory_cells, 2 + 8 + 1);
}

// A table's cells hold its values as a store of its type would; the body
// reads them from the first sample on.
TEST(LanguageConstants, TablesHoldTheirValues) {
  // T starts at -1, so its first value is read as T[-1], which also checks that the lower bound is
  // taken off the index.
  base::Result<Script> r = Compile(
      "const T : Array [-1..1] of Single = (0.1, 2, -3);\n  W : Array [0..1] of Integer = (7, -8);\n" + kH +
      "begin\n  Data := T[-1] + T[0] * T[1] + W[Channel]\nend;");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  // 0.1 has no exact Single form, so the table must hold the rounded value widened back to Double.
  // Comparing with the plain double 0.1 would fail.
  const double tenth = static_cast<double>(0.1f);
  // The terms are added in the script's order, since the comparison is exact and another order
  // could round differently. T[0] * T[1] is 2 * -3 = -6, and W gives 7 on channel 0 and -8 on
  // channel 1.
  EXPECT_EQ(r->Sample(0, 0.0), tenth - 6.0 + 7.0);
  EXPECT_EQ(r->Sample(1, 0.0), tenth - 6.0 - 8.0);
}

// --- functions and procedures -----------------------------------------

struct Run {
  const char* name;
  std::string source;
  // Fed one after another to the same compiled script, so globals carry over from one input to the
  // next.
  std::vector<double> inputs;  // channel 0 each
  // One value for each input; the test indexes both lists with the same counter and does not check
  // their lengths.
  std::vector<double> outputs;
  // GoogleTest finds this by argument-dependent lookup and prints the name where it would
  // otherwise dump the parameter's bytes.
  friend void PrintTo(const Run& r, std::ostream* os) { *os << r.name; }
};

// Has no state of its own: each instance receives one Run through GetParam and compiles its source
// afresh, so cases cannot affect each other.
class LanguageRuns : public ::testing::TestWithParam<Run> {};

// The script is compiled once, outside the loop, because several cases depend on kept state. In
// VarScalarAndElement the first sample sets G to 1 and A[1] to 5, giving 5 * 10 + 1 = 51; the
// second sets G to 2 and adds to A[2] instead, giving 5 * 10 + 2 = 52.
TEST_P(LanguageRuns, GiveTheirValues) {
  base::Result<Script> r = Compile(GetParam().source);
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  for (size_t k = 0; k < GetParam().inputs.size(); ++k) {
    EXPECT_EQ(r->Sample(0, GetParam().inputs[k]), GetParam().outputs[k]) << "sample " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Language, LanguageRuns,
    ::testing::Values(
        Run{"ResultAndName",
            "function Twice(X : Double) : Double;\nbegin\n  Result := X;\n  Twice := Result * 2;\nend;\n" +
                kH + "begin\n  Data := Twice(Data) + Twice(1)\nend;",
            {3.0},
            {8.0}},
        Run{"ValueParametersConvert",
            "function Whole(N : Integer) : Double;\nbegin\n  Result := N;\nend;\n" + kH +
                "begin\n  Data := Whole(Data)\nend;",
            {2.75, -2.75},
            {2.0, -2.0}},
        Run{"VarScalarAndElement",
            "var A : Array [0..3] of Double; G : Double;\n"
            "procedure Bump(var X : Double; By : Double);\nbegin\n  X := X + By;\nend;\n" +
                kH + "begin\n  Bump(G, 1);\n  Bump(A[trunc(G) mod 4], Data);\n  Data := A[1] * 10 + G\nend;",
            {5.0, 5.0},
            {51.0, 52.0}},
        Run{"VarPassedOn",
            "var A : Array [0..1] of Double;\n"
            "procedure Inner(var X : Double);\nbegin\n  X := X * 3;\nend;\n"
            "procedure Outer(var Y : Double);\nbegin\n  Y := Y + 1;\n  Inner(Y);\nend;\n" +
                kH + "begin\n  Outer(A[1]);\n  Data := A[1]\nend;",
            {0.0, 0.0},
            {3.0, 12.0}},
        Run{"LocalsForgetAtEveryCall",
            "function Count : Double;\nvar N : Double;\nbegin\n  N := N + 1;\n  Result := N;\nend;\n" + kH +
                "begin\n  Data := Count + Count * 10\nend;",
            {0.0},
            {11.0}},
        Run{"NestedCallsOfOneFunction",
            "function Add(A, B : Double) : Double;\nbegin\n  Result := A + B;\nend;\n" + kH +
                "begin\n  Data := Add(Add(1, 2), Add(Data, Add(3, 4)))\nend;",
            {10.0},
            {20.0}},
        Run{"LoopsUpDownAndEmpty",
            "var S : Double;\n" + kH +
                "var I, J : Integer;\nbegin\n  S := 0;\n  for I := 1 to 4 do for J := 2 downto 1 do S := S + "
                "J * I;\n"
                "  for I := 3 to 2 do S := S + 1000;\n  Data := S * 100 + I\nend;",
            {0.0},
            {3003.0}},
        Run{"LoopInsideAFunction",
            "const Taps : Array [0..3] of Double = (1, 2, 3, 4);\n"
            "function Dot(X : Double) : Double;\nvar K : Integer;\nbegin\n"
            "  for K := 0 to 3 do Result := Result + Taps[K] * X;\nend;\n" +
                kH + "begin\n  Data := Dot(Data)\nend;",
            {0.5},
            {5.0}},
        Run{"FaultInsideALoopPassesTheInput",
            "var A : Array [0..2] of Double;\n" + kH +
                "var I : Integer;\nbegin\n  for I := 0 to 3 do A[I] := Data;\n  Data := 0\nend;",
            {7.0},
            {7.0}}));

// Loops and expanded calls run the same on the interpreter and on both
// code generators (each processor's code is generated; the host's runs).
TEST(LanguageRuns, LoopsGetMachineCodeOnBothProcessors) {
  // The function is called inside the loop and indexes with mod, so the generators have to handle
  // a loop, an expanded call and a computed index together.
  base::Result<Script> r = Compile(
      "const N = 64;\nvar Ring : Array [0..N - 1] of Double; W : Integer;\n"
      "function Tap(K : Integer) : Double;\nbegin\n  Result := Ring[(W + K) mod N];\nend;\n" +
      kH +
      "var K : Integer; S : Double;\nbegin\n  Ring[W] := Data;\n"
      "  for K := 0 to N - 1 do S := S + Tap(K) * (K + 1);\n  W := (W + 1) mod N;\n  Data := S\nend;");
  ASSERT_TRUE(r.Ok()) << r.error().Message();
  // GeneratedFor takes the processor as an argument, so one host can check both generators. The
  // bytes are only tested for being present and are not executed here.
  for (NativeCode::Processor p : {NativeCode::Processor::kX8664, NativeCode::Processor::kArm64}) {
    EXPECT_FALSE(NativeCode::GeneratedFor(p, r->code, r->cells.size(), static_cast<size_t>(r->first_local),
                                          r->ClearedEnd())
                     .bytes.empty());
  }
  // The body is there once: the loop is not unrolled.
  EXPECT_LT(r->code.size(), 60u);
}

// --- the worst case -----------------------------------------------------

TEST(LanguageCost, CountsLoopsCallsAndTheCostlierBranch) {
  struct Case {
    const char* name;
    std::string globals;
    std::string body;
    // Written as sums in the table so that each part can be matched to a piece of code. Loop is 2
    // + 4 * 11 + 9 * 10 = 136. NestedLoops charges the whole inner loop to each outer trip: 2 + 16
    // + (2 + 24 + 45 + 5) * 3 = 246. In the if cases, 4 is the condition with its jump and 6 the
    // longer assignment.
    int64_t operations;
  };
  const std::string twice = "function Twice(X : Double) : Double;\nbegin\n  Result := X * 2;\nend;\n";
  // A loop: its start (2), its test once more than its trips (4 each), and
  // per trip the body and the step (5: load, push, add, store, jump back).
  // A call of Twice: the argument's store (1), the result cleared (2), the
  // body (4) and the result's load (1), beside the argument itself.
  const Case cases[] = {
      {"Straight", "", "Data := Data + 1", 4},
      {"Loop", "", "for I := 1 to 10 do Data := Data + 1", 2 + 4 * 11 + (4 + 5) * 10},
      {"NestedLoops", "", "for I := 1 to 3 do for K := 0 to 4 do Data := Data + 1",
       2 + 4 * 4 + (2 + 4 * 6 + (4 + 5) * 5 + 5) * 3},
      {"EmptyLoop", "", "for I := 1 to 0 do Data := Data + 1", 2 + 4},
      {"Call", twice, "Data := Twice(Data)", 1 + 1 + 2 + 4 + 1 + 1},
      {"CallInALoop", twice, "for I := 1 to 4 do Data := Twice(Data)", 2 + 4 * 5 + (10 + 5) * 4},
      {"IfElseTakesTheCostlier", "", "if Data > 0 then Data := 1 else Data := Data * 2 + 1", 4 + 6},
      {"IfWithoutElse", "", "if Data > 0 then Data := Data * 2 + 1", 4 + 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    base::Result<Script> r = Compile(c.globals + kH + "var I, K : Integer;\nbegin\n" + c.body + "\nend;");
    ASSERT_TRUE(r.Ok()) << r.error().Message();
    EXPECT_EQ(r->worst_case_operations, c.operations);
  }
}

// A loop's cost is 13 per trip plus 6 here: 20164 trips fit the limit of
// 262144, 20165 do not; the message stands at the outermost loop or call.
TEST(LanguageCost, TheLimitIsPerSampleInTheWorstCase) {
  // Builds a script whose cost depends on the trip count alone: 2 to start, 4 for each of trips +
  // 1 tests and 4 + 5 for each trip, which adds up to 13 * trips + 6.
  auto loop = [](int trips) {
    return kH + "var I : Integer;\nbegin\n  for I := 1 to " + std::to_string(trips) +
           " do Data := Data + 1;\nend;";
  };
  // 13 * 20164 + 6 = 262138 is within the limit, and one more trip makes 262151. Testing both
  // neighbours pins the limit down to a single trip.
  base::Result<Script> largest = Compile(loop(20164));
  ASSERT_TRUE(largest.Ok()) << largest.error().Message();
  EXPECT_EQ(largest->worst_case_operations, 13 * 20164 + 6);
  EXPECT_EQ(CompileMessage(loop(20165)),
            "4:3: script needs more than 262144 operations per sample in the worst case");
  // One call of F costs a little over 130000 operations, so two fit and the third goes over.
  // Column 31 is where that third call begins, which shows that the error is placed at the call in
  // the body and not at the loop inside F.
  EXPECT_EQ(CompileMessage("function F(X : Double) : Double;\nvar I : Integer;\nbegin\n"
                           "  for I := 1 to 10000 do Result := Result + X;\nend;\n" +
                           kH + "begin\n  Data := F(Data) + F(Data) + F(Data);\nend;"),
            "8:31: script needs more than 262144 operations per sample in the worst case");
}

// The effects the limit is chosen for fit it.
TEST(LanguageCost, AFirOf4096TapsAndSixteenCombsFit) {
  // With 4096 trips, 262144 operations leave 64 for each tap, so the loop's own overhead, the wrap
  // of J and the multiply-add must together stay below that. J is W - K and can fall to -4095;
  // adding N once brings it back into 0..4095.
  base::Result<Script> fir =
      Compile("const N = 4096;\nvar Taps, Ring : Array [0..N - 1] of Double; W : Integer;\n" + kH +
              "var K, J : Integer; S : Double;\nbegin\n  Ring[W] := Data;\n"
              "  for K := 0 to N - 1 do\n  begin\n    J := W - K;\n    if J < 0 then J := J + N;\n"
              "    S := S + Taps[K] * Ring[J];\n  end;\n  W := (W + 1) mod N;\n  Data := S\nend;");
  ASSERT_TRUE(fir.Ok()) << fir.error().Message();
  EXPECT_LT(fir->worst_case_operations, kMaxOperationsPerSample);
  // Each comb owns Size cells of Line: At is C * Size plus a position taken mod Size, so comb 2
  // stays within 4000..5999. A comb reads and writes one cell per sample, so the cost grows with
  // the number of combs and not with their length.
  base::Result<Script> reverb = Compile(
      "const Combs = 16; Size = 2000;\nvar Line : Array [0..Combs * Size - 1] of Double;\n"
      "  Store : Array [0..Combs - 1] of Double; W : Integer;\n"
      "function Comb(C : Integer; X : Double) : Double;\nvar At : Integer;\nbegin\n"
      "  At := C * Size + (W + C * 61) mod Size;\n  Result := Line[At];\n"
      "  Store[C] := Result * 0.8 + Store[C] * 0.2;\n  Line[At] := X + Store[C] * 0.84;\nend;\n" +
      kH +
      "var C : Integer; Wet : Double;\nbegin\n  for C := 0 to Combs - 1 do Wet := Wet + Comb(C, Data);\n"
      "  W := (W + 1) mod Size;\n  Data := Wet / Combs\nend;");
  ASSERT_TRUE(reverb.Ok()) << reverb.error().Message();
  // A hundredth of the limit is about 2621 operations, or some 160 for each of the 16 combs, calls
  // included.
  EXPECT_LT(reverb->worst_case_operations, kMaxOperationsPerSample / 100);
}

// --- the messages -------------------------------------------------------

struct Mistake {
  // Shown by PrintTo when a case fails; it does not take part in the check.
  const char* name;
  std::string source;
  // The whole text, beginning with line:column. Both count from 1, over the complete source
  // including the declarations put before kH.
  std::string message;
  friend void PrintTo(const Mistake& m, std::ostream* os) { *os << m.name; }
};

// One instance per Mistake, each compiled on its own; nothing is run.
class LanguageMistakes : public ::testing::TestWithParam<Mistake> {};

// Compares the full message, so a change of wording, of the quoted name or of the position fails
// the case. A new line in a shared piece of source moves the expected positions of the cases built
// on it.
TEST_P(LanguageMistakes, AreReportedWhereTheyStand) {
  EXPECT_EQ(CompileMessage(GetParam().source), GetParam().message);
}

const std::string kF = "function F(X : Double) : Double;\nbegin\n  Result := X;\nend;\n";
const std::string kP = "procedure P(var X : Double);\nbegin\n  X := 1;\nend;\n";

INSTANTIATE_TEST_SUITE_P(
    Language, LanguageMistakes,
    ::testing::Values(
        Mistake{"While", kH + "begin\n  while Data > 0 do Data := 0;\nend;",
                "3:3: there are no while loops: use \"for I := A to B do\" with constant bounds, and if to "
                "skip the "
                "rest"},
        Mistake{"Repeat", kH + "begin\n  repeat Data := 0 until Data = 0;\nend;",
                "3:3: there are no repeat loops: use \"for I := A to B do\" with constant bounds, and if to "
                "skip the "
                "rest"},
        Mistake{"BoundNotConstant", kH + "var I : Integer;\nbegin\n  for I := 0 to Data do Data := 0;\nend;",
                "4:17: the bound \"data\" of a for loop is not a constant: loop to the largest count and "
                "skip the "
                "rest with if"},
        Mistake{"BoundFraction", kH + "var I : Integer;\nbegin\n  for I := 0 to 2.5 do Data := 0;\nend;",
                "4:17: a for loop bound must be a whole number from -2147483647 to 2147483646, found 2.5"},
        Mistake{"NeitherToNorDownto", kH + "var I : Integer;\nbegin\n  for I := 0 upto 2 do Data := 0;\nend;",
                "4:14: expected \"to\" or \"downto\", found \"upto\""},
        Mistake{"GlobalLoopVariable",
                "var N : Integer;\n" + kH + "begin\n  for N := 0 to 3 do Data := 0;\nend;",
                "4:7: the loop variable \"n\" must be a local Integer variable"},
        Mistake{"DoubleLoopVariable", kH + "var X : Double;\nbegin\n  for X := 0 to 2 do Data := 0;\nend;",
                "4:7: the loop variable \"x\" must be a local Integer variable"},
        Mistake{"LoopVariableAssigned", kH + "var I : Integer;\nbegin\n  for I := 0 to 3 do I := 0;\nend;",
                "4:22: the loop variable \"i\" cannot be changed in its loop"},
        Mistake{"LoopVariableReused",
                kH + "var I : Integer;\nbegin\n  for I := 0 to 3 do for I := 0 to 1 do Data := 0;\nend;",
                "4:26: the loop variable \"i\" cannot be changed in its loop"},
        Mistake{"LoopVariableAsVarArgument",
                "procedure Q(var X : Integer);\nbegin\n  X := 1;\nend;\n" + kH +
                    "var I : Integer;\nbegin\n  for I := 0 to 1 do Q(I);\nend;",
                "8:24: the loop variable \"i\" cannot be changed in its loop"},
        Mistake{"PowerOperator", kH + "begin\n  Data := Data ** 2;\nend;",
                "3:16: there is no ** operator: use power(A, B), or sqr(A) for A * A"},
        Mistake{"MissingFinalEnd", kH + "begin\n  if Data > 0 then begin\n    Data := 1;\n  end;\n",
                "6:1: the script ends inside the block opened by \"begin\" at 2:1: an \"end\" is missing"},
        Mistake{"ArrayOverTheCellLimit", "var Big : Array [0..95999] of Double;\n" + kH + "begin\nend;",
                "1:31: array bounds 0..95999 give 96000 cells, more than the limit of " +
                    std::to_string(kMaxCells)},
        Mistake{
            "CallOfALaterFunction",
            "function A(X : Double) : Double;\nbegin\n  Result := B(X);\nend;\n"
            "function B(X : Double) : Double;\nbegin\n  Result := X;\nend;\n" +
                kH + "begin\nend;",
            "3:13: \"b\" is declared later: a function or procedure may call only those declared before it"},
        Mistake{"RecursiveFunction",
                "function A(X : Double) : Double;\nbegin\n  Result := A(X - 1);\nend;\n" + kH + "begin\nend;",
                "3:13: \"a\" calls itself: a function or procedure may call only those declared before it"},
        Mistake{"RecursiveProcedure",
                "procedure P(var X : Double);\nbegin\n  P(X);\nend;\n" + kH + "begin\nend;",
                "3:3: \"p\" calls itself: a function or procedure may call only those declared before it"},
        Mistake{"VarArgumentConstant", "const K = 2;\n" + kP + kH + "begin\n  P(K);\nend;",
                "8:5: the var argument 1 of \"p\" must be a variable"},
        Mistake{"VarArgumentKind", "var N : Integer;\n" + kP + kH + "begin\n  P(N);\nend;",
                "8:5: the var argument 1 of \"p\" must be a Double variable"},
        Mistake{"ArgumentCount", kF + kH + "begin\n  Data := F(Data, 1);\nend;",
                "7:11: function \"f\" takes 1 argument, found 2"},
        Mistake{"FunctionAsStatement", kF + kH + "begin\n  F(Data);\nend;",
                "7:3: the function \"f\" gives a value: assign it, or make it a procedure"},
        Mistake{"ProcedureInAnExpression", kP + kH + "begin\n  Data := P(Data);\nend;",
                "7:11: the procedure \"p\" gives no value"},
        Mistake{
            "ArrayOfAFunction",
            "procedure Q(X : Double);\nvar T : Array [0..3] of Double;\nbegin\nend;\n" + kH + "begin\nend;",
            "2:5: a function's own variables are scalars: declare the array \"t\" in the script's var "
            "section"},
        Mistake{"FunctionNamedLikeAGlobal", "var F : Double;\n" + kF + kH + "begin\nend;",
                "2:10: duplicate name \"f\""},
        Mistake{"ConstantOfAVariable", "const K = Data + 1;\n" + kH + "begin\nend;",
                "1:11: expected a constant, found \"data\""},
        Mistake{"ConstantNotFinite", "const K = 1 / 0;\n" + kH + "begin\nend;",
                "1:11: the constant \"k\" is not a finite number"},
        Mistake{"BoundNotWhole", "const N = 2.5;\nvar A : Array [0..N] of Double;\n" + kH + "begin\nend;",
                "2:19: an array bound must be a whole number, found 2.5"},
        Mistake{"TableCount", "const T : Array [0..2] of Double = (1, 2);\n" + kH + "begin\nend;",
                "1:36: the table \"t\" needs 3 values, found 2"},
        Mistake{"TableValueOfAnotherKind",
                "const T : Array [0..1] of Integer = (1, 2.5);\n" + kH + "begin\nend;",
                "1:41: 2.5 cannot be stored in the table \"t\""},
        Mistake{"TableAssigned",
                "const T : Array [0..1] of Double = (1, 2);\n" + kH + "begin\n  T[0] := Data;\nend;",
                "4:3: the table \"t\" is read-only"},
        Mistake{"CallsOfCallsExpandTooFar",
                [] {
                  // Empty procedures cost nothing, but every call compiles its
                  // body again: 32 calls of 32 calls, five deep, stop early.
                  std::string text = "procedure P0;\nbegin end;\n";
                  // Each level multiplies the calls by 32, so P5 would expand to 32^5 = 33554432
                  // calls of P0, well past the 4194304 words allowed, while the source stays a few
                  // hundred characters. The operation limit cannot catch this, because empty
                  // bodies cost no operations.
                  for (int k = 1; k <= 5; ++k) {
                    text += "procedure P" + std::to_string(k) + ";\nbegin";
                    for (int c = 0; c < 32; ++c) text += " P" + std::to_string(k - 1) + ";";
                    text += " end;\n";
                  }
                  return text + kH + "begin P5 end;";
                }(),
                "10:123: script expands its calls too far: more than 4194304 words compiled"},
        Mistake{"TypedScalarConstant", "const T : Double = 1;\n" + kH + "begin\nend;",
                "1:11: the typed constant \"t\" must be an array"}));

}  // namespace
}  // namespace quirnel::testing
