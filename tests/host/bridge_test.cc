// Registration, factory answers, creation and release, the answers for
// unknown handles, and the fault guard.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "framework/support/allocation_counter.h"
#include "host/bridge_support.h"
#include "host/component_registry.h"
#include "host/fakes.h"

namespace hosttest {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Each call makes a new object, so two plug-ins with the same text share an ID but not a pointer.
// The duplicate check is therefore tested on the ID alone.
std::shared_ptr<tavrok::plugin::Plugin> plugin(const std::string& id) {
  return std::make_shared<TestPlugin>(id, [] { return std::make_unique<RecordingProcessor>(); });
}

TEST(RegisterClassesTest, RefusesBadLists) {
  const std::shared_ptr<tavrok::plugin::Plugin> none;
  struct Case {
    std::vector<std::shared_ptr<tavrok::plugin::Plugin>> plugins;
    std::string message;
  };
  // Positions in the messages count from zero and name the entry at fault. In the last case that
  // is the second "a.b", at 1, since the first is still acceptable when it is looked at.
  const Case cases[] = {
      {{}, "register classes: at least one plugin is required"},
      {{plugin("a.b"), none}, "register class 1: plugin is nil"},
      {{plugin("")}, "register class 0: plugin ID cannot be empty"},
      {{plugin("a.b"), plugin("a.b")}, "register class 1: duplicate class ID for \"a.b\""},
  };
  // An Error converts to true on failure, so ASSERT_FALSE means success. This list must be
  // published first, or the refused calls below would have nothing to leave alone.
  ASSERT_FALSE(tavrok::host::RegisterClasses({plugin("kept.class")}));
  for (const Case& c : cases) {
    EXPECT_EQ(tavrok::host::RegisterClasses(c.plugins).Message(), c.message);
  }
  // A failed call leaves the published list alone.
  ASSERT_EQ(BridgeCountClasses(), 1);
  char name[64];
  // Null is accepted for outputs the caller does not want; here only the name is asked for.
  ASSERT_EQ(BridgeGetClassInfo(0, nullptr, nullptr, nullptr, name), abi::kResultOk);
  EXPECT_STREQ(name, "Test Effect");
}

TEST(ProductTest, RegisterWrapsWithTheProductName) {
  tavrok::host::Product product{
      "VST Test", {"Vendor", "https://example.org", ""}, {plugin("x.y"), plugin("x.y")}};
  // Register puts the product name and a colon before the registry's own message, which keeps its
  // entry number.
  EXPECT_EQ(product.Register().Message(), "VST Test: register class 1: duplicate class ID for \"x.y\"");

  // A product without plug-ins changes nothing.
  tavrok::host::Product empty{"Nothing", {"Other", "", ""}, {}};
  EXPECT_FALSE(empty.Register());
  // "Vendor" comes from the product refused above: the factory information is published even when
  // the class list is not. The empty product's "Other" never replaces it.
  EXPECT_EQ(tavrok::host::globalFactoryInfo().Vendor, "Vendor");

  // The vendor information is copied as a whole: an empty e-mail replaces
  // the default.
  tavrok::host::Product good{"VST Test", {"Orvane", "https://orvane.example", ""}, {plugin("x.y")}};
  ASSERT_FALSE(good.Register());
  char vendor[64], url[256], email[128];
  // Filling the buffer with a visible byte lets the check of email[127] prove that the whole field
  // is zeroed, not just ended by one zero after the empty text.
  std::memset(email, 'x', sizeof email);
  abi::int32 flags = 0;
  BridgeGetFactoryInfo(vendor, url, email, &flags);
  EXPECT_STREQ(vendor, "Orvane");
  EXPECT_STREQ(url, "https://orvane.example");
  EXPECT_STREQ(email, "");
  EXPECT_EQ(email[127], 0);
  EXPECT_EQ(flags, 16);
}

// A field of 64 bytes holds at most 63 bytes of text, because the last byte must stay zero. When
// the cut at 63 falls inside a UTF-8 character, the whole character is dropped and its place is
// filled with zeros.
TEST(FactoryTextTest, CutsOnCharacterBoundariesAndZeroFills) {
  struct Case {
    std::string text;
    size_t size;
    size_t kept;
  };
  // Bytes 62..64 form one three-byte character.
  const std::string vendor70 = std::string(62, 'v') + "\xE2\x82\xAC" + std::string(5, 'w');
  // In the first case the three-byte character would need bytes 62 to 64, so 62 bytes are kept.
  // The two-byte one would fit into 64 bytes but leave no room for the final zero, so 62 are kept
  // there too. Plain text of 63 bytes fits exactly, and 64 loses one.
  const Case cases[] = {
      {vendor70, 64, 62},
      {std::string(63, 'a'), 64, 63},
      {std::string(64, 'a'), 64, 63},
      {std::string(62, 'a') + "\xC3\xA9", 64, 62},  // a two-byte character at 62..63
      {"short", 64, 5},
      {"", 64, 0},
  };
  for (const Case& c : cases) {
    // The buffer is larger than any size in the table, so buffer[c.size] exists and can serve as a
    // guard byte.
    char buffer[256];
    std::memset(buffer, 'x', sizeof buffer);
    tavrok::host::copyCutText(buffer, c.size, c.text);
    EXPECT_EQ(std::string(buffer, c.kept), c.text.substr(0, c.kept));
    for (size_t i = c.kept; i < c.size; ++i) ASSERT_EQ(buffer[i], 0) << "byte " << i;
    EXPECT_EQ(buffer[c.size], 'x') << "nothing written past the buffer";
  }
}

TEST(ClassInfoTest, AnswersTheRegisteredClass) {
  // A successful registration replaces the earlier list, so this class is alone at index 0, and 1
  // is already out of range whatever other tests registered.
  const auto cid = registerTestClass([] { return std::make_unique<RecordingProcessor>(); });
  abi::PClassInfo info{};
  // The pattern is neither zero nor expected text, so a byte the bridge fails to write shows up,
  // above all in the zero padding after the category.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(BridgeGetClassInfo(0, info.cid.data(), &info.cardinality, info.category, info.name),
            abi::kResultOk);
  EXPECT_EQ(std::memcmp(info.cid.data(), cid.data(), 16), 0);
  EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
  // The category text is 18 characters long; the loop below checks that the rest of the field is
  // zero.
  EXPECT_EQ(std::string(info.category, 18), "Audio Module Class");
  for (size_t i = 18; i < sizeof info.category; ++i) EXPECT_EQ(info.category[i], 0);
  EXPECT_STREQ(info.name, "Test Effect");
  EXPECT_EQ(BridgeGetClassInfo(1, info.cid.data(), &info.cardinality, info.category, info.name),
            abi::kResultFalse);
  EXPECT_EQ(BridgeGetClassInfo(-1, info.cid.data(), &info.cardinality, info.category, info.name),
            abi::kResultFalse);
}

