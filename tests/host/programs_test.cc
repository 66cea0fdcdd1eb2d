// Factory programs: the program parameter, the selection protocol with
// processing on and off, the program list queries, and the MIDI mapping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "host/component_impl.h"
#include "host/fakes.h"
#include "host/host_component.h"
#include "vsthost/memory_stream.h"

namespace hosttest {
namespace {

// Tests how a program choice travels from host to processor. A choice made through the controller
// is applied at once while processing is off, and is parked for the next block while it is on; a
// choice arriving inside a block is applied by that block. The processor records what it was told
// to apply, and selection() shows what is still parked, so most tests compare the two after each
// step. The remaining tests cover the list queries, the lists refused at creation and the MIDI
// mapping. This ID must differ from the recorder's own parameters, since a clash makes creation
// fail.
constexpr uint32_t kProgram = 40;

// Offers the list it was built with, records each program it is told to apply, and answers mapping
// queries from the controller number alone.
class ProgramProcessor : public RecordingProcessor,
                         public plugin::FactoryProgramProvider,
                         public plugin::MIDIControllerMapper {
 public:
  explicit ProgramProcessor(plugin::FactoryProgramList programs) : list(std::move(programs)) {
    // ApplyFactoryProgram also runs inside process calls; room taken here lets it record without
    // allocating there.
    applied.reserve(64);
  }
  void ApplyFactoryProgram(int32_t index) override {
    // Drops the entry once the reserved room is full instead of growing the vector.
    if (applied.size() < applied.capacity()) applied.push_back(index);
  }
  plugin::FactoryProgramList FactoryPrograms() override { return list; }
  // Only controller 7 leads to a usable parameter. Controllers 8 and 9 return IDs that the host
  // side is expected to turn down, and all others have no assignment. The counter goes up first,
  // so tests can tell a refused answer from a question never asked.
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t controller) override {
    ++mappingQueries;
    if (controller == 7) return kParamA;
    if (controller == 8) return 0xFFFFFFFF;
    if (controller == 9) return 999;
    return std::nullopt;
  }

  plugin::FactoryProgramList list;
  std::vector<int32_t> applied;
  int mappingQueries = 0;
};

// Four programs give plain values 0 to 3, so the normalized values 0, 1/3, 2/3 and 1 select them
// in turn.
plugin::FactoryProgramList fourPrograms() {
  return {5, "Bank", kProgram, {"One", "Two", "Three", "Four"}, 0};
}

class ProgramsTest : public ::testing::Test {
 protected:
  // Tests may call this again to replace the component that SetUp made. The old one is destroyed
  // by the assignment, so a proc or h copied earlier must not be used afterwards. The list is
  // captured by value because the factory must not depend on this call's arguments.
  void make(plugin::FactoryProgramList list = fourPrograms(), bool withMIDIInput = false) {
    component = std::make_unique<HostComponent>([this, list, withMIDIInput] {
      auto p = std::make_unique<ProgramProcessor>(list);
      if (withMIDIInput) {
        // Sixteen channels on a single event input; the mapping test relies on both limits.
        p->config = bus::Configuration({}, {bus::Info::New(bus::MediaType::Event, bus::Direction::Input, 16,
                                                           "MIDI In", bus::Type::Main, true)});
      }
      proc = p.get();
      return p;
    });
    h = component->object;
  }
  void SetUp() override { make(); }
  // Set-up comes before processing is switched on. A failed ASSERT in a helper leaves only the
  // helper, so the calling test would carry on.
  void startProcessing() {
    abi::ProcessSetup setup{0, abi::kSample32, 64, 48000};
    ASSERT_EQ(call::audioSetupProcessing(h, &setup), abi::kResultOk);
    ASSERT_EQ(call::audioSetProcessing(h, 1), abi::kResultOk);
  }
  // Runs one block of 64 samples, the maximum that startProcessing announced. Changes are optional
  // and are only borrowed for the call.
  void processBlock(FakeChanges* changes = nullptr) {
    StereoBlock block(64);
    if (changes != nullptr) block.data.inputParameterChanges = changes->get();
    ASSERT_EQ(call::audioProcess(h, &block.data), abi::kResultOk);
  }
  // The program index as a plain number: with four programs a normalized 1.0 gives 3.
  double program() { return call::editControllerNormalizedParamToPlain(h, kProgram, programValue()); }
  double programValue() { return call::editControllerGetParamNormalized(h, kProgram); }
  // One word holds both facts: the top bit is set while processing is on, and the low bits hold
  // the parked index plus one, with zero for none. So 0x80000004 means processing with program 3
  // parked, and 4 means the same while stopped.
  uint32_t selection() {
    auto& core = static_cast<tavrok::host::componentImpl&>(h->component->component());
    return core.programList()->selectionBits();
  }

