// Latency and tail as a host reads them: from the script's declarations, at
// the set-up's sample rate, with the host told when a state load or a new
// rate moves the latency.
#include <gtest/gtest.h>

#include "integration/bundle.h"
#include "vsthost/component_handler.h"

namespace quirnel::integration {
namespace {

constexpr int32_t kLatencyChanged = 8;
constexpr int32_t kParametersChanged = 4 | 16;

std::string WithTop(std::string_view top) {
  return std::string(top) +
         "\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
}

class LatencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    ASSERT_EQ(instance_->Controller()->vtbl->setComponentHandler(instance_->Controller(), handler_.Handler()),
              abi::kResultOk);
  }
  void TearDown() override {
    (void)instance_->Controller()->vtbl->setComponentHandler(instance_->Controller(), nullptr);
  }

  void Load(const std::string& source) {
    ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(source)), abi::kResultOk) << source;
  }
  uint32_t Latency() { return instance_->Processor()->vtbl->getLatencySamples(instance_->Processor()); }
  uint32_t Tail() { return instance_->Processor()->vtbl->getTailSamples(instance_->Processor()); }

  vsthost::ComponentHandler handler_;
  std::unique_ptr<vsthost::Instance> instance_;
};

TEST_F(LatencyTest, TheScriptsDeclarationsAtTheSetUpsRate) {
  EXPECT_EQ(Latency(), 0u);
  EXPECT_EQ(Tail(), 0u);
  struct Case {
    const char* top;
    double rate;
    uint32_t latency;
    uint32_t tail;
  };
  for (const Case& c :
       {Case{"latency = 64;", 48000, 64, 0}, Case{"tail = 2.5;", 44100, 0, 110250},
        Case{"latency = SampleRate / 1000; tail = 0.00001;", 96000, 96, 1},
        Case{"latency = 10.5; tail = infinite;", 48000, 11, 0xFFFFFFFFu}, Case{"", 48000, 0, 0}}) {
    SCOPED_TRACE(c.top);
    Load(WithTop(c.top));
    vsthost::Processing processing(*instance_);
    ASSERT_FALSE(processing.SetupProcessing(c.rate, 256));
    EXPECT_EQ(Latency(), c.latency);
    EXPECT_EQ(Tail(), c.tail);
  }
}

TEST_F(LatencyTest, TheHostHearsWhenALoadOrANewRateMovesTheLatency) {
  {
    vsthost::Processing processing(*instance_);
    ASSERT_FALSE(processing.SetupProcessing(48000, 256));
  }
  EXPECT_EQ(handler_.CallCounts(), std::vector<vsthost::HandlerCall>{});
  Load(WithTop("latency = SampleRate / 1000;"));
  EXPECT_EQ(handler_.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kLatencyChanged)});
  EXPECT_EQ(Latency(), 48u);

  // A tail of its own and the same latency: nothing to tell.
  handler_.Clear();
  Load(WithTop("latency = 48; tail = 1;"));
  EXPECT_EQ(handler_.CallCounts(), std::vector<vsthost::HandlerCall>{});

  // A new rate moves a latency that depends on it, and only such a one.
  Load(WithTop("latency = SampleRate / 1000;"));
  handler_.Clear();
  {
    vsthost::Processing processing(*instance_);
    ASSERT_FALSE(processing.SetupProcessing(96000, 256));
    EXPECT_EQ(handler_.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kLatencyChanged)});
    EXPECT_EQ(Latency(), 96u);
    handler_.Clear();
    ASSERT_FALSE(processing.SetupProcessing(96000, 512));
    EXPECT_EQ(handler_.CallCounts(), std::vector<vsthost::HandlerCall>{});
  }
  // Parameters and latency together: both told.
  handler_.Clear();
  Load("parameters Gain : 0 .. 1;\n" + WithTop("latency = 0;").substr(0));
  EXPECT_EQ(handler_.CallCounts(), (std::vector{vsthost::HandlerCall::RestartComponent(kParametersChanged),
                                                vsthost::HandlerCall::RestartComponent(kLatencyChanged)}));
}

}  // namespace
}  // namespace quirnel::integration
