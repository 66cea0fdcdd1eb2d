// Controller parameters, the component handler and the host-call trace.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "host/component_wrapper.h"
#include "host/fakes.h"
#include "host/host_component.h"
#include "host/host_objects.h"
#include "vsthost/memory_stream.h"

namespace hosttest {
namespace {

// Adds a stepped parameter to those of the recording processor and notes each change reported by
// the controller, so tests can tell a stored value from a reported one.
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
  void ControllerParameterChanged(uint32_t id, double value) override { changed.emplace_back(id, value); }
  static constexpr uint32_t kStepped = 20;
  std::vector<std::pair<uint32_t, double>> changed;
};

// Keeps a plain pointer to the processor that the component owns. The pointer is set while the
// component is being made and must not be used after release().
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    component = std::make_unique<HostComponent>([this] {
      auto p = std::make_unique<ControllerParameterProcessor>();
      proc = p.get();
      return p;
    });
    h = component->object;
  }
  std::vector<std::string_view> methods() const {
    std::vector<std::string_view> out;
    for (const plugin::HostCall& c : proc->calls) out.push_back(c.Method);
    return out;
  }

  ControllerParameterProcessor* proc = nullptr;
  std::unique_ptr<HostComponent> component;
  tavrok::host::ComponentObject* h = nullptr;
};

TEST_F(ControllerTest, ParameterInfo) {
  // Four parameters come from the recording processor and the stepped one is added last, which
  // puts it at index 4 and makes 5 the first invalid index.
  EXPECT_EQ(call::editControllerGetParameterCount(h), 5);
  abi::ParameterInfo info;
  // Fills the structure with a nonzero pattern, so that texts left without a terminator or fields
  // left unwritten would fail the checks.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::editControllerGetParameterInfo(h, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.id, ControllerParameterProcessor::kStepped);
  EXPECT_EQ(tavrok::host::takeUTF16(info.title), "Stepped Parameter");
  EXPECT_EQ(tavrok::host::takeUTF16(info.shortTitle), "Step");
  EXPECT_EQ(tavrok::host::takeUTF16(info.units), "dB");
  EXPECT_EQ(info.stepCount, 4);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_EQ(info.flags, 1);
  EXPECT_EQ(call::editControllerGetParameterInfo(h, 5, &info), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetParameterInfo(h, -1, &info), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetParameterInfo(h, 0, nullptr), abi::kResultFalse);
}

TEST_F(ControllerTest, ConversionsAndTexts) {
  const uint32_t id = ControllerParameterProcessor::kStepped;
  // The range is 0 to 4, so half way is 2, and 3 goes back to 3 / 4 = 0.75.
  EXPECT_EQ(call::editControllerNormalizedParamToPlain(h, id, 0.5), 2.0);
  EXPECT_EQ(call::editControllerPlainParamToNormalized(h, id, 3.0), 0.75);
  EXPECT_EQ(call::editControllerNormalizedParamToPlain(h, 999, 0.3), 0.3) << "unknown id: value unchanged";
  EXPECT_EQ(call::editControllerPlainParamToNormalized(h, 999, 7.5), 7.5);

  char16_t text[128];
  ASSERT_EQ(call::editControllerGetParamStringByValue(h, id, text, 0.5), abi::kResultOk);
  const std::string shown = tavrok::host::takeUTF16(text);
  EXPECT_FALSE(shown.empty());
  // A null text buffer still counts as success, whereas the reverse call further down refuses a
  // null result pointer.
  EXPECT_EQ(call::editControllerGetParamStringByValue(h, id, nullptr, 0.5), abi::kResultOk) << "null buffer";
  EXPECT_EQ(call::editControllerGetParamStringByValue(h, 999, text, 0.5), abi::kResultFalse);

  // The shown text reads back to the same value.
  double value = -1;
  // The text still comes from the first call: neither the null buffer nor the refused id 999 has
  // altered it. It shows the plain value 2, which reads back as 2 / 4 = 0.5.
  ASSERT_EQ(call::editControllerGetParamValueByString(h, id, text, &value), abi::kResultOk);
  EXPECT_EQ(value, 0.5);
  EXPECT_EQ(call::editControllerGetParamValueByString(h, id, text, nullptr), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetParamValueByString(h, 999, text, &value), abi::kResultFalse);
  tavrok::host::putUTF16(text, "not a number");
  EXPECT_EQ(call::editControllerGetParamValueByString(h, id, text, &value), abi::kResultFalse);
}

