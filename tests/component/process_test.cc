// The processing path: block cutting at parameter changes, transport per
// piece, note events in and out, bad host data, and no allocation.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

#include "component/core.h"
#include "component/fakes.h"
#include "framework/support/allocation_counter.h"

namespace componenttest {
namespace {

using tavrok::component::Core;

// Fixture for tests that hand host blocks straight to the core. The recording processor notes a
// Piece for every call it gets, so a test can see how a block was cut and what each part was
// given. Pieces pile up across Process calls, which is why some tests clear them and others index
// past the earlier ones.
class ProcessTest : public ::testing::Test {
 protected:
  // Builds a fresh processor and core, then sets up and switches processing on, the order a host
  // follows. Calling it again in a test replaces what SetUp made, so settings such as proc_->emit
  // must be applied afterwards.
  void Make(bool note_output = false, int32_t max_block = 512) {
    auto owned = std::make_unique<RecordingProcessor>(note_output);
    proc_ = owned.get();
    core_ = std::make_unique<Core>(std::move(owned));
    const abi::ProcessSetup setup{0, abi::kSample32, max_block, 48000.0};
    // Set-up runs without Core::Initialize. It is enough to give the core its buses, as the tests
    // that call ActivateBus rely on.
    ASSERT_FALSE(core_->SetupProcessing(&setup));
    ASSERT_FALSE(core_->SetProcessing(true));
    // Host calls reported during the set-up are dropped, so a test finds only those made by its
    // own blocks.
    proc_->calls.clear();
  }
  void SetUp() override { Make(); }

  base::Error Process(abi::ProcessData& data) { return core_->Process(&data); }

  RecordingProcessor* proc_ = nullptr;
  std::unique_ptr<Core> core_;
};

TEST_F(ProcessTest, CutsTheBlockAtEachDistinctChangeOffset) {
  StereoBlock block(256);
  FakeChanges changes;
  // Offset 0 needs no cut, since no samples come before it, and the two changes at 64 share one.
  // Offset 300 lies past the 256 samples and cuts nothing, so the pieces are 64 and 192 samples
  // long.
  changes.Add(kParamA, {{0, 0.25}})
      .Add(kParamB, {{64, 0.5}})
      .Add(kParamC, {{64, 0.75}})
      .Add(kParamD, {{300, 1.0}});
  block.data.inputParameterChanges = changes.Get();

  ASSERT_FALSE(Process(block.data));

  ASSERT_EQ(proc_->pieces.size(), 2u);
  const Piece& first = proc_->pieces[0];
  const Piece& second = proc_->pieces[1];
  EXPECT_EQ(first.num_samples, 64);
  EXPECT_EQ(second.num_samples, 192);
  // A before the first call, B and C between the calls, D after the second.
  EXPECT_EQ(first.a, 0.25);
  EXPECT_EQ(first.b, 0.0);
  EXPECT_EQ(first.c, 0.0);
  EXPECT_EQ(second.b, 0.5);
  EXPECT_EQ(second.c, 0.75);
  EXPECT_EQ(second.d, 0.0);
  // A change past the end of the block is late, not lost: it is applied once the last piece has
  // run.
  EXPECT_EQ(proc_->registry.GetNormalized(kParamD), 1.0);
  // The second piece's views start 64 samples into the host's buffers.
  EXPECT_EQ(first.first_output, block.out_l.data());
  EXPECT_EQ(second.first_output, block.out_l.data() + 64);
  EXPECT_EQ(second.output_channels, 2u);
  // Processing wrote through the views into the host's memory, all of it.
  EXPECT_THAT(block.out_l, ::testing::Each(2.0f));
}

TEST_F(ProcessTest, NegativeOffsetsApplyFirst) {
  StereoBlock block(16);
  FakeChanges changes;
  // Added out of order on purpose: the change at -5 must be sorted ahead of the one at 10. It
  // counts as being at the start of the block and makes no piece of its own, leaving pieces of 10
  // and 6 samples.
  changes.Add(kParamB, {{10, 0.5}}).Add(kParamA, {{-5, 0.25}});
  block.data.inputParameterChanges = changes.Get();

  ASSERT_FALSE(Process(block.data));

  ASSERT_EQ(proc_->pieces.size(), 2u);
  EXPECT_EQ(proc_->pieces[0].num_samples, 10);
  EXPECT_EQ(proc_->pieces[0].a, 0.25);
  EXPECT_EQ(proc_->pieces[0].b, 0.0);
  EXPECT_EQ(proc_->pieces[1].num_samples, 6);
  EXPECT_EQ(proc_->pieces[1].b, 0.5);
}

TEST_F(ProcessTest, ZeroSampleBlocks) {
  StereoBlock block(0);
  ASSERT_FALSE(Process(block.data));
  ASSERT_EQ(proc_->pieces.size(), 1u) << "without changes the processor runs once";
  EXPECT_EQ(proc_->pieces[0].num_samples, 0);

  FakeChanges changes;
  changes.Add(kParamA, {{0, 0.5}});
  // A host may send a block of no samples just to deliver parameter changes. They have to reach
  // the registry even though there is nothing to process.
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));
  // The list is not cleared in between, so the one piece is still that of the first call.
  EXPECT_EQ(proc_->pieces.size(), 1u) << "with a change only the change is applied";
  EXPECT_EQ(proc_->registry.GetNormalized(kParamA), 0.5);
}

