// Registration, factory answers, creation and release, and the fault guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <malloc.h>

#include <cstring>
#include <string>

#include "component/fakes.h"
#include "component/host_component.h"
#include "framework/support/allocation_counter.h"

namespace componenttest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

std::shared_ptr<tavrok::plugin::Plugin> Plugin(const std::string& id) {
  return std::make_shared<TestPlugin>(id, [] { return std::make_unique<RecordingProcessor>(); });
}

TEST(RegisterClassesTest, RefusesBadLists) {
  const std::shared_ptr<tavrok::plugin::Plugin> none;
  struct Case {
    std::vector<std::shared_ptr<tavrok::plugin::Plugin>> plugins;
    std::string message;
  };
  const Case cases[] = {
      {{}, "register classes: at least one plugin is required"},
      {{Plugin("a.b"), none}, "register class 1: plugin is nil"},
      {{Plugin("")}, "register class 0: plugin ID cannot be empty"},
      {{Plugin("a.b"), Plugin("a.b")}, "register class 1: duplicate class ID for \"a.b\""},
  };
  ASSERT_FALSE(tavrok::component::RegisterClasses({Plugin("kept.class")}));
  for (const Case& c : cases) {
    EXPECT_EQ(tavrok::component::RegisterClasses(c.plugins).Message(), c.message);
  }
  // A failed call leaves the published list alone.
  ASSERT_EQ(call::CountClasses(), 1);
  abi::PClassInfo info{};
  ASSERT_EQ(call::GetClassInfo(0, &info), abi::kResultOk);
  EXPECT_STREQ(info.name, "Test Effect");
}

TEST(ProductTest, RegisterWrapsWithTheProductName) {
  tavrok::component::Product product{
      "VST Test", {"Vendor", "https://example.org", ""}, {Plugin("x.y"), Plugin("x.y")}};
  EXPECT_EQ(product.Register().Message(), "VST Test: register class 1: duplicate class ID for \"x.y\"");

  // A product without plug-ins changes nothing.
  tavrok::component::Product empty{"Nothing", {"Other", "", ""}, {}};
  EXPECT_FALSE(empty.Register());
  EXPECT_EQ(tavrok::component::GlobalFactoryInfo().vendor, "Vendor");

  // The vendor information is copied as a whole: an empty e-mail replaces
  // the default.
  tavrok::component::Product good{"VST Test", {"Orvane", "https://orvane.example", ""}, {Plugin("x.y")}};
  ASSERT_FALSE(good.Register());
  abi::PFactoryInfo info{};
  std::memset(info.email, 'x', sizeof info.email);
  ASSERT_EQ(call::GetFactoryInfo(&info), abi::kResultOk);
  EXPECT_STREQ(info.vendor, "Orvane");
  EXPECT_STREQ(info.url, "https://orvane.example");
  EXPECT_STREQ(info.email, "");
  EXPECT_EQ(info.email[127], 0);
  EXPECT_EQ(info.flags, 16);
}

