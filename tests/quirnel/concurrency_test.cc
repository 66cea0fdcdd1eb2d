// One thread processes blocks without pause while others replace the script
// through SetScript and through state loads. Every block must come out of one
// complete script: script K writes the constant K, so a block holds one value.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <set>
#include <thread>

#include "base/io.h"
#include "framework/param/registry.h"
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

}  // namespace
}  // namespace quirnel
