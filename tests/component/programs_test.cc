// Factory programs: the program parameter, the selection protocol with
// processing on and off, the program list queries, and the MIDI mapping.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "component/core.h"
#include "component/fakes.h"
#include "component/host_component.h"
#include "vsthost/memory_stream.h"

namespace componenttest {
namespace {

// Drives a component through the calls a host makes and checks which factory programs reach the
// processor. The fixture builds a HostComponent around a ProgramProcessor and keeps a borrowed
// pointer to it, so a test can select programs through the controller, run blocks, and then read
// what was applied. The selection tests compare the recorded indices, the program parameter's
// value and the selection word. That word has its top bit set while processing is on, and its low
// bits hold the waiting program shifted by one: index 3 reads as 4, which leaves 0 for nothing
// pending.
constexpr uint32_t kProgram = 40;

class ProgramProcessor : public RecordingProcessor,
                         public plugin::FactoryProgramProvider,
                         public plugin::MidiControllerMapper {
 public:
  explicit ProgramProcessor(plugin::FactoryProgramList programs) : list(std::move(programs)) {
    // Programs may be applied inside a process call, so the room is reserved here and recording
    // needs no allocation there.
    applied.reserve(64);
  }
  void ApplyFactoryProgram(int32_t index) override {
    // A full list drops further entries instead of growing, so push_back never reallocates. No
    // test here comes near 64 entries.
    if (applied.size() < applied.capacity()) applied.push_back(index);
  }
  plugin::FactoryProgramList FactoryPrograms() override { return list; }
  // Controller 7 gets a usable answer. 8, 9 and the rest yield an ID or an empty result that the
  // component is expected to turn into a refusal.
  std::optional<uint32_t> MidiControllerAssignment(int32_t, int16_t, int16_t controller) override {
    // Counted before any branch, so a test can tell a request the component refused by itself from
    // one the processor was asked about.
    ++mapping_queries;
    if (controller == 7) return kParamA;
    if (controller == 8) return 0xFFFFFFFF;
    if (controller == 9) return 999;
    return std::nullopt;
  }

  plugin::FactoryProgramList list;
  std::vector<int32_t> applied;
  int mapping_queries = 0;
};

// Four names give a step count of 3, so index i sits at normalized i / 3: 1.0 selects "Four" and
// 1.0 / 3.0 selects "Two". The final 0 is an index into the names and must stay below their
// number.
plugin::FactoryProgramList FourPrograms() {
  return {5, "Bank", kProgram, {"One", "Two", "Three", "Four"}, 0};
}

class ProgramsTest : public ::testing::Test {
 protected:
  // May be called again inside a test to replace the component from SetUp. The new component is
  // built before the old one is destroyed, and earlier copies of h_ or proc_ must not be used
  // afterwards.
  void Make(plugin::FactoryProgramList list = FourPrograms(), bool with_midi_input = false) {
    component_ = std::make_unique<HostComponent>([this, list, with_midi_input] {
      auto p = std::make_unique<ProgramProcessor>(list);
      // The bus has to be in place before the processor is handed over. Its 16 channels are what
      // bound the channel check in the MIDI mapping test.
      if (with_midi_input) {
        p->config = bus::Configuration({}, {bus::Info::New(bus::MediaType::kEvent, bus::Direction::kInput, 16,
                                                           "MIDI In", bus::Type::kMain, true)});
      }
      // Taken before the return moves ownership to the component. The pointer is only good while
      // that component lives.
      proc_ = p.get();
      return p;
    });
    h_ = component_->object;
  }
  void SetUp() override { Make(); }
  // The setup call comes before processing is switched on, and its block size of 64 matches the
  // blocks from ProcessBlock. A failed ASSERT in this helper leaves the helper only, not the
  // calling test.
  void StartProcessing() {
    abi::ProcessSetup setup{0, abi::kSample32, 64, 48000};
    ASSERT_EQ(call::AudioSetupProcessing(h_, &setup), abi::kResultOk);
    ASSERT_EQ(call::AudioSetProcessing(h_, 1), abi::kResultOk);
  }
  // Without an argument the block carries no parameter changes, so whatever is applied during it
  // must come from a pending selection.
  void ProcessBlock(FakeChanges* changes = nullptr) {
    StereoBlock block(64);
    if (changes != nullptr) block.data.inputParameterChanges = changes->Get();
    ASSERT_EQ(call::AudioProcess(h_, &block.data), abi::kResultOk);
  }
  // Converts the normalized value back to an index: with four programs, 1.0 becomes 3.0.
  double Program() { return call::EditControllerNormalizedParamToPlain(h_, kProgram, ProgramValue()); }
  double ProgramValue() { return call::EditControllerGetParamNormalized(h_, kProgram); }
  // Reads the component's own selection word directly, because no host call used here shows a
  // pending program.
  uint32_t Selection() { return h_->component->ProgramList()->SelectionBits(); }