TEST_F(ProcessTest, ReportsEachChangeInOffsetOrderBeforeItsGroup) {
  StereoBlock block(32);
  FakeChanges changes;
  // Both parameters change at offset 20, and B was added first. Sorting by offset must keep that
  // order for equal offsets, so B is reported before A.
  changes.Add(kParamB, {{20, 0.5}}).Add(kParamA, {{4, 0.25}, {20, 0.125}});
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));

  std::vector<std::pair<std::string_view, std::array<int64_t, 3>>> seen;
  // Only the method and its integers are compared for the whole list; the value of a change
  // travels in number and is checked separately below.
  for (const plugin::HostCall& call : proc_->calls) seen.emplace_back(call.method, call.ints);
  using Rec = std::pair<std::string_view, std::array<int64_t, 3>>;
  EXPECT_THAT(seen, ::testing::ElementsAre(Rec{"IAudioProcessor.process", {32, 1, 1}},
                                           Rec{"IAudioProcessor.process.parameter", {kParamA, 4, 0}},
                                           Rec{"IAudioProcessor.process.parameter", {kParamB, 20, 0}},
                                           Rec{"IAudioProcessor.process.parameter", {kParamA, 20, 0}}));
  EXPECT_EQ(proc_->calls[1].number, 0.25);
  // Automation reports carry the clamped value of each applied change.
  EXPECT_THAT(proc_->automation, ::testing::ElementsAre(std::pair<uint32_t, double>{kParamA, 0.25},
                                                        std::pair<uint32_t, double>{kParamB, 0.5},
                                                        std::pair<uint32_t, double>{kParamA, 0.125}));
}

TEST_F(ProcessTest, TransportAdvancesPerPieceAndIsRestored) {
  // The block of 48000 samples needs a set-up that allows it, as the default of the fixture is
  // 512.
  Make(false, 48000);
  StereoBlock block(48000);
  abi::ProcessContext host{};
  // The flags tell which of the fields below hold valid values, and kPlaying is what makes the
  // position move between pieces.
  host.state = abi::kPlaying | abi::kTempoValid | abi::kProjectTimeMusicValid | abi::kContTimeValid;
  host.tempo = 120;
  host.projectTimeSamples = 1000;
  host.continousTimeSamples = 5000;
  host.projectTimeMusic = 2.0;
  block.data.processContext = &host;
  FakeChanges changes;
  // The cut at 24000 is half a second at 48000 Hz. At 120 beats a minute that is one quarter note,
  // so the second piece starts at 2.0 + 1.0 = 3.0, at project sample 1000 + 24000 = 25000 and at
  // continuous sample 5000 + 24000 = 29000.
  changes.Add(kParamA, {{24000, 0.5}});
  block.data.inputParameterChanges = changes.Get();

  ASSERT_FALSE(Process(block.data));
  ASSERT_EQ(proc_->pieces.size(), 2u);
  EXPECT_EQ(proc_->pieces[0].transport.project_time_samples, 1000);
  EXPECT_EQ(proc_->pieces[1].transport.project_time_samples, 25000);
  EXPECT_EQ(proc_->pieces[1].transport.continuous_time_samples, 29000);
  EXPECT_DOUBLE_EQ(proc_->pieces[1].transport.project_time_music, 3.0);

  // The same host context is used again for an uncut block, recorded as piece 2. It must start at
  // 1000 once more; an advance left over from the first call would show here as a later position.
  block.data.inputParameterChanges = nullptr;
  ASSERT_FALSE(Process(block.data));
  EXPECT_EQ(proc_->pieces[2].transport.project_time_samples, 1000);
  EXPECT_DOUBLE_EQ(proc_->pieces[2].transport.project_time_music, 2.0);
}

