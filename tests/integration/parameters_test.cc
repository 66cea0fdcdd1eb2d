// Script parameters as a host meets them through the bundle: the slots'
// descriptions before and after a script arrives, the restart the host is
// told of, sample-accurate values, texts both ways, values across
// recompiles, the session state, and hosts that cache what they read once.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "integration/bundle.h"
#include "vsthost/cached_parameters.h"
#include "vsthost/component_handler.h"
#include "vsthost/strings.h"

namespace quirnel::integration {
namespace {

// Slot ids run from 1 to this number, while getParameterInfo counts from 0, so Info(0) describes
// id 1. Id 0 is taken by the program and does not belong to the bank.
constexpr int32_t kSlots = 32;
// Tests compare the host's call with the whole word, 20, so a restart that reports only one of the
// two changes does not match.
constexpr int32_t kRestartFlags = 4 | 16;  // values changed, titles changed

// One parameter of each kind: linear with a unit, logarithmic, a list of options, and whole
// numbers. They take slots 1 to 4 in the order written, which the literal ids in the tests rely
// on.
const std::string kKnobs =
    "parameters\n"
    "  Gain : -24 .. 12 = -6 'dB';\n"
    "  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n"
    "  Shape : (Sine, Triangle, Square) = Triangle;\n"
    "  Taps : 1 .. 8 = 4 integer;\n";

// A script whose output is `expression`, over the declarations `section`.
std::string ScriptReading(std::string_view section, std::string_view expression) {
  // Nothing is put between the section and the procedure, so a section has to end its own last
  // declaration; an empty one leaves a script without parameters. Data still holds the input
  // sample when the expression is evaluated, so "Data * Level" scales the input and "Gain" alone
  // replaces it.
  return std::string(section) +
         "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := " +
         std::string(expression) + "\nend;";
}

// Gives each test its own initialized instance, so slots start unused and no value leaks from one
// test to the next. Scripts go in through the component's state with Load, and their effect is
// read back through the controller (Info, Text, Plain) or heard in the output of Block.
class ParametersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    e_ = instance_->Controller();
    ASSERT_NE(e_, nullptr);
  }

  // The fatal assertion returns from Load only, not from the test that called it; the source is
  // printed so that a script that fails to compile can be recognized.
  void Load(const std::string& source) {
    ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(source)), abi::kResultOk) << source;
  }

  // Uses EXPECT because a fatal assertion cannot stand in a function that returns a value. After a
  // failed call the caller gets whatever the zeroed struct then holds.
  abi::ParameterInfo Info(int32_t index) {
    abi::ParameterInfo info{};
    EXPECT_EQ(e_->vtbl->getParameterInfo(e_, index, &info), abi::kResultOk) << index;
    return info;
  }

  std::string Text(abi::ParamID id, double normalized) {
    abi::String128 text{};
    EXPECT_EQ(e_->vtbl->getParamStringByValue(e_, id, normalized, text), abi::kResultOk);
    return vsthost::FromString128(text);
  }

  // The slot's value as its text shows it, read back as a number.
  double Plain(abi::ParamID id) { return std::stod(Text(id, e_->vtbl->getParamNormalized(e_, id))); }

  // One block of a constant input of 1 through a fresh processing run.
  std::vector<float> Block(vsthost::Processing& processing, int32_t frames) {
    // With an input of 1 on both channels, a script that multiplies Data by a parameter puts out
    // the parameter's value itself.
    const Stereo input{std::vector<float>(static_cast<size_t>(frames), 1.0f),
                       std::vector<float>(static_cast<size_t>(frames), 1.0f)};
    // The block size equals the length of the input, so everything goes through in one block and
    // the offsets of queued changes count from the first frame returned.
    return RunBlocks(processing, input, frames).left;
  }

  std::unique_ptr<vsthost::Instance> instance_;
  // Taken from instance_ in SetUp and not released by the tests; use it only while instance_
  // lives.
  abi::IEditController* e_ = nullptr;
};

