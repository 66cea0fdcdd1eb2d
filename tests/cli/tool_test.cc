// The tool as a user meets it: help, version, the command table, the place
// and form of every message, check and eval, and --set.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "commands.h"
#include "engine/script.h"
#include "parameter_settings.h"
#include "project_version.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

namespace fs = std::filesystem;

// Runs the command-line tool inside the test process and compares its exit status, standard output
// and standard error with exact expectations. SetUp gives each fixture test an empty directory,
// Write puts scripts and test files there, and Run passes arguments and an input text to RunTool.
// Since Run empties both captured streams first, out_ and err_ tell of the latest run alone and
// must be read before the next one. The statuses expected are 0 for success, 1 for a script or
// golden test that fails, and 2 for wrong use or malformed input. The two tests without the
// fixture call the setting and bundle-search functions directly.
class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name in the path keeps two tests of the fixture apart when they run at once in
    // separate processes with the same seed.
    dir_ = fs::temp_directory_path() /
           ("quirnel-tool-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // The same test with the same seed gets the same path again, so files left by a run that was
    // cut short have to go first. Otherwise GoldenTestsPassFailAndUpdate could find an old
    // gain.wav where it expects none.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Returns the full path as text, because the expected messages repeat the path exactly as it was
  // given to the tool. Writing to a name that exists replaces the file, which the golden test uses
  // to change its script.
  std::string Write(const std::string& name, const std::string& text) const {
    const std::string p = (dir_ / name).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the tool opens it. Binary mode keeps every byte as written, which the size test on
    // huge.qnl needs.
    std::ofstream(p, std::ios::binary) << text;
    return p;
  }

  // Returns the tool's exit status; input takes the place of standard input and is empty unless a
  // test gives it.
  int Run(const Arguments& args, const std::string& input = "") {
    out_.str("");
    err_.str("");
    std::istringstream in(input);
    return RunTool(args, in, out_, err_);
  }

  fs::path dir_;
  std::ostringstream out_, err_;
};

// Halves each sample, so an input of 1 comes out as 0.5.
constexpr const char* kGood =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Data * 0.5;\nend;";
constexpr const char* kMisspelt =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Dta * 0.5;\nend;";
// Has one parameter of each form: a range with a unit, whole numbers, and named options. With the
// default Shape the output is Gain + Tempo * Playing, which ignores the input and shows gain and
// transport directly; with Square it is the input times Taps.
constexpr const char* kKnobs =
    "parameters\n"
    "  Gain : -24 .. 12 = -6 'dB';\n"
    "  Taps : 1 .. 8 = 4 integer;\n"
    "  Shape : (Sine, Square) = Sine;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n  if Shape = Square then Data := Data * Taps else Data := Gain + Tempo * Playing;\nend;";

TEST_F(ToolTest, HelpAndVersionGoToStandardOutputWithSuccess) {
  for (const Arguments& args : {Arguments{"--help"}, Arguments{"-h"}, Arguments{"help"}}) {
    EXPECT_EQ(Run(args), 0) << args[0];
    EXPECT_EQ(err_.str(), "");
    // The overview lists every command with its options.
    for (const Command& c : Commands()) {
      // The two leading spaces and the closing line break pin the whole line, so a synopsis that
      // is cut short or has text added fails.
      EXPECT_NE(out_.str().find("  " + std::string(c.name) + " " + std::string(c.synopsis) + "\n"),
                std::string::npos)
          << c.name;
    }
  }
  EXPECT_EQ(Run({"--version"}), 0);
  EXPECT_EQ(out_.str(), "quirnel " + std::string(kProjectVersion) + "\n");
  // The version text and its three numbers are separate constants; changing one without the other
  // fails here.
  EXPECT_EQ(kProjectVersion, std::to_string(kProjectVersionMajor) + "." +
                                 std::to_string(kProjectVersionMinor) + "." +
                                 std::to_string(kProjectVersionPatch));
}