TEST(FactoryTextTest, CutsOnCharacterBoundariesAndZeroFills) {
  struct Case {
    std::string text;
    size_t size;
    size_t kept;
  };
  // Bytes 62..64 form one three-byte character.
  const std::string vendor70 = std::string(62, 'v') + "\xE2\x82\xAC" + std::string(5, 'w');
  const Case cases[] = {
      {vendor70, 64, 62},
      {std::string(63, 'a'), 64, 63},
      {std::string(64, 'a'), 64, 63},
      {std::string(62, 'a') + "\xC3\xA9", 64, 62},  // a two-byte character at 62..63
      {"short", 64, 5},
      {"", 64, 0},
  };
  for (const Case& c : cases) {
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    tavrok::component::CopyCutText(buffer, c.size, c.text);
    EXPECT_EQ(std::string(buffer, c.kept), c.text.substr(0, c.kept));
    for (size_t i = c.kept; i < c.size; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
    EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
  }
}

TEST(ClassInfoTest, AnswersTheRegisteredClass) {
  const auto cid = RegisterTestClass([] { return std::make_unique<RecordingProcessor>(); });
  abi::PClassInfo info{};
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(call::GetClassInfo(0, &info), abi::kResultOk);
  EXPECT_EQ(std::memcmp(info.cid.data(), cid.data(), 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  EXPECT_EQ(std::string(info.category, 18), "Audio Module Class");
  for (size_t i = 18; i < sizeof info.category; ++i) EXPECT_EQ(info.category[i], 0);
  EXPECT_STREQ(info.name, "Test Effect");
  EXPECT_EQ(call::GetClassInfo(1, &info), abi::kResultFalse);
  EXPECT_EQ(call::GetClassInfo(-1, &info), abi::kResultFalse);
}

TEST(CreateInstanceTest, TheLastReleaseEndsTheComponent) {
  HostComponent first([] { return std::make_unique<RecordingProcessor>(); });
  ASSERT_NE(first.object, nullptr);
  const std::weak_ptr<tavrok::component::Core> component = first.object->component;
  HostComponent second([] { return std::make_unique<RecordingProcessor>(); });
  ASSERT_NE(second.object, nullptr);
  EXPECT_NE(second.object, first.object);
  first.Release();
  EXPECT_TRUE(component.expired());
  EXPECT_EQ(call::ComponentGetBusCount(second.object, 0, 0), 1) << "the other instance lives on";
}

TEST(CreateInstanceTest, RefusedCreations) {
  const auto cid = RegisterTestClass([] { return std::unique_ptr<tavrok::plugin::Processor>(); });
  abi::IPluginFactory* factory = tavrok::component::TavrokGetPluginFactory();
  void* made = &made;
  EXPECT_EQ(factory->vtbl->createInstance(factory, nullptr, abi::iid::IComponent.data(), &made),
            abi::kInvalidArgument);
  EXPECT_EQ(made, nullptr);
  const char zeros[16] = {};
  EXPECT_EQ(CreateInstance(zeros), nullptr) << "unknown class";
  EXPECT_EQ(CreateInstance(reinterpret_cast<const char*>(cid.data())), nullptr) << "no processor";
  factory->vtbl->release(factory);
}

// Instances leave nothing behind: after many are made and released the heap
// holds what it held before, however many came and went.
TEST(CreateInstanceTest, MemoryReturnsToItsLevelAfterInstancesGo) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "needs the C library's own heap accounting";
#else
  const auto cid = RegisterTestClass([] { return std::make_unique<RecordingProcessor>(); });
  const auto make_and_release = [&](int count) {
    for (int i = 0; i < count; ++i) {
      tavrok::component::ComponentObject* made = CreateInstance(reinterpret_cast<const char*>(cid.data()));
      ASSERT_NE(made, nullptr);
      tavrok::component::ComponentRelease(made);
    }
  };
  make_and_release(500);  // the allocator's own caches settle
  const size_t before = mallinfo2().uordblks;
  make_and_release(5000);
  const size_t after = mallinfo2().uordblks;
  EXPECT_LT(after, before + 16 * 1024) << "bytes in use grew from " << before << " to " << after;
#endif
}

class TerminatingProcessor : public RecordingProcessor, public plugin::TerminatingProcessor {
 public:
  base::Error Terminate() override {
    ++terminations;
    return fail ? base::Error::New("still busy") : base::Error();
  }
  int terminations = 0;
  bool fail = false;
};

TEST(ReleaseTest, TerminatesAndDropsTheHandlerEvenWhenTerminateFails) {
  TerminatingProcessor* proc = nullptr;
  HostComponent c([&] {
    auto p = std::make_unique<TerminatingProcessor>();
    proc = p.get();
    p->fail = true;
    return p;
  });
  FakeHandler handler;
  ASSERT_EQ(call::EditControllerSetComponentHandler(c.object, handler.Get()), abi::kResultOk);
  EXPECT_EQ(handler.refs, 2);
  ::testing::internal::CaptureStderr();
  c.Release();
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log, "tavrok: terminate component on final release: still busy\n");
  EXPECT_EQ(handler.refs, 1);
}

// A processor that faults in the calls the guard is tested with.
class FaultingProcessor : public RecordingProcessor {
 public:
  base::Error Initialize(double, int32_t) override { throw std::runtime_error("initialise fault"); }
  base::Error SetActive(bool) override { throw std::logic_error("activation fault"); }
  int32_t GetLatencySamples() override { throw 42; }
};

TEST(FaultGuardTest, LogsAndAnswersTheFaultResult) {
  HostComponent c([] { return std::make_unique<FaultingProcessor>(); });
  struct Case {
    const char* op;
    std::function<int64_t()> call;
    int64_t answer;
    const char* cause;
  };
  tavrok::component::ComponentObject* const h = c.object;
  const Case cases[] = {
      // A faulted initialise is a failure, not a success.
      {"IComponent.initialize", [h] { return call::ComponentInitialize(h, nullptr); }, 1, "initialise fault"},
      {"IComponent.setActive", [h] { return call::ComponentSetActive(h, 1); }, 1, "activation fault"},
      {"IAudioProcessor.getLatencySamples", [h] { return call::AudioGetLatencySamples(h); }, 0,
       "non-standard exception"},
  };
  for (const Case& k : cases) {
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(k.call(), k.answer) << k.op;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, StartsWith(std::string("tavrok: panic in ") + k.op + ": " + k.cause + "\n"));
    EXPECT_THAT(log, ::testing::EndsWith("\n"));
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2) << "a call stack follows: " << log;
  }
}

