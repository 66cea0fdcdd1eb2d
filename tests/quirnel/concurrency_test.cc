// One thread processes blocks without pause while others replace the script
// through SetScript and through state loads. Every block must come out of one
// complete script: script K writes the constant K, so a block holds one value.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <set>
#include <span>
#include <thread>
#include <tuple>
#include <vector>

#include "base/io.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"
#include "processor_fixture.h"
#include "quirnel/source_chunk.h"

namespace quirnel {
namespace {

std::string ConstantScript(int k) { return testing::ScriptWithBody("Data := " + std::to_string(k)); }

TEST(ProcessorConcurrencyTest, EveryBlockRunsOneCompleteScript) {
  ScriptProcessor p;
  ASSERT_FALSE(p.SetScript(ConstantScript(1)));
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::set<float> seen;

  std::thread audio([&] {
    testing::StereoHarness h(256);
    do {
      h.Process(p);
      float first = h.Out()[0][0];
      for (const auto& channel : h.Out()) {
        for (float v : channel) {
          if (v != first) torn.fetch_add(1);
        }
      }
      seen.insert(first);
    } while (!stop.load());
  });
  std::thread editor([&] {
    for (int k = 2; k < 300; k += 2) ASSERT_FALSE(p.SetScript(ConstantScript(k)));
  });
  std::thread host([&] {
    for (int k = 3; k < 300; k += 2) {
      base::MemoryWriter chunk;
      ASSERT_FALSE(WriteSourceChunk(chunk, ConstantScript(k)));
      base::MemoryReader reader(chunk.Bytes());
      ASSERT_FALSE(p.LoadCustomState(reader));
      base::MemoryWriter saved;
      ASSERT_FALSE(p.SaveCustomState(saved));
    }
  });
  editor.join();
  host.join();
  stop = true;
  audio.join();
  EXPECT_EQ(torn.load(), 0);
  EXPECT_FALSE(seen.empty());
  EXPECT_EQ(p.StateVersion(), 149u);
}

// The editor reads the watch list while the audio thread publishes it and
// scripts are replaced: every reading belongs to the script it was read
// for, and a counter only grows.
TEST(ProcessorConcurrencyTest, TheWatchListIsReadWhileTheAudioThreadPublishes) {
  ScriptProcessor p;
  const std::string counting = testing::ScriptWithBody("N := N + 1", "var N : Integer;\n");
  ASSERT_FALSE(p.SetScript(counting));
  std::atomic<bool> stop{false};
  std::thread audio([&] {
    testing::StereoHarness h(64);
    do {
      h.Process(p);
    } while (!stop.load());
  });
  int readings = 0;
  double last = 0;
  // Until enough readings were whole, with replacements between them; the
  // audio thread may take a while to start.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  for (int k = 0; readings < 2000 && std::chrono::steady_clock::now() < give_up; ++k) {
    if (k % 2000 == 1000) {
      ASSERT_FALSE(p.SetScript(testing::ScriptWithBody("M := 5", "var M : Double;\n")));
      ASSERT_FALSE(p.SetScript(counting));
      last = 0;
    }
    const std::vector<WatchValue> values = p.WatchValues();
    if (values.empty()) continue;
    ASSERT_EQ(values.size(), 1u);
    ASSERT_EQ(values[0].name, "n") << "never another script's globals";
    ASSERT_GE(values[0].value, last) << "a counter only grows";
    last = values[0].value;
    ++readings;
  }
  stop = true;
  audio.join();
  EXPECT_GT(readings, 0);
}

// Parameter sets change under the audio thread while the host moves and
// reads the slots: every block reads values of one script's declarations,
// in its range.
TEST(ProcessorConcurrencyTest, ParameterSetsChangeUnderTheAudioThread) {
  ScriptProcessor p;
  auto knob_script = [](int k) {
    return "parameters Level : " + std::to_string(k) + " .. " + std::to_string(k + 1) + ";\n" +
           testing::ScriptWithBody("Data := Level");
  };
  ASSERT_FALSE(p.SetScript(knob_script(0)));
  std::atomic<bool> stop{false};
  std::atomic<int> outside{0};
  std::thread audio([&] {
    testing::StereoHarness h(128);
    do {
      h.Process(p);
      const float first = h.Out()[0][0];
      for (const auto& channel : h.Out()) {
        for (float v : channel) {
          // One script's range for the whole block.
          if (!(v >= std::floor(first) && v <= std::floor(first) + 1)) outside.fetch_add(1);
        }
      }
    } while (!stop.load());
  });
  std::thread host([&] {
    tavrok::param::Registry& slots = *p.GetParameters();
    for (int i = 0; i < 2000; ++i) {
      slots.GetOk(KnobId(0))->SetNormalized((i % 11) / 10.0);
      (void)p.DescribeParameter(KnobId(i % 3));
    }
  });
  std::thread editor([&] {
    for (int k = 0; k < 100; k += 2) ASSERT_FALSE(p.SetScript(knob_script(k)));
  });
  editor.join();
  host.join();
  stop = true;
  audio.join();
  EXPECT_EQ(outside.load(), 0);
}

// A script and its knob values change together. Script K adds its own
// number to its knob, and every install gives the knob a value of K's own,
// so a block tells which script ran and with which value: script K with any
// other value is a wrong block (a new script with the old script's value,
// or the old script with the new one's). 32-frame blocks, paced as a host at
// 48 kHz paces them or back to back, while another thread switches scripts
// through state loads (the state's value, the same declaration) or through
// compiles (a new parameter, which starts at its default).
class ScriptSwitchTest : public ::testing::TestWithParam<std::tuple<bool, bool>> {};

constexpr int kScripts = 16;
constexpr int kSwitches = 3000;
constexpr size_t kBlockFrames = 32;

// Eighths keep K + value exact in a float.
double ValueOf(int k) { return ((k * 5) % 8) / 8.0; }

std::string StateScript(int k) {
  return "parameters Level : 0 .. 1;\n" +
         testing::ScriptWithBody("Data := " + std::to_string(k) + " + Level");
}

std::string CompiledScript(int k) {
  const std::string name = "Level" + std::to_string(k);
  std::string default_text = std::to_string(ValueOf(k));
  return "parameters " + name + " : 0 .. 1 = " + default_text + ";\n" +
         testing::ScriptWithBody("Data := " + std::to_string(k) + " + " + name);
}

// The whole state a host would keep for script K with its knob at ValueOf(K).
std::vector<uint8_t> StateOf(int k) {
  ScriptProcessor donor;
  EXPECT_FALSE(donor.SetScript(StateScript(k)));
  donor.GetParameters()->GetOk(KnobId(0))->SetNormalized(ValueOf(k));
  tavrok::state::Manager manager(donor.GetParameters(),
                                 [&](base::Writer& w) { return donor.SaveCustomState(w); });
  base::MemoryWriter out;
  EXPECT_FALSE(manager.Save(out));
  return out.Take();
}

TEST_P(ScriptSwitchTest, NoBlockRunsAScriptWithAnotherScriptsValue) {
  const bool through_state = std::get<0>(GetParam());
  const bool paced = std::get<1>(GetParam());
  ScriptProcessor p;
  std::vector<std::vector<uint8_t>> states;
  for (int k = 0; k < kScripts; ++k) states.push_back(StateOf(k));
  const tavrok::state::Manager loader(p.GetParameters(), {},
                                      [&](base::Reader& r, std::span<tavrok::state::StateValue> values) {
                                        return p.LoadCustomStateWithValues(r, values);
                                      });
  auto install = [&](int k) {
    if (!through_state) return p.SetScript(CompiledScript(k));
    base::MemoryReader in(states[static_cast<size_t>(k)]);
    return loader.Load(in);
  };
  ASSERT_FALSE(install(0));

  std::atomic<bool> stop{false};
  int wrong = 0;
  int blocks = 0;
  std::thread audio([&] {
    testing::StereoHarness h(kBlockFrames);
    const auto period = std::chrono::microseconds(1000000 * kBlockFrames / 48000);
    auto next = std::chrono::steady_clock::now();
    do {
      h.Process(p);
      ++blocks;
      const float first = h.Out()[0][0];
      const int k = static_cast<int>(std::floor(first));
      bool right = k >= 0 && k < kScripts && first - static_cast<float>(k) == static_cast<float>(ValueOf(k));
      for (const auto& channel : h.Out()) {
        for (float v : channel) right = right && v == first;
      }
      if (!right) ++wrong;
      if (paced) {
        next += period;
        std::this_thread::sleep_until(next);
      }
    } while (!stop.load());
  });
  for (int i = 1; i <= kSwitches; ++i) {
    ASSERT_FALSE(install(i % kScripts));
    // About one switch per paced block, at varying points of it.
    if (paced) std::this_thread::sleep_for(std::chrono::microseconds(300 + i % 11 * 60));
  }
  stop = true;
  audio.join();
  std::printf("%s, %s: %d switches, %d blocks, %d wrong\n", through_state ? "state loads" : "compiles",
              paced ? "paced" : "back to back", kSwitches, blocks, wrong);
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(blocks, 0);
}

INSTANTIATE_TEST_SUITE_P(, ScriptSwitchTest, ::testing::Combine(::testing::Bool(), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<bool, bool>>& case_info) {
                           return std::string(std::get<0>(case_info.param) ? "StateLoads" : "Compiles") +
                                  (std::get<1>(case_info.param) ? "Paced" : "BackToBack");
                         });

}  // namespace
}  // namespace quirnel