TEST(CreateInstanceTest, HandlesAreNeverReused) {
  BridgeComponent first([] { return std::make_unique<RecordingProcessor>(); });
  ASSERT_NE(first.object, nullptr);
  // release() sets the handle field to 0, so the number has to be copied before it.
  const std::int32_t h1 = first.handle;
  first.release();
  BridgeComponent second([] { return std::make_unique<RecordingProcessor>(); });
  ASSERT_NE(second.object, nullptr);
  // Numbers go up by one and a freed one is not handed out again. A host that still holds the old
  // handle thus gets no component rather than someone else's.
  EXPECT_EQ(second.handle, h1 + 1);
  EXPECT_EQ(tavrok::host::lookupComponent(static_cast<uintptr_t>(h1)), nullptr);
  EXPECT_NE(tavrok::host::lookupComponent(static_cast<uintptr_t>(second.handle)), nullptr);
  // A second release of a dead handle does nothing.
  BridgeReleaseComponent(h1);
  EXPECT_NE(tavrok::host::lookupComponent(static_cast<uintptr_t>(second.handle)), nullptr);
}

TEST(CreateInstanceTest, RefusedCreations) {
  // This class is registered properly but its maker yields no processor, so the third refusal
  // below comes after the class has been found.
  const auto cid = registerTestClass([] { return std::unique_ptr<tavrok::plugin::Processor>(); });
  EXPECT_EQ(BridgeCreateInstance(nullptr), nullptr);
  const char zeros[16] = {};
  EXPECT_EQ(BridgeCreateInstance(zeros), nullptr) << "unknown class";
  EXPECT_EQ(BridgeCreateInstance(reinterpret_cast<const char*>(cid.data())), nullptr) << "no processor";

  // A failed interface object leaves no live component behind.
  const auto good = registerTestClass([] { return std::make_unique<RecordingProcessor>(); });
  // The flag is global to the stub. It has to be cleared before `next` is made below, or that
  // creation would fail as well.
  failCreateComponent = true;
  const std::int32_t before = lastCreatedHandle;
  EXPECT_EQ(BridgeCreateInstance(reinterpret_cast<const char*>(good.data())), nullptr);
  failCreateComponent = false;
  // The number recorded for the last successful creation must not move when the creation fails.
  EXPECT_EQ(lastCreatedHandle, before);
  BridgeComponent next([] { return std::make_unique<RecordingProcessor>(); });
  // Handles go up by one, so a handle taken by the failed attempt would be the one just below
  // `next`. It must not resolve to a component.
  EXPECT_EQ(tavrok::host::lookupComponent(static_cast<uintptr_t>(next.handle - 1)), nullptr);
}