// Checks what the controller reports about the slots before and after a script names them. Ids and
// the count stay put, while titles, units, step counts, flags and defaults follow the script.
TEST_F(ParametersTest, SlotsFollowTheCompiledScript) {
  ASSERT_EQ(e_->vtbl->getParameterCount(e_), kSlots + 2);
  EXPECT_EQ(vsthost::FromString128(Info(0).title), "Parameter 1");
  Load(ScriptReading(kKnobs, "Gain"));
  ASSERT_EQ(e_->vtbl->getParameterCount(e_), kSlots + 2);  // the bank never changes size

  struct Expected {
    abi::ParamID id;
    const char* title;
    const char* units;
    int32_t steps;
    int32_t flags;
    const char* now;
  };
  // The step count is one less than the number of values: three options give 2, and 1 to 8 gives
  // 7. The fifth row is the first slot the script leaves free, which keeps its generic title and a
  // plain 0.
  const Expected slots[] = {
      {1, "Gain", "dB", 0, abi::kCanAutomate, "-6.0 dB"},
      {2, "Cutoff", "Hz", 0, abi::kCanAutomate, "1000 Hz"},
      {3, "Shape", "", 2, abi::kCanAutomate | abi::kIsList, "Triangle"},
      {4, "Taps", "", 7, abi::kCanAutomate, "4"},
      {5, "Parameter 5", "", 0, abi::kCanAutomate, "0.00"},
  };
  for (int32_t k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const abi::ParameterInfo info = Info(k);
    EXPECT_EQ(info.id, slots[k].id);
    EXPECT_EQ(vsthost::FromString128(info.title), slots[k].title);
    EXPECT_EQ(vsthost::FromString128(info.shortTitle), slots[k].title);
    EXPECT_EQ(vsthost::FromString128(info.units), slots[k].units);
    EXPECT_EQ(info.stepCount, slots[k].steps);
    EXPECT_EQ(info.flags, slots[k].flags);
    // A fresh slot stands at its default.
    EXPECT_EQ(info.defaultNormalizedValue, e_->vtbl->getParamNormalized(e_, info.id));
    EXPECT_EQ(Text(info.id, info.defaultNormalizedValue), slots[k].now);
  }
  // The default is (-6 + 24) / 36, which doubles hold exactly, so no tolerance is needed.
  EXPECT_EQ(Info(0).defaultNormalizedValue, 0.5);  // -6 dB halfway along -24..12
  // 1000 Hz on the log curve: equal ratios per equal travel.
  EXPECT_NEAR(Info(1).defaultNormalizedValue, std::log(1000.0 / 20.0) / std::log(20000.0 / 20.0), 1e-12);
  // Whole numbers are spread evenly over their steps: (4 - 1) / (8 - 1).
  EXPECT_EQ(Info(3).defaultNormalizedValue, 3.0 / 7.0);
}

// Towards the host, a slot's plain value is the normalized value itself, whatever range the script
// declares; the script's own units show up only in texts and in the sound. That is why a range of
// 0 to 1 read before the script arrived still holds afterwards.
TEST_F(ParametersTest, SlotConversionsAreTheIdentityForEveryScript) {
  const char* const scripts[] = {
      "",
      "parameters\n  Gain : -24 .. 12 = -6 'dB';\n  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n",
      "parameters\n  Shape : (Sine, Triangle, Square) = Triangle;\n  Taps : 1 .. 8 = 4 integer;\n",
      "parameters\n  Tiny : -1e-300 .. 1e-300;\n  Huge : 1 .. 1e300 log;\n",
  };
  // Compared exactly, so a detour through the script's range would show: on -24 .. 12, 1e-300
  // becomes -24 and comes back as 0. The values between steps also show that lists and whole
  // numbers are not snapped here.
  const double values[] = {0.0, 1e-300, 0.125, 1.0 / 3.0, 0.5, 0.7, 1.0 - 1e-16, 1.0};
  for (const char* section : scripts) {
    SCOPED_TRACE(section);
    Load(ScriptReading(section, "Data"));
    // Runs over the whole bank, so slots the script leaves unused are held to the same rule.
    for (abi::ParamID id = 1; id <= kSlots; ++id) {
      for (double v : values) {
        ASSERT_EQ(e_->vtbl->normalizedParamToPlain(e_, id, v), v) << id;
        ASSERT_EQ(e_->vtbl->plainParamToNormalized(e_, id, v), v) << id;
      }
      // Outside 0..1 the host's plain values are kept in the range.
      EXPECT_EQ(e_->vtbl->normalizedParamToPlain(e_, id, 2.0), 1.0);
      EXPECT_EQ(e_->vtbl->plainParamToNormalized(e_, id, -3.0), 0.0);
    }
  }
}