  ProgramProcessor* proc_ = nullptr;
  std::unique_ptr<HostComponent> component_;
  tavrok::component::ComponentObject* h_ = nullptr;
};

TEST_F(ProgramsTest, TheProgramParameter) {
  abi::ParameterInfo info{};
  const int32_t count = call::EditControllerGetParameterCount(h_);
  ASSERT_EQ(count, 5);
  // The program parameter comes last, at index 4 of 5.
  ASSERT_EQ(call::EditControllerGetParameterInfo(h_, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.id, kProgram);
  EXPECT_EQ(tavrok::component::TakeUtf16(info.title), "Program");
  EXPECT_EQ(info.stepCount, 3);
  EXPECT_EQ(info.flags, 0x8009);
  char16_t text[128];
  ASSERT_EQ(call::EditControllerGetParamStringByValue(h_, kProgram, text, 1.0), abi::kResultOk);
  EXPECT_EQ(tavrok::component::TakeUtf16(text), "Four");
}

TEST_F(ProgramsTest, AOneProgramListWorksDespiteItsEmptyRange) {
  // This replaces the component from SetUp. A list ID of 0 is valid; only negative ones are
  // refused.
  Make({0, "Quirnel", kProgram, {"Default"}, 0});
  abi::ParameterInfo info{};
  ASSERT_EQ(call::EditControllerGetParameterInfo(h_, 4, &info), abi::kResultOk);
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.flags, 0x8009);
  char16_t text[128];
  // With a step count of 0 there is no range to scale by, so 0.7 still has to land on the only
  // program.
  ASSERT_EQ(call::EditControllerGetParamStringByValue(h_, kProgram, text, 0.7), abi::kResultOk);
  EXPECT_EQ(tavrok::component::TakeUtf16(text), "Default");
  // The lower-case text shows that names are matched without regard to case.
  tavrok::component::PutUtf16(text, "default");
  // Starts outside the normalized range, so a call that left the output alone could not pass for
  // 0.0.
  double value = -1;
  ASSERT_EQ(call::EditControllerGetParamValueByString(h_, kProgram, text, &value), abi::kResultOk);
  EXPECT_EQ(value, 0.0);
}

TEST_F(ProgramsTest, SelectionWithProcessingOffAppliesAtOnce) {
  // 1.0 over three steps is index 3, applied within the call itself because no block is running to
  // pick it up.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(3));
  EXPECT_EQ(Program(), 3.0);
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(3)) << "the current program is not applied again";
  EXPECT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, std::nan("")), abi::kResultFalse);
}

TEST_F(ProgramsTest, SelectionWhileProcessingWaitsForTheNextBlock) {
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  EXPECT_TRUE(proc_->applied.empty());
  // Index 3 is stored as 4 next to the processing bit, and the processor has not been told yet.
  EXPECT_EQ(Selection(), 0x80000000u | 4u);
  ProcessBlock();
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(3));
  EXPECT_EQ(Program(), 3.0);
  // The block takes the pending part out and leaves the processing bit alone.
  EXPECT_EQ(Selection(), 0x80000000u);
}

TEST_F(ProgramsTest, ABlockSelectingThePendingProgramClearsThePending) {
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  FakeChanges changes;
  // The change inside the block names the same program the controller left pending. Handling it
  // has to use up the pending entry as well.
  changes.Add(kProgram, {{10, 1.0}});
  ProcessBlock(&changes);
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(3)) << "applied once, through the block's own change";
  EXPECT_EQ(Selection(), 0x80000000u);
}

