// The effect inside the component as a host that caches parameter info at
// instantiation meets it when the user compiles a script in the editor:
// the cached picture keeps automating the script's knobs correctly, and the
// host hears of a latency the compile changed.
#include <gtest/gtest.h>

#include <cmath>

#include "component/host_component.h"
#include "quirnel/processor.h"
#include "vsthost/cached_parameters.h"
#include "vsthost/component_handler.h"

namespace quirnel {
namespace {

namespace abi = tavrok::vst3::abi;

constexpr int32_t kLatencyChanged = 8;
// The parameter-value and parameter-title bits of the VST3 restart flags together: a changed set
// is expected as one restart call carrying 20, not as two calls.
constexpr int32_t kParametersChanged = 4 | 16;

class CompileInAHostThatCaches : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(host_.object, nullptr);
    ASSERT_EQ(componenttest::call::ComponentInitialize(host_.object, nullptr), abi::kResultOk);
    e_ = reinterpret_cast<abi::IEditController*>(&host_.object->edit_controller);
    ASSERT_EQ(e_->vtbl->setComponentHandler(e_, handler_.Handler()), abi::kResultOk);
  }
  // Detaches the handler while both objects are alive. handler_ is declared after host_ and so
  // destroyed before it, and the controller must not still hold its address then.
  void TearDown() override {
    (void)e_->vtbl->setComponentHandler(e_, nullptr);
    (void)componenttest::call::ComponentTerminate(host_.object);
  }

  // Declared ahead of host_, whose factory lambda writes it: members initialise in declaration
  // order, so placed later, its nullptr initialiser could wipe a pointer already stored. It does
  // not own the processor.
  ScriptProcessor* live_ = nullptr;
  componenttest::HostComponent host_{[this] {
    auto p = std::make_unique<ScriptProcessor>();
    live_ = p.get();
    return p;
  }};
  abi::IEditController* e_ = nullptr;
  vsthost::ComponentHandler handler_;
};

TEST_F(CompileInAHostThatCaches, TheCachedSlotsAutomateTheCompiledScript) {
  // Read before the compile, so the cache describes the slots without a script.
  base::Result<vsthost::CachedParameters> cache = vsthost::CachedParameters::Read(e_);
  ASSERT_TRUE(cache.Ok()) << cache.error().Message();
  ASSERT_FALSE(live_->SetScript(
      "parameters\n  Gain : -24 .. 12 = 0 'dB';\n  Cutoff : 20 .. 20000 = 1000 'Hz' log;\n"
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := Gain\nend;"));
  EXPECT_EQ(handler_.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kParametersChanged)});
  EXPECT_EQ(cache->Find(1)->title, "Parameter 1");  // what the cache keeps
  struct Case {
    abi::ParamID id;
    const char* typed;
    double heard;
  };
  // The cached slot turns the text into a plain value and then a normalised one, and the compiled
  // declaration turns that into what the script reads. Over -24 .. 12, -12 has to arrive as 12/36
  // and +6 as 30/36.
  for (const Case& c : {Case{1, "-12 dB", -12.0}, Case{1, "+6", 6.0}, Case{2, "440 Hz", 440.0}}) {
    SCOPED_TRACE(c.typed);
    base::Result<double> plain = cache->PlainForText(c.id, c.typed);
    ASSERT_TRUE(plain.Ok()) << plain.error().Message();
    const double sent = cache->NormalizedForPlain(c.id, *plain);
    EXPECT_NEAR(live_->Active()->parameters[c.id - 1].Plain(sent), c.heard, 1e-9 * std::fabs(c.heard));
  }
}

TEST_F(CompileInAHostThatCaches, ACompileThatMovesTheLatencyTellsTheHost) {
  const std::string body = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  // The 48 samples expected below are SampleRate / 1000 at 48000 Hz. No parameters are declared
  // before or after, so the latency bit stands alone.
  ASSERT_FALSE(live_->SetScript("latency = SampleRate / 1000;\n" + body));
  EXPECT_EQ(handler_.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kLatencyChanged)});
  EXPECT_EQ(host_.object->audio_processor.vtbl->getLatencySamples(&host_.object->audio_processor), 48u);
  handler_.Clear();
  ASSERT_FALSE(live_->SetScript("latency = 48;\n" + body));  // the same number of samples
  EXPECT_EQ(handler_.CallCounts(), std::vector<vsthost::HandlerCall>{});
  ASSERT_FALSE(live_->SetScript(body));
  EXPECT_EQ(handler_.CallCounts(), std::vector{vsthost::HandlerCall::RestartComponent(kLatencyChanged)});
}

}  // namespace
}  // namespace quirnel