TEST_F(ControllerTest, SetParamNormalized) {
  // Values above the range are clamped, not refused, so 1.7 is stored as 1.0 and the call reports
  // success.
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, 1.7), abi::kResultOk);
  EXPECT_EQ(call::editControllerGetParamNormalized(h, kParamA), 1.0);
  // NaN compares false with both limits, so a clamp alone could let it through. It has to be
  // sorted out separately, and the call still answers success.
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, std::nan("")), abi::kResultOk);
  EXPECT_EQ(call::editControllerGetParamNormalized(h, kParamA), 1.0) << "NaN changes nothing";
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kParamA, -std::numeric_limits<double>::infinity()),
            abi::kResultOk);
  EXPECT_EQ(call::editControllerSetParamNormalized(h, 999, 0.5), abi::kResultFalse);
  EXPECT_EQ(call::editControllerGetParamNormalized(h, 999), 0.0);
  using Change = std::pair<uint32_t, double>;
  // Only the first call is reported. Negative infinity is ignored like NaN: clamping it to 0 would
  // have added a second entry. The unknown id reports nothing either.
  EXPECT_THAT(proc->changed, ::testing::ElementsAre(Change{kParamA, 1.0}));
}

TEST_F(ControllerTest, HandlerReferences) {
  FakeHandler h1, h2;
  ASSERT_EQ(call::editControllerSetComponentHandler(h, h1.get()), abi::kResultOk);
  // Setting a second handler must give back the reference on the first, or the host's object would
  // never be freed.
  ASSERT_EQ(call::editControllerSetComponentHandler(h, h2.get()), abi::kResultOk);
  EXPECT_EQ(h1.addRefs, 1);
  EXPECT_EQ(h1.releases, 1);
  EXPECT_EQ(h2.refs, 2) << "the plug-in holds one reference";
  ASSERT_EQ(call::editControllerSetComponentHandler(h, nullptr), abi::kResultOk);
  EXPECT_EQ(h2.refs, 1);
  // The handler is set once more so that the final release has a reference to drop.
  ASSERT_EQ(call::editControllerSetComponentHandler(h, h2.get()), abi::kResultOk);
  component->release();
  EXPECT_EQ(h2.refs, 1) << "final release drops it";
}

TEST_F(ControllerTest, Notifications) {
  auto wrapper = h->component;
  // Marking dirty reports that it could not be done, while the latency notice has no result and
  // silently does nothing.
  EXPECT_EQ(wrapper->markEditorDirty().Message(), "not implemented") << "no handler";
  wrapper->notifyLatencyChanged();  // no handler: nothing

  FakeHandler handler;
  ASSERT_EQ(call::editControllerSetComponentHandler(h, handler.get()), abi::kResultOk);
  wrapper->notifyLatencyChanged();
  EXPECT_THAT(handler.restarts, ::testing::ElementsAre(8));
  EXPECT_FALSE(wrapper->markEditorDirty());
  EXPECT_EQ(handler.dirty, 1);
  // Still two: the fake's own reference and the component's. A larger number would mean that a
  // notification kept a reference it had taken for the call.
  EXPECT_EQ(handler.refs, 2) << "every notification gives back what it took";
  // The handler was able to take the dirty mark a moment ago. The changed answer shows that the
  // second interface is asked for on each notification and not remembered.
  handler.offersHandler2 = false;
  EXPECT_EQ(wrapper->markEditorDirty().Message(), "not implemented");
  component->release();  // before the handler goes
}