TEST_F(ProcessTest, StoppedTransportDoesNotMove) {
  StereoBlock block(64);
  abi::ProcessContext host{};
  // kPlaying is missing, so the second piece stays at 77 and does not move on to 77 + 32 = 109,
  // even with a valid tempo.
  host.state = abi::kTempoValid;
  host.tempo = 120;
  host.projectTimeSamples = 77;
  block.data.processContext = &host;
  FakeChanges changes;
  changes.Add(kParamA, {{32, 0.5}});
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));
  ASSERT_EQ(proc_->pieces.size(), 2u);
  EXPECT_EQ(proc_->pieces[1].transport.project_time_samples, 77);
}

TEST_F(ProcessTest, ConvertsInputNotes) {
  struct Case {
    abi::Event event;
    bool delivered;
    midi::EventType type;
    uint8_t velocity;
  };
  // Velocity is scaled by 127, rounded and held within 0 to 127: 0.25 gives 31.75 and so 32, 1.2
  // is capped at 127, and NaN becomes 0 because converting it to an integer is undefined. Offsets
  // must lie in 0 to 63 for this block; unlike parameter changes, notes outside it are dropped.
  const Case cases[] = {
      {FakeEvents::NoteOn(3, 1, 60, 0.5f), true, midi::EventType::kNoteOn, 64},  // 63.5 rounds up
      {FakeEvents::NoteOn(3, 1, 60, 1.2f), true, midi::EventType::kNoteOn, 127},
      {FakeEvents::NoteOn(3, 1, 60, -0.5f), true, midi::EventType::kNoteOn, 0},
      {FakeEvents::NoteOn(3, 1, 60, std::nanf("")), true, midi::EventType::kNoteOn, 0},
      {FakeEvents::NoteOff(3, 1, 60, 0.25f), true, midi::EventType::kNoteOff, 32},
      {[] {
         abi::Event e{};
         e.type = 3;  // a controller-kind event
         return e;
       }(),
       false, midi::EventType::kNoteOff, 0},
      {FakeEvents::NoteOn(-1, 1, 60, 0.5f), false, midi::EventType::kNoteOn, 0},
      {FakeEvents::NoteOn(64, 1, 60, 0.5f), false, midi::EventType::kNoteOn, 0},  // beyond the block
  };
  for (const Case& c : cases) {
    // Pieces from the previous row would otherwise stay in front and break the size check and the
    // index 0 used below.
    proc_->pieces.clear();
    StereoBlock block(64);
    FakeEvents events;
    events.events = {c.event};
    block.data.inputEvents = events.Get();
    ASSERT_FALSE(Process(block.data));
    ASSERT_EQ(proc_->pieces.size(), 1u);
    ASSERT_EQ(proc_->pieces[0].event_count, c.delivered ? 1u : 0u) << "offset " << c.event.sampleOffset;
    // For rows that are not delivered, the type and velocity in the table are never read.
    if (!c.delivered) continue;
    const midi::Event& e = proc_->pieces[0].first_event;
    EXPECT_EQ(e.type, c.type);
    EXPECT_EQ(e.channel, 1);
    EXPECT_EQ(e.data1, 60);
    EXPECT_EQ(e.data2, c.velocity);
    EXPECT_EQ(e.offset, 3);
  }
}

TEST_F(ProcessTest, InputNotesReachTheirPieceWithPieceOffsets) {
  StereoBlock block(128);
  FakeEvents events;
  // The note at 100 falls into the second piece, which starts at 64, so the processor must see it
  // at 100 - 64 = 36. Offsets given to the processor count from the start of its piece.
  events.events = {FakeEvents::NoteOn(100, 0, 60, 1.0f)};
  block.data.inputEvents = events.Get();
  FakeChanges changes;
  changes.Add(kParamA, {{64, 0.5}});
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));
  ASSERT_EQ(proc_->pieces.size(), 2u);
  EXPECT_EQ(proc_->pieces[0].event_count, 0u);
  ASSERT_EQ(proc_->pieces[1].event_count, 1u);
  EXPECT_EQ(proc_->pieces[1].first_event.offset, 36);
}

// Builds an event from its raw parts. For kinds other than notes the last two arguments are simply
// the two data bytes, as in the control change below.
midi::Event Note(midi::EventType type, int32_t offset, uint8_t channel, uint8_t pitch, uint8_t velocity) {
  midi::Event e;
  e.type = type;
  e.offset = offset;
  e.channel = channel;
  e.data1 = pitch;
  e.data2 = velocity;
  return e;
}

