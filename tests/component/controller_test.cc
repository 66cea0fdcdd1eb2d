// Controller parameters, the component handler and the host-call trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "component/core.h"
#include "component/fakes.h"
#include "component/host_component.h"
#include "component/host_objects.h"
#include "vsthost/memory_stream.h"

namespace componenttest {
namespace {

// Calls a component through the functions a host uses and checks its parameters, the references it
// holds on a component handler, its notifications and its record of host calls. The fixture's
// factory keeps a plain pointer to the processor it gives away, so a test can act through h_ and
// read from proc_ what arrived. The processor adds a stepped parameter to those it inherits and
// stores each change reported to it. Handlers are local objects that count their references, so a
// test that leaves one set must release the component before the handler is destroyed.
class ControllerParameterProcessor : public RecordingProcessor, public plugin::ControllerParameterProcessor {
 public:
  ControllerParameterProcessor() {
    // A stepped parameter with a text form: 0..4 in steps of 1.
    auto built = param::New(kStepped, "Stepped Parameter")
                     .ShortName("Step")
                     .Unit("dB")
                     .Range(0, 4)
                     .Steps(4)
                     .TryBuild();
    (void)registry.Add({built.param});
  }
  // Gets the value after clamping, on the normalized scale: SetParamNormalized with 1.7 is
  // recorded as 1.0.
  void ControllerParameterChanged(uint32_t id, double value) override { changed.emplace_back(id, value); }
  static constexpr uint32_t kStepped = 20;
  std::vector<std::pair<uint32_t, double>> changed;
};

class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component_ = std::make_unique<HostComponent>([this] {
      auto p = std::make_unique<ControllerParameterProcessor>();
      // Taken before the unique_ptr is handed over. The component owns the processor from then on,
      // so proc_ must not be used after the final release.
      proc_ = p.get();
      return p;
    });
    // Borrowed from component_, which keeps the object alive.
    h_ = component_->object;
  }
  std::vector<std::string_view> Methods() const {
    std::vector<std::string_view> out;
    for (const plugin::HostCall& c : proc_->calls) out.push_back(c.method);
    return out;
  }

  ControllerParameterProcessor* proc_ = nullptr;
  std::unique_ptr<HostComponent> component_;
  tavrok::component::ComponentObject* h_ = nullptr;
};

TEST_F(ControllerTest, ParameterInfo) {
  // The stepped parameter is added last, so with five parameters it sits at index 4.
  EXPECT_EQ(call::EditControllerGetParameterCount(h_), 5);
  abi::ParameterInfo info;
  // Filling the structure with a pattern exposes fields the call leaves unwritten. Without it, a
  // forgotten default value could pass as 0.0 by chance.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::EditControllerGetParameterInfo(h_, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.id, ControllerParameterProcessor::kStepped);
  EXPECT_EQ(tavrok::component::TakeUtf16(info.title), "Stepped Parameter");
  EXPECT_EQ(tavrok::component::TakeUtf16(info.shortTitle), "Step");
  EXPECT_EQ(tavrok::component::TakeUtf16(info.units), "dB");
  EXPECT_EQ(info.stepCount, 4);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_EQ(info.flags, 1);
  // Valid indices are 0 to 4, so 5 and -1 test the first index past each end.
  EXPECT_EQ(call::EditControllerGetParameterInfo(h_, 5, &info), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerGetParameterInfo(h_, -1, &info), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerGetParameterInfo(h_, 0, nullptr), abi::kResultFalse);
}