TEST_F(ProgramsTest, ABlockSelectingAnotherProgramKeepsThePending) {
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  FakeChanges changes;
  // 1.0 / 3.0 is index 1, while index 3 is still waiting from the controller.
  changes.Add(kProgram, {{10, 1.0 / 3.0}});
  ProcessBlock(&changes);
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(1));
  // Index 1 was applied in this block, but the waiting entry for index 3 stays and is taken by the
  // next block. The controller's choice therefore ends up as the current program.
  EXPECT_EQ(Selection(), 0x80000000u | 4u);
  ProcessBlock();
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(1, 3));
  EXPECT_TRUE(proc_->automation.empty()) << "program changes are not automation";
}

TEST_F(ProgramsTest, APendingSelectionSurvivesStoppingAndIsAppliedOnRestart) {
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  ASSERT_EQ(call::AudioSetProcessing(h_, 0), abi::kResultOk);
  // Stopping clears only the processing bit; the stored 4 stays.
  EXPECT_EQ(Selection(), 4u);
  ASSERT_EQ(call::AudioSetProcessing(h_, 1), abi::kResultOk);
  ProcessBlock();
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(3));
}

TEST_F(ProgramsTest, AControllerSelectionWhileStoppedReplacesThePending) {
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  ASSERT_EQ(call::AudioSetProcessing(h_, 0), abi::kResultOk);
  // 2.0 / 3.0 is index 2. With processing off it is applied at once, and the older entry for index
  // 3 has to go, or a later block would override the newer choice.
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 2.0 / 3.0), abi::kResultOk);
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(2));
  EXPECT_EQ(Selection(), 0u);
  ASSERT_EQ(call::AudioSetProcessing(h_, 1), abi::kResultOk);
  ProcessBlock();
  // The block after the restart adds nothing, which shows that index 3 is really gone.
  EXPECT_THAT(proc_->applied, ::testing::ElementsAre(2));
}

TEST_F(ProgramsTest, ALoadedStateCancelsThePending) {
  vsthost::MemoryStream s_stream;
  vsthost::MemoryStream* s = &s_stream;
  ASSERT_EQ(call::ComponentGetState(h_, s->Stream()), abi::kResultOk);
  // Saving leaves the position behind the written bytes and loading reads from the position, so
  // the stream has to be rewound.
  s->SetPosition(0);
  StartProcessing();
  ASSERT_EQ(call::EditControllerSetParamNormalized(h_, kProgram, 1.0), abi::kResultOk);
  ASSERT_EQ(call::ComponentSetState(h_, s->Stream()), abi::kResultOk);
  // The load removes the waiting index 3 even though processing is on. Otherwise the next block
  // would replace the program that belongs to the loaded state.
  EXPECT_EQ(Selection(), 0x80000000u);
  ProcessBlock();
  EXPECT_TRUE(proc_->applied.empty());
}

TEST_F(ProgramsTest, ProgramListQueries) {
  EXPECT_EQ(call::FactoryProgramListCount(h_), 1);
  abi::ProgramListInfo info;
  // Filled with a non-zero pattern so that a field the call fails to write does not look like a
  // valid zero.
  std::memset(&info, 0x7F, sizeof info);
  ASSERT_EQ(call::FactoryProgramListInfo(h_, &info), abi::kResultOk);
  EXPECT_EQ(info.id, 5);
  EXPECT_EQ(tavrok::component::TakeUtf16(info.name), "Bank");
  EXPECT_EQ(info.programCount, 4);
  EXPECT_EQ(call::FactoryProgramListInfo(h_, nullptr), abi::kInvalidArgument);
  char16_t name[128];
  struct Case {
    int32_t list;
    int32_t index;
    abi::tresult answer;
    const char* text;
  };
  // Index 3 is the last valid one; 4 and -1 fall just outside, and list 0 does not exist because
  // the bank's ID is 5.
  const Case cases[] = {{5, 0, 0, "One"}, {5, 3, 0, "Four"}, {5, 4, 1, ""}, {5, -1, 1, ""}, {0, 0, 1, ""}};
  for (const Case& c : cases) {
    // Cleared before each query, so a name left over from the previous case cannot satisfy the
    // next one.
    tavrok::component::PutUtf16(name, "");
    EXPECT_EQ(call::FactoryProgramName(h_, c.list, c.index, name), c.answer) << c.list << "/" << c.index;
    EXPECT_EQ(tavrok::component::TakeUtf16(name), c.text);
  }
  EXPECT_EQ(call::FactoryProgramName(h_, 5, 0, nullptr), abi::kInvalidArgument);
}

