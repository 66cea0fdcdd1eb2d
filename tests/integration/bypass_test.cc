// The bypass switch as hosts use it: its description, pass-through while
// on, a crossfade without clicks either way, the script running underneath,
// and its place in the session state.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "integration/bundle.h"
#include "vsthost/strings.h"

namespace quirnel::integration {
namespace {

constexpr abi::ParamID kBypass = 33;

std::string Process(std::string_view expression) {
  return "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := " +
         std::string(expression) + "\nend;";
}

// A full-scale sine of `hz` at 48 kHz.
std::vector<float> Sine(size_t frames, double hz) {
  std::vector<float> out(frames);
  for (size_t i = 0; i < frames; ++i) out[i] = static_cast<float>(std::sin(2 * M_PI * hz * i / 48000.0));
  return out;
}

double LargestStep(const std::vector<float>& x) {
  double largest = 0;
  for (size_t i = 1; i < x.size(); ++i)
    largest = std::max(largest, std::fabs(double{x[i]} - double{x[i - 1]}));
  return largest;
}

class BypassTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    e_ = instance_->Controller();
  }

  void Load(const std::string& source) {
    ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(source)), abi::kResultOk);
  }

  // `input` on both channels in blocks of 256, with the switch moved to
  // `value` at each of `toggles` (absolute sample positions).
  std::vector<float> Run(const std::vector<float>& input, std::vector<std::pair<int32_t, double>> toggles) {
    vsthost::Processing processing(*instance_);
    EXPECT_FALSE(processing.Start(48000, 256));
    std::vector<float> left, right;
    for (size_t at = 0; at < input.size(); at += 256) {
      const auto n = static_cast<int32_t>(std::min<size_t>(256, input.size() - at));
      for (const auto& [when, value] : toggles) {
        if (when >= static_cast<int32_t>(at) && when < static_cast<int32_t>(at) + n)
          processing.InputChanges().AddChange(kBypass, when - static_cast<int32_t>(at), value);
      }
      std::vector<float> in(input.begin() + at, input.begin() + at + n), l(n), r(n);
      const std::span<const float> ins[] = {in, in};
      const std::span<float> outs[] = {l, r};
      EXPECT_FALSE(processing.Process(n, ins, outs));
      EXPECT_EQ(l, r);
      left.insert(left.end(), l.begin(), l.end());
    }
    return left;
  }

  std::unique_ptr<vsthost::Instance> instance_;
  abi::IEditController* e_ = nullptr;
};

TEST_F(BypassTest, TheHostSeesOneAutomatableBypassSwitch) {
  int found = 0;
  for (int32_t i = 0; i < e_->vtbl->getParameterCount(e_); ++i) {
    abi::ParameterInfo info{};
    ASSERT_EQ(e_->vtbl->getParameterInfo(e_, i, &info), abi::kResultOk);
    if ((info.flags & abi::kIsBypass) == 0) continue;
    ++found;
    EXPECT_EQ(info.id, kBypass);
    EXPECT_EQ(vsthost::FromString128(info.title), "Bypass");
    EXPECT_EQ(info.flags, abi::kCanAutomate | abi::kIsBypass);
    EXPECT_EQ(info.stepCount, 1);
    EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  }
  EXPECT_EQ(found, 1);
  abi::String128 text{};
  ASSERT_EQ(e_->vtbl->getParamStringByValue(e_, kBypass, 1.0, text), abi::kResultOk);
  EXPECT_EQ(vsthost::FromString128(text), "On");
  ASSERT_EQ(e_->vtbl->getParamStringByValue(e_, kBypass, 0.0, text), abi::kResultOk);
  EXPECT_EQ(vsthost::FromString128(text), "Off");
  vsthost::ToString128(" on ", text);
  double value = -1;
  ASSERT_EQ(e_->vtbl->getParamValueByString(e_, kBypass, text, &value), abi::kResultOk);
  EXPECT_EQ(value, 1.0);
}

TEST_F(BypassTest, BypassedAudioPassesUnchangedAndTheScriptKeepsRunning) {
  Load(DefaultScript());  // a low-pass: its output depends on all the input before
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, kBypass, 1.0), abi::kResultOk);
  const std::vector<float> input = Signal(6000, 5);
  // On from the start (no fade when processing starts), off at 2000.
  const std::vector<float> out = Run(input, {{2000, 0.0}});
  for (size_t i = 0; i < 2000; ++i) ASSERT_EQ(out[i], input[i]) << i;
  double previous = 0;
  const std::vector<float> filtered = ExpectedLowpass(input, previous);
  // After the 10 ms fade the output is the filter that ran all along.
  for (size_t i = 2000 + 480; i < out.size(); ++i) ASSERT_NEAR(out[i], filtered[i], 1e-6f) << i;
}

TEST_F(BypassTest, SwitchingEitherWayFadesWithoutAClick) {
  struct Case {
    const char* expression;
    double hz;
  };
  for (const Case& c : {Case{"-Data", 440}, Case{"-Data", 100}, Case{"Data * 0.25", 1000}, Case{"0", 200}}) {
    SCOPED_TRACE(std::string(c.expression) + " at " + std::to_string(c.hz) + " Hz");
    Load(Process(c.expression));
    const std::vector<float> input = Sine(12000, c.hz);
    const std::vector<float> out = Run(input, {{1000, 1.0}, {3001, 0.0}, {5000, 1.0}, {5100, 0.0}});
    EXPECT_LE(LargestStep(out), LargestStep(input) + 1e-6);
  }
}

TEST_F(BypassTest, TheSwitchIsPartOfTheStateAndOlderStatesPlayUnbypassed) {
  Load(Process("Data * 2"));
  ASSERT_EQ(e_->vtbl->setParamNormalized(e_, kBypass, 1.0), abi::kResultOk);
  const std::vector<uint8_t> saved = GetComponentState(*instance_);
  auto fresh = NewInitializedInstance();
  ASSERT_TRUE(fresh);
  ASSERT_EQ(SetComponentState(*fresh, saved), abi::kResultOk);
  EXPECT_EQ(fresh->Controller()->vtbl->getParamNormalized(fresh->Controller(), kBypass), 1.0);
  // A state from before the switch names only the program and the script.
  ASSERT_EQ(SetComponentState(*fresh, vsthost::ScriptState(Process("Data * 2"))), abi::kResultOk);
  EXPECT_EQ(fresh->Controller()->vtbl->getParamNormalized(fresh->Controller(), kBypass), 0.0);
}

}  // namespace
}  // namespace quirnel::integration