TEST_F(ProcessTest, SendsOutputNotesAtBlockOffsets) {
  Make(true);
  // The processor emits this list for each piece, not once for the block. With a cut at 64 only
  // the first two entries are valid, and they go out twice.
  proc_->emit = {
      {Note(midi::EventType::kNoteOn, 3, 2, 60, 100)},       {Note(midi::EventType::kNoteOff, 5, 2, 60, 0)},
      {Note(midi::EventType::kNoteOn, 3, 16, 60, 100)},       // channel 16: not sent
      {Note(midi::EventType::kControlChange, 3, 0, 7, 100)},  // not a note
      {Note(midi::EventType::kNoteOn, 500, 0, 60, 100)},      // beyond the piece
  };
  StereoBlock block(128);
  FakeEvents out;
  block.data.outputEvents = out.Get();
  FakeChanges changes;
  changes.Add(kParamA, {{64, 0.5}});
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));

  ASSERT_EQ(out.added.size(), 4u);  // two pieces, two valid notes each
  // Entries 2 and 3 come from the second piece. Their offsets are moved back to block positions:
  // 64 + 3 = 67 and 64 + 5 = 69.
  const abi::Event& on = out.added[2];
  EXPECT_EQ(on.type, abi::kNoteOnEvent);
  EXPECT_EQ(on.sampleOffset, 67);
  EXPECT_EQ(on.busIndex, 0);
  EXPECT_EQ(on.noteOn.channel, 2);
  EXPECT_EQ(on.noteOn.pitch, 60);
  // The reverse of the input conversion: the 7-bit velocity is divided by 127 to give the host a
  // value from 0 to 1.
  EXPECT_FLOAT_EQ(on.noteOn.velocity, 100.0f / 127.0f);
  // The processor's events carry no note id, and -1 is the value that tells the host there is
  // none.
  EXPECT_EQ(on.noteOn.noteId, -1);
  EXPECT_EQ(out.added[3].type, abi::kNoteOffEvent);
  EXPECT_EQ(out.added[3].sampleOffset, 69);
  EXPECT_EQ(out.added[3].noteOff.noteId, -1);
  EXPECT_EQ(out.added[0].sampleOffset, 3);
}

TEST_F(ProcessTest, NoNotesWithoutANoteBusOrWhenItIsOff) {
  proc_->emit = {{Note(midi::EventType::kNoteOn, 3, 0, 60, 100)}};
  StereoBlock block(32);
  FakeEvents out;
  block.data.outputEvents = out.Get();
  ASSERT_FALSE(Process(block.data));
  EXPECT_TRUE(out.added.empty()) << "no note output bus";

  Make(true);
  // Make replaced the processor, so the note has to be set again; without it the final check would
  // pass with nothing emitted.
  proc_->emit = {{Note(midi::EventType::kNoteOn, 3, 0, 60, 100)}};
  ASSERT_FALSE(core_->ActivateBus(abi::kEvent, abi::kOutput, 0, false));
  ASSERT_FALSE(Process(block.data));
  EXPECT_TRUE(out.added.empty()) << "note output bus switched off";
}

TEST_F(ProcessTest, HostBusesThatDoNotFitGetNoChannels) {
  struct Case {
    const char* name;
    std::function<void(StereoBlock&)> spoil;
    size_t inputs;
    size_t outputs;
  };
  // A bus gets either its full channel count or none, so one null pointer among two outputs leaves
  // 0 channels, not 1. The other direction is not affected, and the call still succeeds, so the
  // processor must cope with missing channels.
  const Case cases[] = {
      {"second output pointer null", [](StereoBlock& b) { b.out[1] = nullptr; }, 2, 0},
      {"output channel count 1", [](StereoBlock& b) { b.outputs.numChannels = 1; }, 2, 0},
      {"null channel array", [](StereoBlock& b) { b.inputs.channelBuffers32 = nullptr; }, 0, 2},
      {"no input buses", [](StereoBlock& b) { b.data.numInputs = 0; }, 0, 2},
      {"negative bus count", [](StereoBlock& b) { b.data.numOutputs = -3; }, 2, 0},
      {"more host buses than ours", [](StereoBlock& b) { b.data.numInputs = 1; }, 2, 2},
  };
  for (const Case& c : cases) {
    proc_->pieces.clear();
    StereoBlock block(16);
    c.spoil(block);
    ASSERT_FALSE(Process(block.data)) << c.name;
    ASSERT_EQ(proc_->pieces.size(), 1u) << c.name;
    EXPECT_EQ(proc_->pieces[0].input_channels, c.inputs) << c.name;
    EXPECT_EQ(proc_->pieces[0].output_channels, c.outputs) << c.name;
  }
}