  ProgramProcessor* proc = nullptr;
  std::unique_ptr<HostComponent> component;
  tavrok::host::ComponentObject* h = nullptr;
};

TEST_F(ProgramsTest, TheProgramParameter) {
  abi::ParameterInfo info{};
  const int32_t count = call::editControllerGetParameterCount(h);
  // The program parameter comes after the processor's own four, which puts it at index 4.
  ASSERT_EQ(count, 5);
  ASSERT_EQ(call::editControllerGetParameterInfo(h, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.id, kProgram);
  EXPECT_EQ(tavrok::host::takeUTF16(info.title), "Program");
  // Steps are the gaps between programs, one fewer than the four names.
  EXPECT_EQ(info.stepCount, 3);
  EXPECT_EQ(info.flags, 0x8009);
  char16_t text[128];
  ASSERT_EQ(call::editControllerGetParamStringByValue(h, kProgram, text, 1.0), abi::kResultOk);
  EXPECT_EQ(tavrok::host::takeUTF16(text), "Four");
}

// With one program the smallest and largest plain values are both 0, so converting must not divide
// by the range. Whatever the normalized value, 0.7 here, the result is program 0.
TEST_F(ProgramsTest, AOneProgramListWorksDespiteItsEmptyRange) {
  make({0, "Quirnel", kProgram, {"Default"}, 0});
  abi::ParameterInfo info{};
  ASSERT_EQ(call::editControllerGetParameterInfo(h, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.flags, 0x8009);
  char16_t text[128];
  ASSERT_EQ(call::editControllerGetParamStringByValue(h, kProgram, text, 0.7), abi::kResultOk);
  EXPECT_EQ(tavrok::host::takeUTF16(text), "Default");
  // Lower case on purpose: finding a program by name ignores case.
  tavrok::host::putUTF16(text, "default");
  // Starts at a value the call cannot return, so the 0.0 below must have been written.
  double value = -1;
  ASSERT_EQ(call::editControllerGetParamValueByString(h, kProgram, text, &value), abi::kResultOk);
  EXPECT_EQ(value, 0.0);
}

TEST_F(ProgramsTest, SelectionWithProcessingOffAppliesAtOnce) {
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(3));
  EXPECT_EQ(program(), 3.0);
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(3)) << "the current program is not applied again";
  // NaN has no place in the range and is refused instead of being rounded to some program.
  EXPECT_EQ(call::editControllerSetParamNormalized(h, kProgram, std::nan("")), abi::kResultFalse);
}

// While processing is on the controller only parks the choice: 1.0 is program 3, stored as 4. The
// next block applies it and clears the low bits, and the top bit stays.
TEST_F(ProgramsTest, SelectionWhileProcessingWaitsForTheNextBlock) {
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  EXPECT_TRUE(proc->applied.empty());
  EXPECT_EQ(selection(), 0x80000000u | 4u);
  processBlock();
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(3));
  EXPECT_EQ(program(), 3.0);
  EXPECT_EQ(selection(), 0x80000000u);
}

// The parked program and the block's change at sample 10 are both program 3. The block has to
// clear the parked entry as well, or program 3 would be applied a second time.
TEST_F(ProgramsTest, ABlockSelectingThePendingProgramClearsThePending) {
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  FakeChanges changes;
  changes.Add(kProgram, {{10, 1.0}});
  processBlock(&changes);
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(3)) << "applied once, through the block's own change";
  EXPECT_EQ(selection(), 0x80000000u);
}

TEST_F(ProgramsTest, ABlockSelectingAnotherProgramKeepsThePending) {
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  FakeChanges changes;
  // One third of the range 0 to 3 is program 1, so it differs from the parked program 3. The block
  // applies its own choice and leaves the parked one for the block after it.
  changes.Add(kProgram, {{10, 1.0 / 3.0}});
  processBlock(&changes);
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(1));
  EXPECT_EQ(selection(), 0x80000000u | 4u);
  processBlock();
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(1, 3));
  EXPECT_TRUE(proc->automation.empty()) << "program changes are not automation";
}