// A host may pass an incomplete handler. The helpers must cope with a null pointer, with a table
// whose slots are all empty and with an object that has no table at all.
TEST(HandlerCallsTest, TolerateMissingObjectsAndSlots) {
  abi::IComponentHandlerVtbl empty{};
  abi::IComponentHandler bare{&empty};
  abi::IComponentHandler noTable{nullptr};
  // The cast gives the null entry the same type as the others; a braced list with a bare nullptr
  // would not compile here.
  for (abi::IComponentHandler* handler : {static_cast<abi::IComponentHandler*>(nullptr), &bare, &noTable}) {
    EXPECT_EQ(tavrok::host::componentHandler_beginEdit(handler, 1), abi::kResultFalse);
    EXPECT_EQ(tavrok::host::componentHandler_performEdit(handler, 1, 0.5), abi::kResultFalse);
    EXPECT_EQ(tavrok::host::componentHandler_endEdit(handler, 1), abi::kResultFalse);
    // A missing handler gives "not implemented" here, unlike the edit calls, which answer false.
    EXPECT_EQ(tavrok::host::componentHandler_setDirty(handler), abi::kNotImplemented);
    tavrok::host::componentHandler_latencyChanged(handler);
    tavrok::host::funknown_addRef(handler);
    tavrok::host::funknown_release(handler);
  }
}

TEST_F(ControllerTest, TracesHostCalls) {
  // Drops anything recorded while the component was being made, because the comparison at the end
  // is exact.
  proc->calls.clear();
  abi::ProcessSetup setup{abi::kOffline, abi::kSample32, 256, 96000.0};
  abi::BusInfo bus{};
  abi::SpeakerArrangement arr[1] = {3};
  char16_t text[128] = {};
  double value = 0;
  FakeHandler handler;
  vsthost::MemoryStream streamStream;
  vsthost::MemoryStream* stream = &streamStream;

  // Return values are ignored from here on; only the recorded trace matters, and its order follows
  // these calls.
  call::componentInitialize(h, nullptr);
  call::componentSetIoMode(h, 2);
  call::componentGetBusCount(h, 0, 1);
  call::componentGetBusInfo(h, 0, 1, 0, &bus);
  call::componentActivateBus(h, 0, 1, 0, 1);
  call::componentSetActive(h, 1);
  call::audioSetBusArrangements(h, arr, 1, arr, 1);
  call::audioGetBusArrangement(h, 1, 0, arr);
  call::audioCanProcessSampleSize(h, 1);
  call::audioGetLatencySamples(h);
  call::audioSetupProcessing(h, &setup);
  call::audioSetProcessing(h, 1);
  call::audioGetTailSamples(h);
  call::editControllerGetParameterCount(h);
  call::editControllerGetParamStringByValue(h, kParamA, text, 0.25);
  // Reads the text written by the call before it, so these two must stay in this order.
  call::editControllerGetParamValueByString(h, kParamA, text, &value);
  call::editControllerSetParamNormalized(h, kParamB, 0.75);
  call::editControllerGetParamNormalized(h, kParamB);
  call::editControllerSetComponentHandler(h, handler.get());
  call::componentGetState(h, stream->stream());
  // The size is taken before the image is read back, since it is expected as an argument in the
  // trace.
  const int64_t imageSize = static_cast<int64_t>(stream->bytes().size());
  // Writing left the position at the end of the image, so without the rewind the next call would
  // find nothing to read.
  stream->SetPosition(0);
  call::editControllerSetComponentState(h, stream->stream());
  call::componentTerminate(h);
  // An empty image would make the size check in the trace meaningless.
  ASSERT_GT(imageSize, 0);

  using Rec = std::tuple<std::string_view, std::array<int64_t, 3>, double>;
  std::vector<Rec> seen;
  for (const plugin::HostCall& c : proc->calls) seen.emplace_back(c.Method, c.Int, c.Float);
  // ElementsAre demands the same records in the same order with none left over. The numbers slot
  // takes up to three integers, so activateBus puts its fourth argument, the state 1, into the
  // floating-point field. A handler appears as 1 for "present", and getParamNormalized records the
  // value it returns. Setting the component state through the controller leaves two records: its
  // own, then IComponent.setState with the image size.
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
          Rec{"IComponent.setState", {imageSize, 0, 0}, 0}, Rec{"IComponent.terminate", {0, 0, 0}, 0}));
  component->release();  // before the handler goes
}

}  // namespace
}  // namespace hosttest
