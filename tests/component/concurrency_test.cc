// Races the component must survive: instances made and released while many
// others process, and process calls while processing is set up again.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "component/core.h"
#include "component/fakes.h"
#include "component/host_component.h"

namespace componenttest {
namespace {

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
  tavrok::component::Core core(std::move(owned));
  abi::ProcessSetup setup{0, abi::kSample32, 64, 48000};
  ASSERT_FALSE(core.SetupProcessing(&setup));
  ASSERT_FALSE(core.SetProcessing(true));

  std::atomic<bool> done{false};
  std::thread audio([&] {
    StereoBlock block(64);
    FakeChanges changes;
    changes.Add(kParamA, {{16, 0.5}, {48, 0.25}});
    block.data.inputParameterChanges = changes.Get();
    while (!done.load()) {
      EXPECT_FALSE(core.Process(&block.data));
      std::this_thread::yield();
    }
  });
  for (int i = 0; i < 300; ++i) {
    setup.maxSamplesPerBlock = 64 + (i % 5) * 64;
    ASSERT_FALSE(core.SetupProcessing(&setup));
  }
  done.store(true);
  audio.join();
}

// Creating and releasing an instance touches nothing the others use, so it
// finishes however busy they are: 40 instances processing 32-frame blocks
// without pause while another thread makes and releases instances.
TEST(InstanceConcurrencyTest, CreateAndReleaseFinishWhileOthersProcess) {
  constexpr int kProcessingThreads = 40;
  constexpr int kBlock = 32;
  const auto cid = RegisterTestClass([] { return std::make_unique<PassThrough>(); });
  std::vector<std::unique_ptr<HostComponent>> busy;
  for (int t = 0; t < kProcessingThreads; ++t) {
    busy.push_back(std::make_unique<HostComponent>([] { return std::make_unique<PassThrough>(); }));
    ASSERT_NE(busy.back()->object, nullptr);
    abi::ProcessSetup setup{0, abi::kSample32, kBlock, 48000};
    ASSERT_EQ(call::AudioSetupProcessing(busy.back()->object, &setup), abi::kResultOk);
    ASSERT_EQ(call::AudioSetProcessing(busy.back()->object, 1), abi::kResultOk);
  }
  std::atomic<bool> done{false};
  std::atomic<int> running{0};
  std::vector<std::thread> audio;
  for (int t = 0; t < kProcessingThreads; ++t) {
    audio.emplace_back([&, object = busy[static_cast<size_t>(t)]->object] {
      StereoBlock block(kBlock);
      running.fetch_add(1);
      while (!done.load(std::memory_order_relaxed)) {
        EXPECT_EQ(call::AudioProcess(object, &block.data), abi::kResultOk);
      }
    });
  }
  while (running.load() < kProcessingThreads) std::this_thread::yield();
  for (int i = 0; i < 50; ++i) {
    tavrok::component::ComponentObject* made = CreateInstance(reinterpret_cast<const char*>(cid.data()));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(call::ComponentInitialize(made, nullptr), abi::kResultOk);
    EXPECT_EQ(tavrok::component::ComponentRelease(made), 0u);
  }
  done.store(true);
  for (std::thread& t : audio) t.join();
}

}  // namespace
}  // namespace componenttest