TEST(ProgramListTest, RefusedLists) {
  struct Case {
    plugin::FactoryProgramList list;
    std::string message;
  };
  // The first four entries share one message and break one rule each: no names, a negative ID, an
  // empty list name, and an index of 1 with a single name. The fifth reports the zero-based
  // position of the empty name, and the last collides with parameter A, whose ID is 10.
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
    // A new processor per case keeps a registration from one case out of the next one's registry.
    ProgramProcessor proc(c.list);
    auto made = tavrok::component::FactoryPrograms::New(proc, proc.GetParameters());
    ASSERT_FALSE(made.Ok());
    EXPECT_EQ(made.error().Message(), c.message);
  }
  auto made =
      tavrok::component::FactoryPrograms::New(*std::make_unique<ProgramProcessor>(FourPrograms()), nullptr);
  EXPECT_FALSE(made.Ok()) << "no registry";

  // createInstance refuses such a processor and says why.
  const auto cid = RegisterTestClass([] {
    // The same empty name list as in the first case above, now going through the class factory.
    return std::make_unique<ProgramProcessor>(plugin::FactoryProgramList{0, "Bank", kProgram, {}, 0});
  });
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(CreateInstance(reinterpret_cast<const char*>(cid.data())), nullptr);
  // Compares the whole captured text, so the prefix, the final newline and the absence of further
  // output count too.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "tavrok: invalid factory program list: invalid argument\n");
}

TEST_F(ProgramsTest, MidiControllerAssignment) {
  // The component from SetUp has no MIDI input configured by Make, so it is rebuilt with one
  // before mappings are requested.
  Make(FourPrograms(), true);
  EXPECT_EQ(call::HasMidiControllerMapping(h_), 1);
  struct Case {
    int32_t bus;
    int16_t channel;
    int16_t controller;
    abi::tresult answer;
    bool asked;
  };
  // Channels 0 to 15 on bus 0 and controllers up to 129 reach the processor; values outside are
  // refused without asking it. In the last row the processor is asked, but 0xFFFFFFFF, 999 and an
  // empty answer all become a refusal.
  const Case cases[] = {
      {0, 0, 7, 0, true},    {0, 15, 7, 0, true},  {0, 16, 7, 1, false}, {0, -1, 7, 1, false},
      {0, 0, 130, 1, false}, {0, 0, -1, 1, false}, {1, 0, 7, 1, false},  {-1, 0, 7, 1, false},
      {0, 0, 8, 1, true},    {0, 0, 9, 1, true},   {0, 0, 10, 1, true},  {0, 0, 129, 1, true},
  };
  for (const Case& c : cases) {
    const int before = proc_->mapping_queries;
    // A marker value: a refused request must leave the caller's ID untouched.
    abi::ParamID id = 12345;
    EXPECT_EQ(call::GetMidiControllerAssignment(h_, c.bus, c.channel, c.controller, &id), c.answer)
        << c.bus << "/" << c.channel << "/" << c.controller;
    EXPECT_EQ(proc_->mapping_queries - before, c.asked ? 1 : 0);
    EXPECT_EQ(id, c.answer == 0 ? kParamA : 12345u);
  }
  EXPECT_EQ(call::GetMidiControllerAssignment(h_, 0, 0, 7, nullptr), abi::kInvalidArgument);
}

// A processor without the program and mapping interfaces gives zero counts and plain refusals, not
// errors about arguments.
TEST(NoProgramsTest, AnswersForAPlainProcessor) {
  HostComponent c([] { return std::make_unique<RecordingProcessor>(); });
  EXPECT_EQ(call::FactoryProgramListCount(c.object), 0);
  EXPECT_EQ(call::HasMidiControllerMapping(c.object), 0);
  abi::ProgramListInfo info{};
  EXPECT_EQ(call::FactoryProgramListInfo(c.object, &info), abi::kResultFalse);
  abi::ParamID id = 0;
  EXPECT_EQ(call::GetMidiControllerAssignment(c.object, 0, 0, 7, &id), abi::kResultFalse);
}

}  // namespace
}  // namespace componenttest