TEST_F(ToolTest, EveryCommandExplainsItselfOnEveryForm) {
  for (const Command& c : Commands()) {
    const std::string name(c.name);
    // The last form puts --help after a file that this test never creates. Status 0 and an empty
    // error stream show that the request for help wins over opening the file.
    for (const Arguments& args : {Arguments{"help", name}, Arguments{name, "--help"}, Arguments{name, "-h"},
                                  Arguments{name, "some.qnl", "--help"}}) {
      EXPECT_EQ(Run(args), 0) << name;
      // A search with rfind from position 0 can match only at the start, so a result of 0 means
      // "begins with".
      EXPECT_EQ(out_.str().rfind(UsageOf(name), 0), 0u) << out_.str();
      EXPECT_NE(out_.str().find(c.details), std::string::npos) << name;
      EXPECT_EQ(err_.str(), "");
    }
  }
  // The --set forms are explained where --set is taken.
  Run({"help", "render"});
  EXPECT_NE(out_.str().find("-12dB"), std::string::npos);
}

TEST_F(ToolTest, WrongUseGoesToStandardErrorWithStatusTwo) {
  // The files named in these cases are not created by the test, yet the expected message is about
  // the option or the usage. Arguments therefore have to be judged before any file is opened.
  const struct {
    Arguments args;
    // Compared as a prefix, so whatever follows it on standard error is left open.
    const char* first_line;
  } cases[] = {
      {{}, "usage: quirnel COMMAND"},
      {{"bogus"}, "quirnel: unknown command \"bogus\""},
      {{"help", "bogus"}, "quirnel help: unknown command \"bogus\""},
      {{"check"}, "usage: quirnel check FILE..."},
      {{"eval"}, "usage: quirnel eval"},
      {{"eval", "--bogus", "x.qnl"}, "quirnel eval: unknown option --bogus"},
      {{"eval", "--tempo", "0", "x.qnl"},
       "quirnel eval: --tempo takes beats per minute from 1 to 999, not \"0\""},
      {{"render", "x.qnl"}, "usage: quirnel render"},
      {{"render", "--tempo", "fast", "a", "b", "c"},
       "quirnel render: --tempo takes beats per minute from 1 to 999, not \"fast\""},
      {{"plot", "x.qnl"}, "usage: quirnel plot"},
      {{"plot", "--duration", "0", "a", "b"}, "quirnel plot: --duration takes milliseconds from 1 to 10000"},
      {{"info", "a", "b"}, "usage: quirnel info"},
      {{"snapshot"}, "usage: quirnel snapshot"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Run(c.args), 2) << c.first_line;
    EXPECT_EQ(out_.str(), "");
    EXPECT_EQ(err_.str().rfind(c.first_line, 0), 0u) << err_.str();
  }
}

// Each file is reported; a mistake goes to standard error in the form
// compilers use, at the mistake itself (where the editor puts it too).
TEST_F(ToolTest, CheckReportsEveryFile) {
  const std::string good = Write("good.qnl", kGood);
  const std::string bad = Write("bad.qnl", kMisspelt);
  const std::string missing = (dir_ / "missing.qnl").string();
  // One byte more than the limit. It holds nothing but spaces, so its size is the one thing to
  // complain about.
  const std::string huge = Write("huge.qnl", std::string(kMaxSourceBytes + 1, ' '));
  // Data := Data * 0.5 is a load, a push, a multiplication and a store; the
  // cells are the channel and the data.
  const std::string cost = "worst case: 4 operations per sample (limit 262144); memory: 2 cells (16 bytes)\n";
  // The two cells take 8 bytes each, which gives the 16 bytes in the text.
  EXPECT_EQ(Run({"check", good}), 0);
  EXPECT_EQ(out_.str(), good + ": Succesfully compiled\n" + cost);
  EXPECT_EQ(err_.str(), "");

  // The good file comes first and last, so its second report proves that the run goes on past the
  // three failures. One failing file is enough to make the status 1.
  EXPECT_EQ(Run({"check", good, bad, missing, huge, good}), 1);
  EXPECT_EQ(out_.str(), good + ": Succesfully compiled\n" + cost + good + ": Succesfully compiled\n" + cost);
  EXPECT_EQ(err_.str(), "quirnel check: " + bad + ":3:11: unknown variable \"dta\"\n" +  //
                            "quirnel check: open " + missing + ": No such file or directory\n" +
                            "quirnel check: " + huge + ": script exceeds 131072 bytes\n");
}