TEST_F(ProcessTest, SwitchedOffBusGetsNoChannels) {
  // The host still passes input buffers below. The bus being off is enough to hide them from the
  // processor, while the output keeps its two channels.
  ASSERT_FALSE(core_->ActivateBus(abi::kAudio, abi::kInput, 0, false));
  StereoBlock block(16);
  ASSERT_FALSE(Process(block.data));
  EXPECT_EQ(proc_->pieces[0].input_channels, 0u);
  EXPECT_EQ(proc_->pieces[0].output_channels, 2u);
}

TEST_F(ProcessTest, RefusedCalls) {
  EXPECT_EQ(core_->Process(nullptr).Message(), "process: nil process data");

  StereoBlock block(16);
  // The sample size is checked before the processor runs, since the 32-bit and 64-bit channel
  // pointers share their place in the host's data and reading the wrong kind would misread the
  // buffers.
  block.data.symbolicSampleSize = abi::kSample64;
  EXPECT_EQ(Process(block.data).Message(), "process: host requested an unsupported sample size");
  EXPECT_TRUE(proc_->pieces.empty());
  EXPECT_THAT(block.out_l, ::testing::Each(0.0f)) << "output untouched";

  ASSERT_FALSE(core_->SetProcessing(false));
  // Back to a supported size, so that the switched-off state is the only reason left for nothing
  // to run.
  block.data.symbolicSampleSize = abi::kSample32;
  proc_->calls.clear();
  EXPECT_FALSE(Process(block.data)) << "processing off answers none";
  EXPECT_TRUE(proc_->pieces.empty());
  EXPECT_TRUE(proc_->calls.empty()) << "and is not even reported";
}

TEST_F(ProcessTest, FullChangeArrayCoalescesAndDrops) {
  Make(false, 64);  // the change array holds 128 entries
  StereoBlock block(64);
  std::vector<std::pair<int32_t, double>> points;
  // The 128 points fill the array exactly, using each offset from 0 to 63 twice.
  for (int32_t i = 0; i < 128; ++i) points.emplace_back(i % 64, 0.001 * i);
  FakeChanges changes;
  // Both of these arrive when the array is full. A already has entries to merge with, so its
  // change is coalesced; B has none, so its change is dropped and B stays at 0.0 below.
  changes.Add(kParamA, points).Add(kParamA, {{10, 0.9}}).Add(kParamB, {{10, 0.5}});
  block.data.inputParameterChanges = changes.Get();
  ASSERT_FALSE(Process(block.data));
  EXPECT_EQ(core_->PublishedState()->context.CoalescedParameterChanges(), 1);
  EXPECT_EQ(core_->PublishedState()->context.DroppedParameterChanges(), 1);
  EXPECT_EQ(proc_->registry.GetNormalized(kParamB), 0.0);
}

TEST_F(ProcessTest, ProcessAllocatesNothing) {
  Make(true, 512);
  proc_->emit = {{Note(midi::EventType::kNoteOn, 1, 0, 60, 100)}};
  StereoBlock block(512);
  abi::ProcessContext host{};
  host.state = abi::kPlaying | abi::kTempoValid | abi::kProjectTimeMusicValid;
  host.tempo = 90;
  block.data.processContext = &host;
  FakeChanges changes;
  // The changes fall at 0, 100, 300 and 511, so the block is cut into pieces of 100, 200, 211 and
  // 1 samples and the counted runs pass through the cutting code several times.
  changes.Add(kParamA, {{0, 0.1}, {100, 0.2}, {300, 0.3}}).Add(kParamB, {{100, 0.4}, {511, 0.5}});
  block.data.inputParameterChanges = changes.Get();
  FakeEvents in;
  // The offsets run from 0 to 398 in steps of 2, so all 200 notes lie within the block of 512 and
  // are spread over several pieces.
  for (int32_t i = 0; i < 200; ++i) in.events.push_back(FakeEvents::NoteOn(i * 2, 0, 60, 0.5f));
  block.data.inputEvents = in.Get();
  FakeEvents out;
  block.data.outputEvents = out.Get();
  ASSERT_FALSE(Process(block.data));  // warm-up
  // Emptied so that the last check proves notes were sent during the counted runs and not just in
  // the warm-up.
  out.added.clear();

  // Counting starts only here, after the test data is built and one block has run, so that
  // first-time growth is not charged to Process.
  testing_alloc::AllocationCounter allocations;
  for (int i = 0; i < 10; ++i) ASSERT_FALSE(Process(block.data));
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_FALSE(out.added.empty());
}

}  // namespace
}  // namespace componenttest