TEST(FaultGuardTest, AFaultInProcessAnswersZero) {
  RecordingProcessor* proc = nullptr;
  HostComponent c([&] {
    auto p = std::make_unique<RecordingProcessor>();
    proc = p.get();
    return p;
  });
  abi::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_EQ(call::AudioSetupProcessing(c.object, &setup), 0);
  ASSERT_EQ(call::AudioSetProcessing(c.object, 1), 0);
  proc->throw_in_process = true;
  StereoBlock block(64);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(call::AudioProcess(c.object, &block.data), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              StartsWith("tavrok: panic in IAudioProcessor.process: boom\n"));
  // The component stays usable.
  proc->throw_in_process = false;
  EXPECT_EQ(call::AudioProcess(c.object, &block.data), 0);
  EXPECT_EQ(proc->pieces.size(), 1u);
  EXPECT_EQ(call::AudioProcess(c.object, nullptr), 1);
}

}  // namespace
}  // namespace componenttest

namespace componenttest {
namespace {

TEST(ProductDeathTest, MustRegisterStopsTheModuleOnError) {
  const tavrok::component::Product bad{"VST Broken", {}, {Plugin("")}};
  EXPECT_DEATH(bad.RegisterOrAbort(), "tavrok: VST Broken: register class 0: plugin ID cannot be empty");
}

TEST(InterfaceProcessTest, AllocatesNothingFromTheInterfaceToTheAnswer) {
  HostComponent c([] { return std::make_unique<RecordingProcessor>(true); });
  abi::ProcessSetup setup{0, abi::kSample32, 256, 48000};
  ASSERT_EQ(call::AudioSetupProcessing(c.object, &setup), abi::kResultOk);
  ASSERT_EQ(call::AudioSetProcessing(c.object, 1), abi::kResultOk);
  StereoBlock block(256);
  FakeChanges changes;
  changes.Add(kParamA, {{0, 0.1}, {128, 0.9}});
  block.data.inputParameterChanges = changes.Get();
  FakeEvents in, out;
  in.events = {FakeEvents::NoteOn(5, 0, 60, 0.5f), FakeEvents::NoteOff(200, 0, 60, 0.5f)};
  block.data.inputEvents = in.Get();
  block.data.outputEvents = out.Get();
  testing_alloc::AllocationCounter allocations;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(call::AudioProcess(c.object, &block.data), abi::kResultOk);
  EXPECT_EQ(allocations.Count(), 0);
}

}  // namespace
}  // namespace componenttest