TEST_F(ControllerTest, ConversionsAndTexts) {
  const uint32_t id = ControllerParameterProcessor::kStepped;
  // The range is 0..4, so 0.5 becomes 0.5 * 4 = 2, and back again 3 becomes 3 / 4 = 0.75.
  EXPECT_EQ(call::EditControllerNormalizedParamToPlain(h_, id, 0.5), 2.0);
  EXPECT_EQ(call::EditControllerPlainParamToNormalized(h_, id, 3.0), 0.75);
  EXPECT_EQ(call::EditControllerNormalizedParamToPlain(h_, 999, 0.3), 0.3) << "unknown id: value unchanged";
  EXPECT_EQ(call::EditControllerPlainParamToNormalized(h_, 999, 7.5), 7.5);

  char16_t text[128];
  ASSERT_EQ(call::EditControllerGetParamStringByValue(h_, id, text, 0.5), abi::kResultOk);
  const std::string shown = tavrok::component::TakeUtf16(text);
  EXPECT_FALSE(shown.empty());
  // A missing buffer still counts as success here, while an unknown id fails even with a good
  // buffer.
  EXPECT_EQ(call::EditControllerGetParamStringByValue(h_, id, nullptr, 0.5), abi::kResultOk) << "null buffer";
  EXPECT_EQ(call::EditControllerGetParamStringByValue(h_, 999, text, 0.5), abi::kResultFalse);

  // The shown text reads back to the same value.
  double value = -1;
  // The buffer still holds the text for 0.5, although the call with the unknown id was given it
  // too. A failed call must therefore leave it readable.
  ASSERT_EQ(call::EditControllerGetParamValueByString(h_, id, text, &value), abi::kResultOk);
  // The text stands for the plain value 2, but the result is normalized again, hence 0.5.
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(call::EditControllerGetParamValueByString(h_, id, text, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerGetParamValueByString(h_, 999, text, &value), abi::kResultFalse);
  tavrok::component::PutUtf16(text, "not a number");
  EXPECT_EQ(call::EditControllerGetParamValueByString(h_, id, text, &value), abi::kResultFalse);
}

TEST_F(ControllerTest, SetParamNormalized) {
  // Values above the range are clamped and not refused.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamA, 1.7), abi::kResultOk);
  EXPECT_EQ(call::EditControllerGetParamNormalized(h_, kParamA), 1.0);
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamA, std::nan("")), abi::kResultOk);
  EXPECT_EQ(call::EditControllerGetParamNormalized(h_, kParamA), 1.0) << "NaN changes nothing";
  // Minus infinity is accepted without an error, but the list at the end shows that the processor
  // hears nothing of it.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kParamA, -std::numeric_limits<double>::infinity()),
            abi::kResultOk);
  EXPECT_EQ(call::EditControllerSetParamNormalized(h_, 999, 0.5), abi::kResultFalse);
  EXPECT_EQ(call::EditControllerGetParamNormalized(h_, 999), 0.0);
  using Change = std::pair<uint32_t, double>;
  // One entry for four calls: the clamped 1.7. NaN and the unknown id leave no trace either.
  EXPECT_THAT(proc_->changed, ::testing::ElementsAre(Change{kParamA, 1.0}));
}

TEST_F(ControllerTest, HandlerReferences) {
  FakeHandler h1, h2;
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, h1.Get()), abi::kResultOk);
  // Setting a second handler must give back the reference on the first, so h1 ends with one
  // reference taken and one released.
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, h2.Get()), abi::kResultOk);
  EXPECT_EQ(h1.add_refs, 1);
  EXPECT_EQ(h1.releases, 1);
  // A handler starts with one reference of its own; the second is the plug-in's. Clearing the
  // handler brings the count back to 1.
  EXPECT_EQ(h2.refs, 2) << "the plug-in holds one reference";
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, nullptr), abi::kResultOk);
  EXPECT_EQ(h2.refs, 1);
  // Set once more so that the final release, and not a call with null, has to drop the reference.
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, h2.Get()), abi::kResultOk);
  component_->Release();
  EXPECT_EQ(h2.refs, 1) << "final release drops it";
}

TEST_F(ControllerTest, Notifications) {
  auto core = h_->component;
  EXPECT_EQ(core->MarkEditorDirty().Message(), "not implemented") << "no handler";
  core->NotifyLatencyChanged();  // no handler: nothing

  FakeHandler handler;
  ASSERT_EQ(call::EditControllerSetComponentHandler(h_, handler.Get()), abi::kResultOk);
  core->NotifyLatencyChanged();
  // The single entry also shows that the notification sent before there was a handler is not kept
  // and delivered later.
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8));
  // An Error is true when it holds a failure, so false means that the call succeeded.
  EXPECT_FALSE(core->MarkEditorDirty());
  EXPECT_EQ(handler.dirty, 1);
  EXPECT_EQ(handler.refs, 2) << "every notification gives back what it took";
  // Withdrawn after a call that worked. The next call fails, so the interface is asked for each
  // time and not remembered.
  handler.offers_handler2 = false;
  EXPECT_EQ(core->MarkEditorDirty().Message(), "not implemented");
  component_->Release();  // before the handler goes
}

// A handler call goes through the object, its table and a slot in the table, and each of them can
// be missing. The three handlers are a null pointer, a table whose slots are all null, and an
// object without a table.
TEST(HandlerCallsTest, TolerateMissingObjectsAndSlots) {
  abi::IComponentHandlerVtbl empty{};
  abi::IComponentHandler bare{&empty};
  abi::IComponentHandler no_table{nullptr};
  for (abi::IComponentHandler* handler : {static_cast<abi::IComponentHandler*>(nullptr), &bare, &no_table}) {
    EXPECT_EQ(tavrok::component::ComponentHandlerBeginEdit(handler, 1), abi::kResultFalse);
    EXPECT_EQ(tavrok::component::ComponentHandlerPerformEdit(handler, 1, 0.5), abi::kResultFalse);
    EXPECT_EQ(tavrok::component::ComponentHandlerEndEdit(handler, 1), abi::kResultFalse);
    EXPECT_EQ(tavrok::component::ComponentHandlerSetDirty(handler), abi::kNotImplemented);
    // These three calls return nothing to compare; the test passes when they come back without a
    // crash.
    tavrok::component::ComponentHandlerLatencyChanged(handler);
    tavrok::component::FunknownAddRef(handler);
    tavrok::component::FunknownRelease(handler);
  }
}

