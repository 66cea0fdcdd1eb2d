// The CLAP plug-in processing on the host's audio thread while the main
// thread loads states that change the script and reads the parameters, as
// a host does when the user opens presets during playback.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "claphost/host.h"
#include "claphost/module.h"
#include "vsthost/state_image.h"

namespace claphost {
namespace {

TEST(ClapConcurrency, StatesLoadWhileBlocksRun) {
  auto module = Module::Open(QUIRNEL_CLAP_BUNDLE);
  ASSERT_TRUE(module.Ok());
  // Declared outside the block so that the checks at the end also cover what the host records
  // while the instance is being destroyed.
  Host host;
  {
    auto created = Instance::Create(**module, host, (*module)->Descriptors().at(0)->id);
    ASSERT_TRUE(created.Ok());
    Instance& instance = **created;
    ASSERT_TRUE(instance.Init());
    ASSERT_TRUE(instance.Activate(48000, 256));
    ASSERT_TRUE(instance.StartProcessing());
    // One, two and no parameters: every load changes the set that the feeder's events and the
    // reads below refer to.
    const std::vector<std::string> scripts = {
        "parameters\n  Gain : 0 .. 2 = 1;\n"
        "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Data * "
        "Gain;\nend;",
        "parameters\n  Mix : 0 .. 1 = 0.5 '%';\n  Drive : 1 .. 4 = 2;\n"
        "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
        "begin\n  Data := Data * Mix * Drive;\nend;",
        "",
    };
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // The feeder only clears this flag, for a wrong status or a sample that is not finite; the
    // main thread checks it once after the join.
    std::atomic<bool> finite{true};
    std::thread feeder([&] {
      std::vector<float> left(256), right(256);
      while (!stop.load()) {
        for (size_t i = 0; i < left.size(); ++i) left[i] = right[i] = std::sin(0.01f * static_cast<float>(i));
        InputEventList in;
        // Only this thread advances the block count, so both loads see the same number. Block 7
        // gives 7 and (7 % 5) / 4.0 = 0.5; the first argument stays below the 256 frames of a
        // block.
        in.AddParamValue(static_cast<uint32_t>(blocks.load() % 256), 1, (blocks.load() % 5) / 4.0);
        if (instance.Process(left, right, &in) != abi::kProcessContinue) finite.store(false);
        for (const float x : left) {
          if (!std::isfinite(x)) finite.store(false);
        }
        blocks.fetch_add(1);
      }
    });
    // Sixty rounds over three scripts load each one twenty times.
    for (int round = 0; round < 60; ++round) {
      ASSERT_TRUE(
          instance.LoadState(vsthost::ScriptState(scripts[static_cast<size_t>(round) % scripts.size()])));
      instance.RunCallbacks();
      for (uint32_t i = 0; i < instance.ParamCount(); ++i) {
        const auto info = instance.ParamInfo(i);
        ASSERT_TRUE(info.Ok());
        (void)instance.ValueText(info->id, 0.5);
      }
    }
    while (blocks.load() < 50) std::this_thread::yield();
    stop.store(true);
    // Joined inside the block, because the thread uses the instance, which is destroyed at the
    // block's end.
    feeder.join();
    EXPECT_TRUE(finite.load());
  }
  EXPECT_EQ(host.Violations(), std::vector<std::string>{});
  EXPECT_EQ(host.LogLines(), std::vector<std::string>{});
}

}  // namespace
}  // namespace claphost
