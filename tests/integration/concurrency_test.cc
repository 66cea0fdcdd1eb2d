// Host threads as a real host uses them: the audio thread processes while
// the main thread loads states and creates and releases other instances.
// Run under the thread sanitizer, a data race here fails the test.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "integration/bundle.h"

namespace quirnel::integration {
namespace {

constexpr int32_t kBlock = 128;

// Processes blocks on its own thread until told to stop; counts blocks and
// failures.
class AudioThread {
 public:
  explicit AudioThread(vsthost::Processing& processing) : processing_(processing) {
    thread_ = std::thread([this] { Run(); });
  }
  ~AudioThread() { Stop(); }
  void Stop() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
  }
  int Blocks() const { return blocks_.load(); }
  int Failures() const { return failures_.load(); }

 private:
  void Run() {
    const std::vector<float> input = Signal(kBlock, 21);
    std::vector<float> left(kBlock), right(kBlock);
    const std::span<const float> in[2] = {input, input};
    const std::span<float> out[2] = {left, right};
    while (!stop_ || blocks_ < 50) {
      if (processing_.Process(kBlock, in, out)) failures_.fetch_add(1);
      // Pass-through or the filter: either way left and right agree.
      if (left != right) failures_.fetch_add(1);
      blocks_.fetch_add(1);
    }
  }

  vsthost::Processing& processing_;
  std::atomic<bool> stop_{false};
  std::atomic<int> blocks_{0};
  std::atomic<int> failures_{0};
  std::thread thread_;
};

TEST(ConcurrencyTest, StateLoadsWhileTheAudioThreadProcesses) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(48000, kBlock));
  processing.SetSendContext(false);  // the context's positions are advanced by the audio thread alone
  const std::vector<uint8_t> filtered = vsthost::ScriptState(DefaultScript());
  const std::vector<uint8_t> pass_through = vsthost::ScriptState("");
  {
    AudioThread audio(processing);
    for (int i = 0; i < 100; ++i) {
      EXPECT_EQ(SetComponentState(*instance, i % 2 ? pass_through : filtered), abi::kResultOk);
      (void)GetComponentState(*instance);
      abi::IEditController* e = instance->Controller();
      EXPECT_EQ(e->vtbl->setParamNormalized(e, 0, 0.0), abi::kResultOk);
      EXPECT_EQ(e->vtbl->getParamNormalized(e, 0), 0.0);
    }
    audio.Stop();
    EXPECT_EQ(audio.Failures(), 0);
    EXPECT_GE(audio.Blocks(), 50);
  }
}

TEST(ConcurrencyTest, InstancesComeAndGoWhileAnotherProcesses) {
  auto instance = NewInitializedInstance();
  ASSERT_TRUE(instance);
  ASSERT_EQ(SetComponentState(*instance, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(48000, kBlock));
  processing.SetSendContext(false);
  AudioThread audio(processing);
  for (int i = 0; i < 50; ++i) {
    auto other = NewInitializedInstance();
    ASSERT_TRUE(other);
    EXPECT_EQ(SetComponentState(*other, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  }
  audio.Stop();
  EXPECT_EQ(audio.Failures(), 0);
}

}  // namespace
}  // namespace quirnel::integration