// Stopping clears only the top bit, taking the word from 0x80000004 to 4. The choice is therefore
// still there after the restart and has been applied by the end of the first block.
TEST_F(ProgramsTest, APendingSelectionSurvivesStoppingAndIsAppliedOnRestart) {
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  ASSERT_EQ(call::audioSetProcessing(h, 0), abi::kResultOk);
  EXPECT_EQ(selection(), 4u);
  ASSERT_EQ(call::audioSetProcessing(h, 1), abi::kResultOk);
  processBlock();
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(3));
}

TEST_F(ProgramsTest, AControllerSelectionWhileStoppedReplacesThePending) {
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  ASSERT_EQ(call::audioSetProcessing(h, 0), abi::kResultOk);
  // Two thirds select program 2. As processing is off it is applied directly, and it must also
  // clear the parked program 3, which would otherwise override it at the first block after the
  // restart.
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 2.0 / 3.0), abi::kResultOk);
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(2));
  EXPECT_EQ(selection(), 0u);
  ASSERT_EQ(call::audioSetProcessing(h, 1), abi::kResultOk);
  processBlock();
  EXPECT_THAT(proc->applied, ::testing::ElementsAre(2));
}

TEST_F(ProgramsTest, ALoadedStateCancelsThePending) {
  vsthost::MemoryStream sStream;
  vsthost::MemoryStream* s = &sStream;
  ASSERT_EQ(call::componentGetState(h, s->stream()), abi::kResultOk);
  // Saving left the position at the end of the stream, and loading starts from wherever the
  // position is.
  s->SetPosition(0);
  startProcessing();
  ASSERT_EQ(call::editControllerSetParamNormalized(h, kProgram, 1.0), abi::kResultOk);
  // The loaded state is newer than the parked choice, so the low bits are cleared while the top
  // bit stays. The block that follows applies nothing.
  ASSERT_EQ(call::componentSetState(h, s->stream()), abi::kResultOk);
  EXPECT_EQ(selection(), 0x80000000u);
  processBlock();
  EXPECT_TRUE(proc->applied.empty());
}

TEST_F(ProgramsTest, ProgramListQueries) {
  EXPECT_EQ(call::factoryProgramListCount(h), 1);
  abi::ProgramListInfo info;
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::factoryProgramListInfo(h, &info), abi::kResultOk);
  EXPECT_EQ(info.id, 5);
  EXPECT_EQ(tavrok::host::takeUTF16(info.name), "Bank");
  EXPECT_EQ(info.programCount, 4);
  EXPECT_EQ(call::factoryProgramListInfo(h, nullptr), abi::kInvalidArgument);
  char16_t name[128];
  struct Case {
    int32_t list;
    int32_t index;
    abi::tresult answer;
    const char* text;
  };
  // Only list ID 5 with an index from 0 to 3 has a name. Index 4 is one past the end, and list 0
  // does not exist.
  const Case cases[] = {{5, 0, 0, "One"}, {5, 3, 0, "Four"}, {5, 4, 1, ""}, {5, -1, 1, ""}, {0, 0, 1, ""}};
  for (const Case& c : cases) {
    // Emptied before each query, so a refused one cannot pass or fail on the name left by the
    // previous row.
    tavrok::host::putUTF16(name, "");
    EXPECT_EQ(call::factoryProgramName(h, c.list, c.index, name), c.answer) << c.list << "/" << c.index;
    EXPECT_EQ(tavrok::host::takeUTF16(name), c.text);
  }
  // A null output pointer is an invalid argument, whereas an unknown list or index is a plain
  // false.
  EXPECT_EQ(call::factoryProgramName(h, 5, 0, nullptr), abi::kInvalidArgument);
}