// Adds the optional Terminate call to the recording processor through its second base. With `fail`
// set it answers an error, which lets a test see whether release carries on past it.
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
  // The maker sets `fail` before handing the processor over, so the error is in place before any
  // bridge call can reach it.
  BridgeComponent c([&] {
    auto p = std::make_unique<TerminatingProcessor>();
    proc = p.get();
    p->fail = true;
    return p;
  });
  FakeHandler handler;
  ASSERT_EQ(BridgeEditControllerSetComponentHandler(c.handle, handler.get()), abi::kResultOk);
  // One reference is the fake's own and the other is held by the component.
  EXPECT_EQ(handler.refs, 2);
  ::testing::internal::CaptureStderr();
  // The handler is declared after the component and so is destroyed before it. Releasing here
  // drops the reference while the handler still exists, and leaves the component's destructor
  // nothing to do.
  c.release();
  const std::string log = ::testing::internal::GetCapturedStderr();
  // The error can't be returned, as release has no result, so it goes to standard error. The
  // handler reference below must be dropped all the same.
  EXPECT_EQ(log, "tavrok: terminate component on final release: still busy\n");
  EXPECT_EQ(handler.refs, 1);
}

TEST(UnknownHandleTest, AnswersTheUnregisteredResults) {
  BridgeComponent c([] { return std::make_unique<RecordingProcessor>(); });
  const std::int32_t dead = c.handle;
  c.release();
  // Covers zero, a negative number, a handle that was valid until a moment ago and one far above
  // those given out. Each must get the same answers.
  for (const std::int32_t h : {0, -1, dead, 1 << 30}) {
    SCOPED_TRACE(h);
    abi::BusInfo bus{};
    abi::ProcessSetup setup{0, 0, 512, 44100};
    abi::ProcessData data{};
    // An arbitrary starting value; finding it again after the call shows that the output was left
    // untouched.
    abi::SpeakerArrangement arr = 77;
    abi::ParameterInfo info{};
    abi::ParamValue value = 5;
    abi::ParamID id = 9;
    abi::ProgramListInfo list{};
    char16_t text[128] = {};
    char cid[16];
    std::memset(cid, 'x', sizeof cid);
    EXPECT_EQ(BridgeComponentInitialize(h, nullptr), 1);
    EXPECT_EQ(BridgeComponentTerminate(h), 1);
    BridgeComponentGetControllerClassId(h, cid);
    EXPECT_EQ(cid[0], 'x') << "nothing written";
    EXPECT_EQ(BridgeComponentSetIoMode(h, 0), 1);
    // Calls that return a result code answer 1, while counts, latency and tail answer 0, so a host
    // looping over a count does nothing.
    EXPECT_EQ(BridgeComponentGetBusCount(h, 0, 0), 0);
    EXPECT_EQ(BridgeComponentGetBusInfo(h, 0, 0, 0, &bus), 1);
    EXPECT_EQ(BridgeComponentActivateBus(h, 0, 0, 0, 1), 1);
    EXPECT_EQ(BridgeComponentSetActive(h, 1), 1);
    EXPECT_EQ(BridgeComponentSetState(h, nullptr), 1);
    EXPECT_EQ(BridgeComponentGetState(h, nullptr), 1);
    EXPECT_EQ(BridgeAudioSetBusArrangements(h, nullptr, 0, nullptr, 0), 1);
    EXPECT_EQ(BridgeAudioGetBusArrangement(h, 0, 0, &arr), 1);
    EXPECT_EQ(arr, 77u);
    EXPECT_EQ(BridgeAudioCanProcessSampleSize(h, 0), 1);
    EXPECT_EQ(BridgeAudioGetLatencySamples(h), 0u);
    EXPECT_EQ(BridgeAudioSetupProcessing(h, &setup), 1);
    EXPECT_EQ(BridgeAudioSetProcessing(h, 1), 1);
    EXPECT_EQ(BridgeAudioProcess(h, &data), 1);
    EXPECT_EQ(BridgeAudioGetTailSamples(h), 0u);
    EXPECT_EQ(BridgeEditControllerSetComponentState(h, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerSetState(h, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerGetState(h, nullptr), 1);
    EXPECT_EQ(BridgeEditControllerGetParameterCount(h), 0);
    EXPECT_EQ(BridgeEditControllerGetParameterInfo(h, 0, &info), 1);
    EXPECT_EQ(BridgeEditControllerGetParamStringByValue(h, kParamA, text, 0.5), 1);
    EXPECT_EQ(BridgeEditControllerGetParamValueByString(h, kParamA, text, &value), 1);
    // The two conversions have no way to report failure, so they hand the input back unchanged,
    // even 3.5, which is no normalized value.
    EXPECT_EQ(BridgeEditControllerNormalizedParamToPlain(h, kParamA, 0.25), 0.25);
    EXPECT_EQ(BridgeEditControllerPlainParamToNormalized(h, kParamA, 3.5), 3.5);
    EXPECT_EQ(BridgeEditControllerGetParamNormalized(h, kParamA), 0.0);
    EXPECT_EQ(BridgeEditControllerSetParamNormalized(h, kParamA, 0.5), 1);
    EXPECT_EQ(BridgeEditControllerSetComponentHandler(h, nullptr), 1);
    EXPECT_EQ(BridgeHasMIDIControllerMapping(h), 0);
    EXPECT_EQ(BridgeGetMIDIControllerAssignment(h, 0, 0, 7, &id), 1);
    EXPECT_EQ(BridgeFactoryProgramListCount(h), 0);
    EXPECT_EQ(BridgeFactoryProgramListInfo(h, &list), 1);
    EXPECT_EQ(BridgeFactoryProgramName(h, 0, 0, text), 1);
  }
}

// A processor that faults in the calls the guard is tested with.
class FaultingProcessor : public RecordingProcessor {
 public:
  base::Error Initialize(double, int32_t) override { throw std::runtime_error("initialise fault"); }
  base::Error SetActive(bool) override { throw std::logic_error("activation fault"); }
  // Throws something not derived from std::exception, so there is no what() to read and the log
  // needs a fixed text instead.
  int32_t GetLatencySamples() override { throw 42; }
};

// The guard must stop an exception at the bridge, because the caller beyond it can't be expected
// to handle C++ exceptions. It logs the call's name and the cause, then returns that call's fault
// answer.
TEST(FaultGuardTest, LogsAndAnswersTheFaultResult) {
  BridgeComponent c([] { return std::make_unique<FaultingProcessor>(); });
  struct Case {
    const char* op;
    // The wide signed type holds both the result codes and the unsigned latency, so one table
    // serves both.
    std::function<int64_t()> call;
    int64_t answer;
    const char* cause;
  };
  const std::int32_t h = c.handle;
  const Case cases[] = {
      // A faulted initialise is a failure, not a success.
      {"BridgeComponentInitialize", [h] { return BridgeComponentInitialize(h, nullptr); }, 1,
       "initialise fault"},
      {"BridgeComponentSetActive", [h] { return BridgeComponentSetActive(h, 1); }, 1, "activation fault"},
      {"BridgeAudioGetLatencySamples", [h] { return BridgeAudioGetLatencySamples(h); }, 0,
       "non-standard exception"},
  };
  for (const Case& k : cases) {
    ::testing::internal::CaptureStderr();
    // Capture starts anew for each case, so the log holds the output of this call alone.
    EXPECT_EQ(k.call(), k.answer) << k.op;
    const std::string log = ::testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, StartsWith(std::string("tavrok: panic in ") + k.op + ": " + k.cause + "\n"));
    EXPECT_THAT(log, ::testing::EndsWith("\n"));
    // The first line is the message itself, so more than two line ends mean at least two further
    // lines after it.
    EXPECT_GT(std::count(log.begin(), log.end(), '\n'), 2) << "a call stack follows: " << log;
  }
}

// Process differs from the guarded calls above: a fault there answers 0, the success code, where
// initialise and activation answer 1.
TEST(FaultGuardTest, AFaultInProcessAnswersZero) {
  RecordingProcessor* proc = nullptr;
  BridgeComponent c([&] {
    auto p = std::make_unique<RecordingProcessor>();
    proc = p.get();
    return p;
  });
  abi::ProcessSetup setup{0, 0, 64, 48000};
  ASSERT_EQ(BridgeAudioSetupProcessing(c.handle, &setup), 0);
  ASSERT_EQ(BridgeAudioSetProcessing(c.handle, 1), 0);
  proc->throwInProcess = true;
  // The block matches the maximum of 64 given at setup, so the call is not refused for its length
  // before it reaches the processor.
  StereoBlock block(64);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(BridgeAudioProcess(c.handle, &block.data), 0);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              StartsWith("tavrok: panic in BridgeAudioProcess: boom\n"));
  // The component stays usable.
  proc->throwInProcess = false;
  EXPECT_EQ(BridgeAudioProcess(c.handle, &block.data), 0);
  // Just the second call is recorded; the faulting one left no piece behind.
  EXPECT_EQ(proc->pieces.size(), 1u);
  // Missing process data is an ordinary refusal and answers 1, unlike a fault, which answers 0.
  EXPECT_EQ(BridgeAudioProcess(c.handle, nullptr), 1);
}

}  // namespace
}  // namespace hosttest