TEST_F(ParametersTest, TextsGoBothWaysWithUnitsAndOptions) {
  Load(ScriptReading(kKnobs, "Gain"));
  struct TextCase {
    abi::ParamID id;
    const char* typed;
    double plain;
    const char* shown;
  };
  // Typed text may leave out the unit, carry spaces around it and differ in case, for units as for
  // option names; the shown text comes back in the script's own spelling.
  for (const TextCase& c : {TextCase{1, "-6.0 dB", -6.0, "-6.0 dB"}, TextCase{1, " 3 db ", 3.0, "3.0 dB"},
                            TextCase{1, "-24", -24.0, "-24.0 dB"}, TextCase{2, "1000 Hz", 1000.0, "1000 Hz"},
                            TextCase{2, "440", 440.0, "440 Hz"}, TextCase{3, "square", 2.0, "Square"},
                            TextCase{3, "Sine", 0.0, "Sine"}, TextCase{4, "7", 7.0, "7"}}) {
    SCOPED_TRACE(c.typed);
    abi::String128 text{};
    vsthost::ToString128(c.typed, text);
    // Starts outside 0..1, so an untouched variable does not look like a real answer.
    double normalized = -1;
    ASSERT_EQ(e_->vtbl->getParamValueByString(e_, c.id, text, &normalized), abi::kResultOk);
    const std::string shown = Text(c.id, normalized);
    EXPECT_EQ(shown, c.shown);
    // A number shows the plain value the text gave (an option shows its name).
    if (shown.find_first_of("0123456789") != std::string::npos) {
      // stod stops at the unit, so "3.0 dB" reads as 3. The tolerance is relative, which works
      // because no case with a digit in its text has a plain value of 0.
      EXPECT_NEAR(std::stod(shown), c.plain, 1e-9 * std::fabs(c.plain));
    }
  }
  abi::String128 text{};
  vsthost::ToString128("Sawtooth", text);
  double normalized = -1;
  // Text that names no option is refused rather than mapped to a nearby one; the same goes below
  // for a numeric parameter and a text without a number.
  EXPECT_EQ(e_->vtbl->getParamValueByString(e_, 3, text, &normalized), abi::kResultFalse);
  vsthost::ToString128("loud", text);
  EXPECT_EQ(e_->vtbl->getParamValueByString(e_, 1, text, &normalized), abi::kResultFalse);
}

TEST_F(ParametersTest, TheHostHearsOfANewParameterSetOnlyFromStateLoads) {
  vsthost::ComponentHandler handler;
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, handler.Handler()), abi::kResultOk);
  Load(ScriptReading(kKnobs, "Gain"));
  // The handler was set before the load, so the list holds all it heard: the restart and nothing
  // else, no edits of single parameters.
  EXPECT_EQ(handler.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kRestartFlags)});

  // A recompile that keeps the parameters tells nothing, even in another text.
  handler.Clear();
  // Only the procedure differs, so this is a new compile with equal declarations; what counts is
  // the parameter set and not the source text.
  Load(ScriptReading(kKnobs, "Gain * 2"));
  EXPECT_EQ(handler.CallCounts(), std::vector<vsthost::HandlerCall>{});

  // Audio with automation never calls the host.
  {
    vsthost::Processing processing(*instance_);
    // Start returns an error that tests true when something failed, so ASSERT_FALSE means that it
    // succeeded. The other calls on Processing are checked the same way.
    ASSERT_FALSE(processing.Start(48000, 256));
    std::thread audio([&] {
      for (int i = 0; i < 20; ++i) {
        // Offsets go from 0 to 190 and values from 0 to 0.95, so each change falls inside its
        // block of 256 frames.
        processing.InputChanges().AddChange(1, 10 * i, 0.05 * i);
        (void)Block(processing, 256);
      }
    });
    // The thread must have ended before the handler's record is read below.
    audio.join();
  }
  EXPECT_EQ(handler.CallCounts(), std::vector<vsthost::HandlerCall>{});

  // A script without parameters frees the slots again.
  Load(DefaultScript());
  EXPECT_EQ(handler.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kRestartFlags)});
  EXPECT_EQ(vsthost::FromString128(Info(0).title), "Parameter 1");
  // The handler is a local and dies before the fixture's instance, so it is detached while both
  // still exist.
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, nullptr), abi::kResultOk);
}

TEST_F(ParametersTest, AChangeAtOffset100IsHeardFromFrame100) {
  Load(ScriptReading("parameters Level : 0 .. 1 = 0;\n", "Data * Level"));
  vsthost::Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(48000, 512));
  processing.InputChanges().AddChange(1, 100, 0.75);
  const std::vector<float> out = Block(processing, 512);
  // Exact comparison works because 0.75 has an exact float form. Frames 0 to 99 play the default
  // of 0, and frame 100 is the first with the new value.
  for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], i < 100 ? 0.0f : 0.75f) << i;
  // The value stays for the blocks that follow.
  EXPECT_EQ(Block(processing, 64), std::vector<float>(64, 0.75f));
}

