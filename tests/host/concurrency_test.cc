// Races the core must survive: lookups during registration and removal, and
// process calls while processing is set up again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "host/component_impl.h"
#include "host/component_registry.h"
#include "host/component_wrapper.h"
#include "host/fakes.h"

namespace hosttest {
namespace {

// Three readers scan the registry while this thread changes it. A lookup may find a component or
// miss it, but must never return a half-registered one.
TEST(RegistryConcurrencyTest, LookupsSeeWholeTablesWhileTheyChange) {
  std::atomic<bool> done{false};
  std::atomic<int64_t> found{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 3; ++t) {
    readers.emplace_back([&] {
      while (!done.load()) {
        // The scan reaches well past the 200 handles made below, leaving room for those used by
        // earlier tests in the same process.
        for (uintptr_t h = 1; h < 400; ++h) {
          if (auto w = tavrok::host::lookupComponent(h)) {
            // The id has to be set before the component becomes visible, or a reader could see a
            // mismatch here.
            EXPECT_EQ(w->id, h);
            found.fetch_add(1);
          }
        }
      }
    });
  }
  for (int i = 0; i < 200; ++i) {
    auto made = tavrok::host::newComponentWrapper(std::make_unique<RecordingProcessor>());
    ASSERT_TRUE(made.Ok());
    const uintptr_t h = tavrok::host::registerComponent(made.value());
    // Even rounds remove their component and odd ones keep it, so the table both grows and
    // shrinks, and 100 entries stay to be found.
    if (i % 2 == 0) {
      EXPECT_NE(tavrok::host::unregisterComponent(h), nullptr);
    }
  }
  done.store(true);
  for (std::thread& t : readers) t.join();
  EXPECT_GT(found.load(), 0);
}

// Stereo pass-through with one parameter; it records nothing, so the only
// shared state is the core's.
class PassThrough : public plugin::Processor {
 public:
  PassThrough() : config(bus::Stereo()) { (void)registry.Add({param::New(kParamA, "A").TryBuild().param}); }
  bus::Configuration* GetBuses() override { return &config; }
  int32_t GetLatencySamples() override { return 0; }
  param::Registry* GetParameters() override { return &registry; }
  int32_t GetTailSamples() override { return 0; }
  base::Error Initialize(double, int32_t) override { return base::Error(); }
  void ProcessAudio(process::Context& ctx) override { ctx.CopyInputToOutput(); }
  base::Error SetActive(bool) override { return base::Error(); }

  bus::Configuration config;
  param::Registry registry;
};

TEST(ProcessConcurrencyTest, ARunningProcessCallKeepsItsContext) {
  auto owned = std::make_unique<PassThrough>();
  tavrok::host::componentImpl core(std::move(owned));
  tavrok::host::ProcessSetup setup{0, abi::kSample32, 64, 48000};
  ASSERT_FALSE(core.SetupProcessing(&setup));
  ASSERT_FALSE(core.SetProcessing(true));

  std::atomic<bool> done{false};
  std::thread audio([&] {
    StereoBlock block(64);
    FakeChanges changes;
    changes.Add(kParamA, {{16, 0.5}, {48, 0.25}});
    block.data.inputParameterChanges = changes.get();
    // Each call must succeed whichever setup is current, including one replaced while the call
    // runs.
    while (!done.load()) {
      EXPECT_FALSE(core.Process(&block.data));
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 300; ++i) {
    // Gives 64, 128, 192, 256, 320 and then 64 again. The size differs from one round to the next,
    // yet never falls below the 64-sample block being processed.
    setup.MaxSamplesPerBlock = 64 + (i % 5) * 64;
    ASSERT_FALSE(core.SetupProcessing(&setup));
  }
  done.store(true);
  audio.join();
}

}  // namespace
}  // namespace hosttest