// A frame script's worst case is per frame, the call that takes both samples.
TEST_F(ToolTest, CheckCountsAFrameScriptPerFrame) {
  // Left := Right is one load and one store, hence 2 operations, and the two samples are the 2
  // cells.
  const std::string frame = Write("frame.qnl",
                                  "procedure VSTProcessFrame(var Left, Right : Double);\n"
                                  "begin\n  Left := Right;\nend;\n");
  EXPECT_EQ(Run({"check", frame}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            frame +
                ": Succesfully compiled\n"
                "worst case: 2 operations per frame (limit 262144); memory: 2 cells (16 bytes)\n");
}

TEST_F(ToolTest, EvalKeepsMistakesOutOfTheSamples) {
  const std::string good = Write("good.qnl", kGood);
  // The blank third line gives neither an output line nor an error.
  EXPECT_EQ(Run({"eval", good}, "0 1\n1 -0.5\n\n"), 0);
  EXPECT_EQ(out_.str(), "0.5\n-0.25\n");
  // The script does not compile, so the waiting sample line must produce nothing on standard
  // output.
  EXPECT_EQ(Run({"eval", Write("bad.qnl", kMisspelt)}, "0 1\n"), 1);
  EXPECT_EQ(out_.str(), "");
  EXPECT_EQ(err_.str(), "quirnel eval: " + (dir_ / "bad.qnl").string() + ":3:11: unknown variable \"dta\"\n");
  EXPECT_EQ(Run({"eval", good}, "0 1\nleft 2\n"), 2);
  EXPECT_EQ(out_.str(), "0.5\n");
  EXPECT_EQ(
      err_.str(),
      "quirnel eval: line 2: expected CHANNEL INPUT, found \"left 2\": CHANNEL \"left\" is not an integer\n");
}

// A sample whose run faults gives its input back; its line says so, with
// the place and kind of the fault, and the next line is judged afresh.
TEST_F(ToolTest, EvalMarksFaultedLines) {
  const std::string table = Write("table.qnl",
                                  "var T : Array [0..1] of Double;\n"
                                  "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
                                  "begin\n  T[Channel] := Data / 2;\n  Data := T[Data]\nend;\n");
  // Faults are marked in the output and leave the status at 0.
  EXPECT_EQ(Run({"eval", table}, "0 1\n2 7\n1 5\n0 0\n"), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "0\n"
            "7  faulted at 4:3, array index 2 outside 0..1\n"
            "5  faulted at 5:11, array index 5 outside 0..1\n"
            "0\n");
}

// A frame script takes a frame per line, both samples, and gives both back.
TEST_F(ToolTest, EvalRunsFrameScriptsOnLeftAndRight) {
  // Frame "0 0.5" stores 0.5 in T[0] and gives the mean 0.25 and T[0]. Frame "1 3" stores 3 in
  // T[1], so Right still reads the 0.5 left by the frame before: the script's variables last from
  // line to line. Frame "5 2" faults at the store, and both samples come back unchanged.
  const std::string mid_side =
      Write("frame.qnl",
            "var T : Array [0..1] of Double;\n"
            "procedure VSTProcessFrame(var Left, Right : Double);\n"
            "begin\n  T[Left] := Right;\n  Left := (Left + Right) / 2; Right := T[0]\nend;\n");
  EXPECT_EQ(Run({"eval", mid_side}, "0 0.5\n1 3\n5 2\n"), 0) << err_.str();
  EXPECT_EQ(out_.str(), "0.25 0.5\n2 0.5\n5 2  faulted at 4:3, array index 5 outside 0..1\n");
  EXPECT_EQ(Run({"eval", mid_side}, "0 1\n1\n"), 2);
  EXPECT_EQ(err_.str(), "quirnel eval: line 2: expected LEFT RIGHT, found \"1\": RIGHT is missing\n");
}

TEST_F(ToolTest, EvalTakesSettingsTempoAndTransport) {
  const std::string knobs = Write("knobs.qnl", kKnobs);
  const struct {
    Arguments options;
    const char* output;
  } cases[] = {
      {{}, "-6\n"},  // Gain + 120 * 0
      {{"--set", "gain=-12 dB"}, "-12\n"},
      {{"--playing", "--tempo", "90"}, "84\n"},  // -6 + 90
      {{"--set", "Shape=Square", "--set", "Taps=3"}, "3\n"},
  };
  // The options go between the command and the file. Each case is a new run, so no setting carries
  // over to the next.
  for (const auto& c : cases) {
    Arguments args{"eval"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(knobs);
    EXPECT_EQ(Run(args, "0 1\n"), 0) << err_.str();
    EXPECT_EQ(out_.str(), c.output);
  }
  // A refused setting counts as wrong use and gives status 2.
  EXPECT_EQ(Run({"eval", "--set", "Taps=2.5", knobs}, "0 1\n"), 2);
  EXPECT_EQ(err_.str(),
            "quirnel eval: --set Taps: 2.5 is not a whole number (Taps takes 1..8 in whole steps)\n");
}

// Checks the functions behind --set without running the tool. Names and options match in any case,
// but the description shows them as the script declares them.
TEST(ParameterSettings, ReadValuesAsAHostDoesAndSayWhatTheyBecame) {
  base::Result<Script> compiled = Compile(kKnobs);
  ASSERT_TRUE(compiled.Ok()) << compiled.error().Message();
  const struct {
    const char* assignment;
    const char* settings;  // what DescribeSettings says after it, or the error
  } cases[] = {
      {"Gain=-12", "Gain = -12.0 dB, Taps = 4, Shape = Sine"},
      {"GAIN=-12dB", "Gain = -12.0 dB, Taps = 4, Shape = Sine"},
      {"gain= -12 db ", "Gain = -12.0 dB, Taps = 4, Shape = Sine"},
      {"Taps=8", "Gain = -6.0 dB, Taps = 8, Shape = Sine"},
      {"Shape=square", "Gain = -6.0 dB, Taps = 4, Shape = Square"},
      {"Shape=1", "Gain = -6.0 dB, Taps = 4, Shape = Square"},
      {"Taps=2.5", "--set Taps: 2.5 is not a whole number (Taps takes 1..8 in whole steps)"},
      {"Taps=9", "--set Taps: 9 lies outside 1..8"},
      {"Shape=2", "--set Shape: \"2\" is not one of its options: Sine, Square"},
      {"Shape=Saw", "--set Shape: \"Saw\" is not one of its options: Sine, Square"},
      {"Gain=nan", "--set Gain: \"nan\" is not a number (with or without \"dB\")"},
      {"Mix=1", "--set: the script declares no parameter \"Mix\"; its parameters: Gain, Taps, Shape"},
      {"=1", "--set takes NAME=VALUE, not \"=1\""},
  };
  // Each assignment is resolved by itself, so the other two parameters show their defaults: -6.0
  // dB, 4 and Sine.
  for (const auto& c : cases) {
    // Options are also accepted by position, counted from 0: "Shape=1" is Square, the second, and
    // "Shape=2" lies past the end.
    base::Result<ParameterSetting> one = ResolveSetting(*compiled, c.assignment);
    const std::string said = one ? DescribeSettings(*compiled, {*one}) : one.error().Message();
    EXPECT_EQ(said, c.settings) << c.assignment;
  }
  base::Result<Script> plain = Compile(kGood);
  ASSERT_TRUE(plain.Ok());
  EXPECT_EQ(DescribeSettings(*plain, {}), "no parameters");
  EXPECT_EQ(ResolveSetting(*plain, "Gain=1").error().Message(),
            "--set: the script declares no parameters (\"Gain\")");
}

// A golden test passes while the script does what it did, fails naming the
// script, the first differing sample's time and the difference in dB, and
// --update takes what the script does now as the expectation.
TEST_F(ToolTest, GoldenTestsPassFailAndUpdate) {
  Write("gain.qnl",
        "parameters\n  Gain : -24 .. 12 = 0 'dB';\n"
        "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
        "  Data := Data * Power(10, Gain / 20);\nend;");
  // The script and the expected sound are named without a folder and looked up beside the test
  // file, as the paths in the messages below confirm.
  const std::string test = Write("gain.test",
                                 "# the gain at -6 dB\nscript gain.qnl\ninput demo\nrate 48000\n"
                                 "set Gain=-6dB\ntolerance -100 dB\nexpected gain.wav\n");
  // No gain.wav exists yet, so the first run has to fail and point to --update.
  EXPECT_EQ(Run({"test", test}), 1);
  EXPECT_EQ(
      err_.str().rfind("quirnel test: FAIL " + test + " (" + (dir_ / "gain.qnl").string() + "): open ", 0),
      0u)
      << err_.str();
  EXPECT_NE(err_.str().find("; --update writes it\n"), std::string::npos);

  // Writes gain.wav from the script as it stands; the plain run after it compares against that
  // file and passes.
  EXPECT_EQ(Run({"test", "--update", test}), 0) << err_.str();
  EXPECT_EQ(out_.str(),
            "updated " + (dir_ / "gain.wav").string() + " (" + (dir_ / "gain.qnl").string() + ")\n");
  EXPECT_EQ(Run({"test", test}), 0) << err_.str();
  EXPECT_EQ(out_.str(), "ok " + test + "\n1 of 1 passed\n");

  // The script changes: 0.5 dB more gain, heard from the first sample.
  Write("gain.qnl",
        "parameters\n  Gain : -24 .. 12 = 0 'dB';\n"
        "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n"
        "  Data := Data * Power(10, (Gain + 0.5) / 20);\nend;");
  // Naming the same test twice shows that a failure does not stop the run and that each argument
  // counts, hence "0 of 2".
  EXPECT_EQ(Run({"test", test, test}), 1);
  EXPECT_EQ(out_.str(), "0 of 2 passed\n");
  // The two values differ by the factor 10^(0.5 / 20), about 1.059. The decibels describe the
  // difference itself against full scale: 0.26544 - 0.25059 = 0.01485, and 20 * log10(0.01485) is
  // about -36.6. The -100 dB allowed is a difference of 0.00001.
  const std::string failure = "quirnel test: FAIL " + test + " (" + (dir_ / "gain.qnl").string() +
                              "): right channel first differs at 0.000000 s (frame 0): 0.26544222235679626, "
                              "expected 0.2505936026573181, a difference of -36.6 dB (allowed -100.0 dB)\n";
  EXPECT_EQ(err_.str(), failure + failure);

  // Mistakes in a test file name its line.
  const std::string bad = Write("bad.test", "script gain.qnl\ntolerance loose\n");
  // A malformed test file counts as a failed test, status 1, while naming no test at all is wrong
  // use, status 2.
  EXPECT_EQ(Run({"test", bad}), 1);
  EXPECT_EQ(err_.str(),
            "quirnel test: " + bad + ":2: tolerance takes decibels of full scale, such as -100 dB\n");
  EXPECT_EQ(Run({"test"}), 2);
}

// A copied or installed tool finds the bundle beside itself, in its build
// tree, or where hosts look: the user's VST3 folder, then the system's.
TEST(BundleSearch, LooksBesideTheToolThenInTheBuildTreeThenWhereHostsLook) {
  // The order of the list is the order of preference, so it is compared as a whole. The second
  // entry lies in the parent of the tool's folder.
  EXPECT_EQ(BundleCandidates("/opt/q/bin", "/home/ann"),
            (std::vector<std::string>{"/opt/q/bin/Quirnel.vst3", "/opt/q/Quirnel.vst3",
                                      "/home/ann/.vst3/Quirnel.vst3", "/usr/local/lib/vst3/Quirnel.vst3",
                                      "/usr/lib/vst3/Quirnel.vst3"}));
  // No usable home: only the system's folders after the tool's own places.
  for (const char* home : {static_cast<const char*>(nullptr), "", "relative"}) {
    // Five candidates less the one under the home folder.
    EXPECT_EQ(BundleCandidates("/opt/q/bin", home).size(), 4u);
  }
}

}  // namespace
}  // namespace quirnel::cli