TEST_F(ParametersTest, AnAutomationRampIsFollowedPointByPoint) {
  Load(ScriptReading("parameters Gain : -24 .. 12 'dB';\n", "Gain"));
  vsthost::Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(44100, 512));
  vsthost::ParamValueQueue* ramp = processing.InputChanges().Add(1);
  // Ten points, from 0 at frame 0 to 0.9 at frame 450, all in one queue for the block that
  // follows.
  for (int32_t at = 0; at < 500; at += 50) ramp->Add(at, at / 500.0);
  const std::vector<float> out = Block(processing, 500);
  for (size_t i = 0; i < out.size(); ++i) {
    // Integer division takes a frame back to the last point at or before it: frame 149 gives 100,
    // so 0.2, so 0.2 * 36 - 24 = -16.8. A point holds until the next one; nothing is interpolated.
    const double step = static_cast<double>(i / 50 * 50) / 500.0;
    ASSERT_EQ(out[i], static_cast<float>(step * 36.0 - 24.0)) << i;
  }
}

TEST_F(ParametersTest, RecompilesCarryValuesByName) {
  Load(ScriptReading("parameters Gain : -24 .. 12; Mix : 0 .. 100; Drive : 0 .. 1;\n", "Gain + Mix + Drive"));
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, 1, 0.25), abi::kResultOk);  // Gain -15
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, 2, 0.8), abi::kResultOk);   // Mix 80
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, 3, 0.5), abi::kResultOk);   // Drive 0.5
  // Same name and range: kept. A new range: the plain value, clamped. A
  // different parameter: its default.
  Load(ScriptReading("parameters Gain : -24 .. 12; Mix : 0 .. 50 = 10; Tone : 0 .. 1 = 0.2;\n",
                     "Gain + Mix + Tone"));
  EXPECT_EQ(e_->vtbl->getParamNormalized(e_, 1), 0.25);
  // The old plain value 80 is clamped to the new upper end; the declared default of 10 is not
  // used, because the name was known.
  EXPECT_EQ(Plain(2), 50.0);
  // Slot 3 stood at 0.5 for Drive, but values follow names and not slots, so Tone starts at its
  // own default.
  EXPECT_EQ(Plain(3), 0.2);
  // A range that still holds the value keeps it exactly.
  Load(ScriptReading("parameters GAIN : -30 .. 30; Mix : 0 .. 100; Tone : 0 .. 1 = 0.2;\n", "Gain"));
  // Names match without regard to case, so GAIN takes over Gain's -15, and (-15 + 30) / 60 = 0.25.
  EXPECT_EQ(e_->vtbl->getParamNormalized(e_, 1), 0.25);  // -15 over -30..30
  // The wider range does not bring back the 80 from before the clamp; only the current value is
  // carried.
  EXPECT_EQ(Plain(2), 50.0);
}

TEST_F(ParametersTest, ASessionReopensWithItsValuesFromTheFirstSample) {
  // All four parameters enter the sum with different weights, so one restored wrongly changes the
  // output. Here Gain is 8.4 and Shape 2, while Cutoff and Taps keep their defaults, which gives
  // Data * 8.4 + 1 + 200 + 4000.
  Load(ScriptReading(kKnobs, "Data * Gain + Cutoff / 1000 + Shape * 100 + Taps * 1000"));
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, 1, 0.9), abi::kResultOk);
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, 3, 1.0), abi::kResultOk);
  const std::vector<uint8_t> saved = GetComponentState(*instance_);
  const Stereo input{Signal(700, 21), Signal(700, 22)};
  Stereo first;
  {
    vsthost::Processing processing(*instance_);
    ASSERT_FALSE(processing.Start(48000, 256));
    first = RunBlocks(processing, input, 256);
  }
  auto fresh = NewInitializedInstance();
  ASSERT_TRUE(fresh);
  vsthost::ComponentHandler handler;
  ASSERT_EQ(fresh->Controller()->vtbl->setComponentHandler(fresh->Controller(), handler.Handler()),
            abi::kResultOk);
  ASSERT_EQ(SetComponentState(*fresh, saved), abi::kResultOk);
  EXPECT_EQ(handler.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kRestartFlags)});
  EXPECT_EQ(fresh->Controller()->vtbl->getParamNormalized(fresh->Controller(), 1), 0.9);
  // Saving what was just loaded gives the same bytes, so repeated saves do not drift.
  EXPECT_EQ(GetComponentState(*fresh), saved);
  vsthost::Processing processing(*fresh);
  ASSERT_FALSE(processing.Start(48000, 256));
  const Stereo second = RunBlocks(processing, input, 256);
  // Exact equality from frame 0 on: a value that took hold only after the first block would show
  // here.
  EXPECT_EQ(second.left, first.left);
  EXPECT_EQ(second.right, first.right);
  ASSERT_EQ(fresh->Controller()->vtbl->setComponentHandler(fresh->Controller(), nullptr), abi::kResultOk);
}