TEST(ProgramListTest, RefusedLists) {
  struct Case {
    plugin::FactoryProgramList list;
    std::string message;
  };
  // The first four rows share a message: no programs, a negative list ID, an empty list name, and
  // a last field of 1 with only one program. An empty program name is reported with its index, and
  // a clashing ID fails later, when the parameter is registered.
  const Case cases[] = {
      {{0, "Bank", kProgram, {}, 0}, "invalid factory program list: invalid argument"},
      {{-1, "Bank", kProgram, {"A"}, 0}, "invalid factory program list: invalid argument"},
      {{0, "", kProgram, {"A"}, 0}, "invalid factory program list: invalid argument"},
      {{0, "Bank", kProgram, {"A"}, 1}, "invalid factory program list: invalid argument"},
      {{0, "Bank", kProgram, {"A", ""}, 0}, "empty name for factory program 1: invalid argument"},
      {{0, "Bank", kParamA, {"A"}, 0},
       "register factory program parameter: parameter ID already registered: 10"},
  };
  for (const Case& c : cases) {
    // A new processor for each row, because New registers the program parameter in the registry it
    // is given.
    ProgramProcessor proc(c.list);
    auto made = tavrok::host::factoryPrograms::New(proc, proc.GetParameters());
    ASSERT_FALSE(made.Ok());
    EXPECT_EQ(made.error().Message(), c.message);
  }
  // The temporary processor is gone when this statement ends, so only the failure may be looked at
  // afterwards.
  auto made =
      tavrok::host::factoryPrograms::New(*std::make_unique<ProgramProcessor>(fourPrograms()), nullptr);
  EXPECT_FALSE(made.Ok()) << "no registry";

  // createInstance refuses such a processor and says why.
  const auto cid = registerTestClass([] {
    return std::make_unique<ProgramProcessor>(plugin::FactoryProgramList{0, "Bank", kProgram, {}, 0});
  });
  ::testing::internal::CaptureStderr();
  // The creation call returns just a null pointer, so the reason can be seen only on stderr, which
  // has to be captured before this point.
  EXPECT_EQ(createInstance(reinterpret_cast<const char*>(cid.data())), nullptr);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tavrok: invalid factory program list: invalid argument\n");
}

TEST_F(ProgramsTest, MIDIControllerAssignment) {
  // The default processor has no event input, so the component is built again with one.
  make(fourPrograms(), true);
  EXPECT_EQ(call::hasMIDIControllerMapping(h), 1);
  struct Case {
    int32_t bus;
    int16_t channel;
    int16_t controller;
    abi::tresult answer;
    bool asked;
  };
  // Bus, channel and controller are checked before the processor is asked: bus 0, channels 0 to 15
  // and controllers up to 129 get through. Controllers 8 and 9 are asked and still refused,
  // because the ID that comes back is not accepted.
  const Case cases[] = {
      {0, 0, 7, 0, true},    {0, 15, 7, 0, true},  {0, 16, 7, 1, false}, {0, -1, 7, 1, false},
      {0, 0, 130, 1, false}, {0, 0, -1, 1, false}, {1, 0, 7, 1, false},  {-1, 0, 7, 1, false},
      {0, 0, 8, 1, true},    {0, 0, 9, 1, true},   {0, 0, 10, 1, true},  {0, 0, 129, 1, true},
  };
  for (const Case& c : cases) {
    const int before = proc->mappingQueries;
    abi::ParamID id = 12345;
    EXPECT_EQ(call::getMIDIControllerAssignment(h, c.bus, c.channel, c.controller, &id), c.answer)
        << c.bus << "/" << c.channel << "/" << c.controller;
    EXPECT_EQ(proc->mappingQueries - before, c.asked ? 1 : 0);
    // A refused query must leave the caller's ID as it was.
    EXPECT_EQ(id, c.answer == 0 ? kParamA : 12345u);
  }
  EXPECT_EQ(call::getMIDIControllerAssignment(h, 0, 0, 7, nullptr), abi::kInvalidArgument);
}

// The plain recorder implements neither optional interface. Counts are then zero, and queries with
// valid pointers answer false rather than invalid argument.
TEST(NoProgramsTest, AnswersForAPlainProcessor) {
  HostComponent c([] { return std::make_unique<RecordingProcessor>(); });
  EXPECT_EQ(call::factoryProgramListCount(c.object), 0);
  EXPECT_EQ(call::hasMIDIControllerMapping(c.object), 0);
  abi::ProgramListInfo info{};
  EXPECT_EQ(call::factoryProgramListInfo(c.object, &info), abi::kResultFalse);
  abi::ParamID id = 0;
  EXPECT_EQ(call::getMIDIControllerAssignment(c.object, 0, 0, 7, &id), abi::kResultFalse);
}

}  // namespace
}  // namespace hosttest