namespace hosttest {
namespace {

// EXPECT_DEATH runs the statement in a child process, so stopping the module does not end the test
// run. GoogleTest also runs suites whose name ends in DeathTest ahead of the others.
TEST(ProductDeathTest, MustRegisterStopsTheModuleOnError) {
  const tavrok::host::Product bad{"VST Broken", {}, {plugin("")}};
  EXPECT_DEATH(bad.MustRegister(), "tavrok: VST Broken: register class 0: plugin ID cannot be empty");
}

TEST(BridgeProcessTest, AllocatesNothingFromLookupToAnswer) {
  BridgeComponent c([] { return std::make_unique<RecordingProcessor>(true); });
  abi::ProcessSetup setup{0, abi::kSample32, 256, 48000};
  ASSERT_EQ(BridgeAudioSetupProcessing(c.handle, &setup), abi::kResultOk);
  ASSERT_EQ(BridgeAudioSetProcessing(c.handle, 1), abi::kResultOk);
  StereoBlock block(256);
  FakeChanges changes;
  // The changes at 0 and 128 and the notes at 5 and 200 all lie inside the 256-sample block, so
  // the parameter and event paths are measured too, not just plain audio.
  changes.Add(kParamA, {{0, 0.1}, {128, 0.9}});
  block.data.inputParameterChanges = changes.get();
  FakeEvents in, out;
  in.events = {FakeEvents::NoteOn(5, 0, 60, 0.5f), FakeEvents::NoteOff(200, 0, 60, 0.5f)};
  block.data.inputEvents = in.get();
  block.data.outputEvents = out.get();
  // Has to come after setup and after the fakes are filled, since those may allocate. From here to
  // Count() every new on this thread is tallied, and five rounds also catch an allocation that
  // happens only on a later call.
  testing_alloc::AllocationCounter allocations;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(BridgeAudioProcess(c.handle, &block.data), abi::kResultOk);
  EXPECT_EQ(allocations.Count(), 0);
}

}  // namespace
}  // namespace hosttest