TEST_F(ParametersTest, AStateFromBeforeTheSlotsSoundsAsBefore) {
  // One program record and the script: what every earlier version saved.
  const std::vector<uint8_t> old = vsthost::ScriptState(DefaultScript());
  ASSERT_EQ(SetComponentState(*instance_, old), abi::kResultOk);
  // The old image has no records for the slots, and the script declares no parameters, so all of
  // them rest at 0.
  for (abi::ParamID id = 1; id <= kSlots; ++id) EXPECT_EQ(e_->vtbl->getParamNormalized(e_, id), 0.0);
  vsthost::Processing processing(*instance_);
  // 1000 frames in blocks of 333 leave a last block of a single frame.
  ASSERT_FALSE(processing.Start(48000, 333));
  const Stereo input{Signal(1000, 23), Signal(1000, 24)};
  const Stereo output = RunBlocks(processing, input, 333);
  double left = 0, right = 0;
  const std::vector<float> expected_left = ExpectedLowpass(input.left, left);
  const std::vector<float> expected_right = ExpectedLowpass(input.right, right);
  for (size_t i = 0; i < output.left.size(); ++i) {
    ASSERT_NEAR(output.left[i], expected_left[i], 1e-6f) << i;
    ASSERT_NEAR(output.right[i], expected_right[i], 1e-6f) << i;
  }
}

// A host that reads the parameters once, when it makes the instance (before
// any script arrives), and keeps that picture.
TEST_F(ParametersTest, AHostThatCachedTheSlotsAutomatesAScriptFromTheState) {
  // Has to come before the first Load, so that the cache knows only generic titles and the range 0
  // to 1.
  base::Result<vsthost::CachedParameters> cache = vsthost::CachedParameters::Read(e_);
  ASSERT_TRUE(cache.Ok()) << cache.error().Message();
  ASSERT_EQ(cache->All().size(), static_cast<size_t>(kSlots + 2));  // the slots, bypass, program
  for (abi::ParamID id = 1; id <= kSlots; ++id) {
    const vsthost::CachedParameter* p = cache->Find(id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->title, "Parameter " + std::to_string(id));
    EXPECT_EQ(p->lower, 0.0);
    EXPECT_EQ(p->upper, 1.0);
  }
  struct AutomationCase {
    const char* reads;
    abi::ParamID id;
    const char* typed;
    double heard;
  };
  for (const AutomationCase& c :
       {AutomationCase{"Gain", 1, "-12 dB", -12.0}, AutomationCase{"Gain", 1, "6", 6.0},
        AutomationCase{"Gain", 1, "-24", -24.0}, AutomationCase{"Cutoff", 2, "440 Hz", 440.0},
        AutomationCase{"Cutoff", 2, "20000", 20000.0}, AutomationCase{"Shape", 3, "Square", 2.0},
        AutomationCase{"Taps", 4, "7", 7.0}}) {
    SCOPED_TRACE(c.typed);
    // Each case loads the script anew, but values carry over by name; the check on the last frame,
    // well after the change, does not depend on what the previous case left.
    Load(ScriptReading(kKnobs, c.reads));
    base::Result<double> plain = cache->PlainForText(c.id, c.typed);
    ASSERT_TRUE(plain.Ok()) << plain.error().Message();
    vsthost::Processing processing(*instance_);
    ASSERT_FALSE(processing.Start(48000, 64));
    // For "-12 dB" the normalized value is (-12 + 24) / 36, a third. It comes out right from the
    // stale cache because plain and normalized values are the same number for a slot.
    processing.InputChanges().AddChange(c.id, 10, cache->NormalizedForPlain(c.id, *plain));
    const std::vector<float> out = Block(processing, 64);
    EXPECT_NEAR(out[63], c.heard, 1e-5 * std::fabs(c.heard));
  }
}

}  // namespace
}  // namespace quirnel::integration