TEST_F(ControllerTest, TracesHostCalls) {
  // Drops anything recorded while the fixture built the component, so the list begins with the
  // calls below.
  proc_->calls.clear();
  abi::ProcessSetup setup{abi::kOffline, abi::kSample32, 256, 96000.0};
  abi::BusInfo bus{};
  abi::SpeakerArrangement arr[1] = {3};
  char16_t text[128] = {};
  double value = 0;
  // A local object, destroyed before the fixture's component, which is why the test ends with an
  // explicit release.
  FakeHandler handler;
  vsthost::MemoryStream stream_stream;
  vsthost::MemoryStream* stream = &stream_stream;

  call::ComponentInitialize(h_, nullptr);
  call::ComponentSetIoMode(h_, 2);
  call::ComponentGetBusCount(h_, 0, 1);
  call::ComponentGetBusInfo(h_, 0, 1, 0, &bus);
  call::ComponentActivateBus(h_, 0, 1, 0, 1);
  call::ComponentSetActive(h_, 1);
  call::AudioSetBusArrangements(h_, arr, 1, arr, 1);
  call::AudioGetBusArrangement(h_, 1, 0, arr);
  call::AudioCanProcessSampleSize(h_, 1);
  call::AudioGetLatencySamples(h_);
  call::AudioSetupProcessing(h_, &setup);
  call::AudioSetProcessing(h_, 1);
  call::AudioGetTailSamples(h_);
  call::EditControllerGetParameterCount(h_);
  call::EditControllerGetParamStringByValue(h_, kParamA, text, 0.25);
  call::EditControllerGetParamValueByString(h_, kParamA, text, &value);
  call::EditControllerSetParamNormalized(h_, kParamB, 0.75);
  call::EditControllerGetParamNormalized(h_, kParamB);
  call::EditControllerSetComponentHandler(h_, handler.Get());
  call::ComponentGetState(h_, stream->Stream());
  // Taken now because the size of the saved state is expected again in the trace, as the first
  // number of setState.
  const int64_t image_size = static_cast<int64_t>(stream->Bytes().size());
  // Saving leaves the position at the end of the stream; without going back to 0, the next call
  // would find nothing to read.
  stream->SetPosition(0);
  call::EditControllerSetComponentState(h_, stream->Stream());
  call::ComponentTerminate(h_);
  // With an empty state, the size expected for setState would be 0 and prove nothing.
  ASSERT_GT(image_size, 0);

  using Rec = std::tuple<std::string_view, std::array<int64_t, 3>, double>;
  std::vector<Rec> seen;
  for (const plugin::HostCall& c : proc_->calls) seen.emplace_back(c.method, c.ints, c.number);
  // The 22 calls above leave 23 records, because setComponentState is followed by a setState that
  // carries the image size. A fourth argument goes into the number, as the final 1 of activateBus
  // does. For getParamNormalized the number is the 0.75 set just before, and for setupProcessing
  // it is the sample rate. Pointers do not appear as addresses: a handler that is present is
  // recorded as 1.
  EXPECT_THAT(
      seen,
      ::testing::ElementsAre(
          Rec{"IComponent.initialize", {0, 0, 0}, 0}, Rec{"IComponent.setIoMode", {2, 0, 0}, 0},
          Rec{"IComponent.getBusCount", {0, 1, 0}, 0}, Rec{"IComponent.getBusInfo", {0, 1, 0}, 0},
          Rec{"IComponent.activateBus", {0, 1, 0}, 1}, Rec{"IComponent.setActive", {1, 0, 0}, 0},
          Rec{"IAudioProcessor.setBusArrangements", {1, 1, 0}, 0},
          Rec{"IAudioProcessor.getBusArrangement", {1, 0, 0}, 0},
          Rec{"IAudioProcessor.canProcessSampleSize", {1, 0, 0}, 0},
          Rec{"IAudioProcessor.getLatencySamples", {0, 0, 0}, 0},
          Rec{"IAudioProcessor.setupProcessing", {256, abi::kOffline, 0}, 96000.0},
          Rec{"IAudioProcessor.setProcessing", {1, 0, 0}, 0},
          Rec{"IAudioProcessor.getTailSamples", {0, 0, 0}, 0},
          Rec{"IEditController.getParameterCount", {0, 0, 0}, 0},
          Rec{"IEditController.getParamStringByValue", {kParamA, 0, 0}, 0.25},
          Rec{"IEditController.getParamValueByString", {kParamA, 0, 0}, 0},
          Rec{"IEditController.setParamNormalized", {kParamB, 0, 0}, 0.75},
          Rec{"IEditController.getParamNormalized", {kParamB, 0, 0}, 0.75},
          Rec{"IEditController.setComponentHandler", {1, 0, 0}, 0}, Rec{"IComponent.getState", {0, 0, 0}, 0},
          Rec{"IEditController.setComponentState", {0, 0, 0}, 0},
          Rec{"IComponent.setState", {image_size, 0, 0}, 0}, Rec{"IComponent.terminate", {0, 0, 0}, 0}));
  component_->Release();  // before the handler goes
}

}  // namespace
}  // namespace componenttest
