// quirnel info and quirnel render --plugin, run in-process against the
// built bundle and against the test host's fake module.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "commands.h"
#include "project_version.h"
#include "renderer.h"

namespace quirnel::cli {
namespace {

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // getline drops the newline, and a final newline adds no empty line, so the indices used below
  // count printed lines only.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The whole line must match, leading spaces included; the indentation is therefore part of what
// the tests pin down.
bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(InfoCommandTest, ShowsTheEffectAsAHostSeesIt) {
  std::ostringstream out, err;
  ASSERT_EQ(InfoCommand({QUIRNEL_BUNDLE_PATH}, out, err), 0) << err.str();
  EXPECT_EQ(err.str(), "");
  const auto lines = Lines(out.str());
  // The index is the position in the listing, while the id is what the host addresses: indices 0
  // to 31 carry ids 1 to 32, then come Bypass with 33 and Program with 0, 34 in all. The flags are
  // sums of bits: 0x00010001 is automate (0x1) plus bypass (0x10000), and 0x00008009 is automate,
  // list (0x8) and program change (0x8000).
  for (const char* expected : {
           "  interfaces: IComponent, IAudioProcessor, IEditController, IUnitInfo",
           "  latency 0 samples, tail 0 samples, 64-bit samples yes",
           "  audio input bus 0: \"Stereo In\", 2 channels, main, active by default",
           "  audio output bus 0: \"Stereo Out\", 2 channels, main, active by default",
           "  parameters: 34",
           "    parameter 0: id 1 \"Parameter 1\" (short \"Parameter 1\"), units \"\", steps 0, default 0, "
           "unit 0, "
           "flags 0x00000001 (automate), now \"0.00\"",
           "    parameter 31: id 32 \"Parameter 32\" (short \"Parameter 32\"), units \"\", steps 0, default "
           "0, "
           "unit 0, flags 0x00000001 (automate), now \"0.00\"",
           "    parameter 32: id 33 \"Bypass\" (short \"Bypass\"), units \"\", steps 1, default 0, unit 0, "
           "flags 0x00010001 (automate, bypass), now \"Off\"",
           "    parameter 33: id 0 \"Program\" (short \"Program\"), units \"\", steps 0, default 0, unit 0, "
           "flags 0x00008009 (automate, list, program change), now \"Default\"",
           "  unit 0: \"Quirnel\", parent -1, program list 0",
           "  program list 0: \"Quirnel\", 1 programs",
           "    program 0: \"Default\"",
       }) {
    EXPECT_TRUE(HasLine(lines, expected)) << "missing: " << expected << "\nin:\n" << out.str();
  }
  // Guards the fixed indices 2 and 3 below: an ASSERT leaves the test here, where an EXPECT would
  // go on to read past the end of a short listing.
  ASSERT_GE(lines.size(), 4u);
  // rfind with position 0 can match only at the start, so this is a prefix test; the url and
  // whatever follows it are left open.
  EXPECT_EQ(lines[2].rfind("factory: vendor \"Orvane\", url \"", 0), 0u) << lines[2];
  // The class identifier's bytes, and the form Windows hosts show them in.
  EXPECT_EQ(lines[3],
            "class 0: \"Quirnel Effect Plugin\", category \"Audio Module Class\", cardinality 2147483647, "
            "id 5B21EBB2AD904879846904EEBE7146CE (Windows {B2EB215B-90AD-7948-8469-04EEBE7146CE})");
}

TEST(InfoCommandTest, ShowsTheClapPluginAsAHostSeesIt) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "quirnel-clap-info.qnl";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file before the command reads it. A named stream would still be open, perhaps with the text in
  // its buffer.
  std::ofstream(file) << "parameters\n  Gain : -24 .. 12 = -6 'dB';\n"
                         "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  std::ostringstream out, err;
  ASSERT_EQ(InfoCommand({"--script", file.string(), QUIRNEL_CLAP_BUNDLE}, out, err), 0) << err.str();
  std::filesystem::remove(file);
  EXPECT_EQ(err.str(), "");
  const auto lines = Lines(out.str());
  // Mixed lines from two listings: the plug-in as it comes, where param 1 is still "Parameter 1",
  // and the header that opens the listing with the script loaded. The version comes from the
  // project's constant, so a version change needs no edit here.
  for (const std::string& expected : {
           std::string("entry: CLAP 1.2.10"),
           "plugin 0: \"Quirnel Effect Plugin\", id \"com.orvane.quirnel.effect\", vendor \"Orvane\", "
           "version \"" +
               std::string(quirnel::kProjectVersion) +
               "\", url \"https://orvane.audio\", features audio-effect, stereo",
           std::string("  audio port in 0: \"Stereo In\", 2 channels, type \"stereo\", main"),
           std::string("  audio port out 0: \"Stereo Out\", 2 channels, type \"stereo\", main"),
           std::string("  latency 0 samples, tail 0 samples"),
           std::string("  param 1: \"Parameter 1\", range 0..1, default 0, value \"0.00\", automatable"),
           std::string("  param 0: \"Program\", range 0..1, default 0, value \"Default\", automatable"),
           "  with script " + file.string() + ":",
       }) {
    EXPECT_TRUE(HasLine(lines, expected)) << "missing: " << expected << "\nin:\n" << out.str();
  }
  // The knob's text as VST3 gives it, with its unit.
  const auto gain = std::find_if(lines.begin(), lines.end(),
                                 [](const std::string& l) { return l.rfind("  param 1: \"Gain\"", 0) == 0; });
  // Must hold before `gain` is dereferenced. The search uses the name as well as the id, because
  // param 1 is listed twice, first as "Parameter 1" and then as "Gain".
  ASSERT_NE(gain, lines.end()) << out.str();
  EXPECT_NE(gain->find("value \"-6.0 dB\""), std::string::npos) << *gain;
}

// A program in the build tree's bin/ finds the bundle built beside it.
TEST(BundleSearch, FindsTheBuildTreesBundle) {
  // canonical resolves links and relative parts, so two spellings of one location compare equal.
  // It throws when a path does not exist, which also fails the test.
  EXPECT_EQ(std::filesystem::canonical(DefaultBundlePath()), std::filesystem::canonical(QUIRNEL_BUNDLE_PATH));
}

// The fake module offers fewer interfaces than the real one and gives no details for its output
// bus. The command has to print that gap as a line and still return 0.
TEST(InfoCommandTest, ReadsAnyBundle) {
  std::ostringstream out, err;
  ASSERT_EQ(InfoCommand({VSTHOST_FAKE_BUNDLE}, out, err), 0) << err.str();
  const auto lines = Lines(out.str());
  EXPECT_TRUE(
      HasLine(lines, "factory: vendor \"Fake Vendor\", url \"https://fake.invalid\", email \"\", flags 16"))
      << out.str();
  EXPECT_TRUE(HasLine(lines, "  interfaces: IComponent, IAudioProcessor")) << out.str();
  EXPECT_TRUE(HasLine(lines, "  audio output bus 0: no information")) << out.str();
}

TEST(InfoCommandTest, FailuresAndUsage) {
  // Both calls share these streams. Only `err` is cleared between them, so the last check on `out`
  // covers both failures. Status 1 is a bundle that cannot be opened, 2 a wrong command line, here
  // two bundles where one is accepted.
  std::ostringstream out, err;
  EXPECT_EQ(InfoCommand({"/nonexistent/Gone.vst3"}, out, err), 1);
  EXPECT_EQ(err.str(), "quirnel info: open module \"/nonexistent/Gone.vst3\": no such file or directory\n");
  err.str("");
  EXPECT_EQ(InfoCommand({"a", "b"}, out, err), 2);
  EXPECT_EQ(err.str(), "usage: quirnel info [--script FILE] [BUNDLE]\n");
  EXPECT_EQ(out.str(), "");
}

// Gives each test its own directory holding a script that halves the signal, and removes it
// afterwards, so a render cannot find an output file left by another test.
class RenderPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // For a parameterised test the name contains a slash, as in
    // "ChosenBundleRendersTheScript/Clap", so this can be a nested path. That is why the directory
    // is made with create_directories, which also makes the parents.
    dir_ = std::filesystem::temp_directory_path() /
           ("quirnel-render-plugin-" +
            std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    // Clears what an interrupted earlier run may have left; a stale out.wav would break the check
    // that nothing was written.
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    std::ofstream(Path("script.qnl")) << "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
                                         "begin\n Data := Data * 0.5;\nend;";
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  std::filesystem::path dir_;
};

// The renders that go the same through either format: each runs through the
// VST3 bundle and the CLAP plug-in and must say the same.
class RenderEitherFormatTest : public RenderPluginTest, public ::testing::WithParamInterface<const char*> {};

// Test names may hold only letters, digits and underscores, so the bundle paths cannot serve as
// suffixes and are mapped to short words.
INSTANTIATE_TEST_SUITE_P(Formats, RenderEitherFormatTest,
                         ::testing::Values(QUIRNEL_BUNDLE_PATH, QUIRNEL_CLAP_BUNDLE),
                         [](const ::testing::TestParamInfo<const char*>& param) {
                           // Wrapping one side in std::string compares the text; two `const char*`
                           // would compare addresses.
                           return std::string(param.param) == QUIRNEL_CLAP_BUNDLE ? "Clap" : "Vst3";
                         });

TEST_P(RenderEitherFormatTest, ChosenBundleRendersTheScript) {
  std::ostringstream out, err;
  ASSERT_EQ(RenderCommand({"--plugin", GetParam(), Path("script.qnl"), "--demo", Path("out.wav")}, out, err),
            0)
      << err.str();
  // The script's factor of 0.5 shows in both figures: the peak goes from 0.5 to 0.25 and the RMS
  // halves as well. It is halved before rounding, hence 0.1369. 96000 frames at 48000 Hz are two
  // seconds.
  EXPECT_EQ(out.str(),
            "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 0.2500, RMS 0.2739 -> 0.1369\n"
            "settings: no parameters; tempo 120 BPM, stopped\n");
}

// Here the option comes last and in the test above first, so both positions are covered. A bundle
// that fails to open gives 1, an option without its value gives 2 and the usage text.
TEST_F(RenderPluginTest, MissingBundleIsReportedAndNothingIsWritten) {
  std::ostringstream out, err;
  EXPECT_EQ(
      RenderCommand({Path("script.qnl"), "--demo", Path("out.wav"), "--plugin", "/nonexistent/Gone.vst3"},
                    out, err),
      1);
  EXPECT_EQ(err.str(), "quirnel render: open module \"/nonexistent/Gone.vst3\": no such file or directory\n");
  EXPECT_FALSE(std::filesystem::exists(Path("out.wav")));
  err.str("");
  EXPECT_EQ(RenderCommand({"--plugin"}, out, err), 2);
  EXPECT_EQ(err.str(),
            "usage: quirnel render [--plugin BUNDLE] [--tempo BPM] [--playing] [--set NAME=VALUE]... SCRIPT "
            "(IN | --demo) OUT\n");
}

// Gain reaches the script as its plain number, not as a factor converted from decibels: at -6 the
// samples are multiplied by -6. With the default Shape, Sine, the signal is untouched, so Gain has
// an audible effect only once Shape is Square.
constexpr const char* kKnobScript =
    "parameters\n"
    "  Gain : -24 .. 12 = -6 'dB';\n"
    "  Shape : (Sine, Square) = Sine;\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n if Shape = Square then Data := Data * Gain\nend;";

TEST_P(RenderEitherFormatTest, SetGivesParametersTheirPlainValues) {
  std::ofstream(Path("knobs.qnl")) << kKnobScript;
  struct SetCase {
    std::vector<std::string> sets;
    int status;
    const char* said;  // the output, or the error
  };
  // The peaks follow from 0.5 times the size of Gain: 3.0 at -6 and 1.0 at -2. Names and options
  // ignore case, a repeated name takes the last value (12, then -2), and an option can be given by
  // its zero-based index, so 1 is Square while 0.5 is refused. A rejected setting returns 2, like
  // a usage error.
  for (const SetCase& c : {
           SetCase{{},
                   0,
                   "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 0.5000, RMS 0.2739 -> 0.2739\n"
                   "settings: Gain = -6.0 dB, Shape = Sine; tempo 120 BPM, stopped\n"},
           SetCase{{"shape=SQUARE"},
                   0,
                   "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 3.0000, RMS 0.2739 -> 1.6432\n"
                   "settings: Gain = -6.0 dB, Shape = Square; tempo 120 BPM, stopped\n"},
           SetCase{{"Shape=1", "Gain=12", "gain=-2"},
                   0,
                   "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 1.0000, RMS 0.2739 -> 0.5477\n"
                   "settings: Gain = -2.0 dB, Shape = Square; tempo 120 BPM, stopped\n"},
           // The value as a host shows it, with its unit, spaced or not.
           SetCase{{"Shape=Square", "Gain=-2dB"},
                   0,
                   "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 1.0000, RMS 0.2739 -> 0.5477\n"
                   "settings: Gain = -2.0 dB, Shape = Square; tempo 120 BPM, stopped\n"},
           SetCase{{"Shape=Square", "Gain=-2 DB"},
                   0,
                   "rendered 96000 frames at 48000 Hz: peak 0.5000 -> 1.0000, RMS 0.2739 -> 0.5477\n"
                   "settings: Gain = -2.0 dB, Shape = Square; tempo 120 BPM, stopped\n"},
           SetCase{{"Gain=13"}, 2, "quirnel render: --set Gain: 13 lies outside -24..12\n"},
           SetCase{{"Gain=loud"},
                   2,
                   "quirnel render: --set Gain: \"loud\" is not a number (with or without \"dB\")\n"},
           SetCase{{"Gain=-2 Hz"},
                   2,
                   "quirnel render: --set Gain: \"-2 Hz\" is not a number (with or without \"dB\")\n"},
           SetCase{{"Shape=Saw"},
                   2,
                   "quirnel render: --set Shape: \"Saw\" is not one of its options: Sine, Square\n"},
           SetCase{{"Shape=0.5"},
                   2,
                   "quirnel render: --set Shape: \"0.5\" is not one of its options: Sine, Square\n"},
           SetCase{{"Mix=1"},
                   2,
                   "quirnel render: --set: the script declares no parameter \"Mix\"; its parameters: Gain, "
                   "Shape\n"},
           SetCase{{"Gain"}, 2, "quirnel render: --set takes NAME=VALUE, not \"Gain\"\n"},
       }) {
    // Rebuilt for each case, with every setting behind its own --set and the script, --demo and
    // output last. An empty `sets` gives a plain render with the defaults.
    std::vector<std::string> args{"--plugin", GetParam()};
    for (const std::string& s : c.sets) {
      args.push_back("--set");
      args.push_back(s);
    }
    for (const std::string& s : {Path("knobs.qnl"), std::string("--demo"), Path("out.wav")})
      args.push_back(s);
    std::ostringstream out, err;
    EXPECT_EQ(RenderCommand(args, out, err), c.status) << err.str();
    // Only the stream that matters for the status is compared. These are EXPECTs, so one failing
    // case does not hide the ones after it.
    EXPECT_EQ(c.status == 0 ? out.str() : err.str(), c.said);
  }
}

TEST(InfoCommandTest, ShowsWhatTheSlotsBecomeForAScript) {
  const std::filesystem::path file = std::filesystem::temp_directory_path() / "quirnel-info-knobs.qnl";
  std::ofstream(file) << kKnobScript;
  std::ostringstream out, err;
  ASSERT_EQ(InfoCommand({"--script", file.string(), QUIRNEL_BUNDLE_PATH}, out, err), 0) << err.str();
  const auto lines = Lines(out.str());
  std::filesystem::remove(file);
  const auto with = std::find(lines.begin(), lines.end(), "  with script " + file.string() + ":");
  ASSERT_NE(with, lines.end()) << out.str();
  // The search starts at the script's header because the listing before it shows the same slots
  // unnamed. "Parameter 3" stands in both, so searching all lines could not prove that an unused
  // slot keeps its name. Gain's default is normalised: (-6 + 24) / (12 + 24) = 0.5. Two options
  // make one step.
  const std::vector<std::string> after(with, lines.end());
  for (const char* expected : {
           "    parameter 0: id 1 \"Gain\" (short \"Gain\"), units \"dB\", steps 0, default 0.5, unit 0, "
           "flags "
           "0x00000001 (automate), now \"-6.0 dB\"",
           "    parameter 1: id 2 \"Shape\" (short \"Shape\"), units \"\", steps 1, default 0, unit 0, flags "
           "0x00000009 (automate, list), now \"Sine\"",
           "    parameter 2: id 3 \"Parameter 3\" (short \"Parameter 3\"), units \"\", steps 0, default 0, "
           "unit 0, "
           "flags 0x00000001 (automate), now \"0.00\"",
       }) {
    EXPECT_TRUE(HasLine(after, expected)) << "missing: " << expected << "\nin:\n" << out.str();
  }
  std::ostringstream out2, err2;
  EXPECT_EQ(InfoCommand({"--script", "/nonexistent/x.qnl", QUIRNEL_BUNDLE_PATH}, out2, err2), 1);
  // Only the prefix is fixed; the wording of the file error after it is left open.
  EXPECT_EQ(err2.str().rfind("quirnel info: ", 0), 0u);
}

TEST_P(RenderEitherFormatTest, ScriptErrorsKeepTheirPosition) {
  std::ofstream(Path("bad.qnl")) << "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
                                    "begin\n Data := ;\nend;";
  std::ostringstream out, err;
  EXPECT_EQ(RenderCommand({"--plugin", GetParam(), Path("bad.qnl"), "--demo", Path("out.wav")}, out, err), 1);
  EXPECT_EQ(err.str().rfind("quirnel render: " + Path("bad.qnl") + ":3:10: ", 0), 0u) << err.str();
}

}  // namespace
}  // namespace quirnel::cli
