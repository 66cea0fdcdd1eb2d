// Small fake processors and fake host objects for the core's tests.
//
// The processors record what they see into storage reserved up front, so
// that recording on the audio path allocates nothing.
#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "framework/bus/configuration.h"
#include "framework/midi/event.h"
#include "framework/param/builder.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "framework/process/context.h"
#include "vst3/abi/abi.h"

namespace hosttest {

namespace abi = tavrok::vst3::abi;
namespace bus = tavrok::bus;
namespace midi = tavrok::midi;
namespace param = tavrok::param;
namespace plugin = tavrok::plugin;
namespace process = tavrok::process;

// Supplies both ends of a processing test: a processor that records what the core hands it, and
// host objects the core calls through interface tables. A test fills the host objects, lets the
// core run, then reads the recorded vectors and counters. The fake queue, change list, event list
// and handler each start with their interface struct, whose table pointer leads to one shared
// static table; the functions there cast the `self` pointer back to the fake. The tests own these
// objects, and no reference count here frees anything.
inline constexpr uint32_t kParamA = 10;
inline constexpr uint32_t kParamB = 11;
inline constexpr uint32_t kParamC = 12;
inline constexpr uint32_t kParamD = 13;

// What the processor saw in one ProcessAudio call.
struct Piece {
  int64_t numSamples = 0;
  // ProcessAudio stores -1 for a parameter the context has no value for, which lies outside the
  // normalised range 0 to 1 and so can't be mistaken for a real value.
  double a = 0, b = 0, c = 0, d = 0;  // normalised values of A..D during the call
  size_t inputChannels = 0;
  size_t outputChannels = 0;
  // Kept as a bare address for comparing with the host's buffer: a view starting 64 samples into
  // the block would show `outL.data() + 64`. Null when the call had no output channels.
  float* firstOutput = nullptr;  // data of the first output channel
  process::TransportInfo transport;
  size_t eventCount = 0;
  // Holds a real event only when eventCount is above 0; otherwise it stays default-constructed.
  midi::Event firstEvent;
};

// A note the processor emits into the output queue at every piece.
struct EmittedNote {
  midi::Event event;
};

// A processor with four parameters A..D, stereo buses (and optionally a note
// output bus), that records pieces and host calls.
class RecordingProcessor : public plugin::Processor,
                           public plugin::HostCallObserver,
                           public plugin::AutomationParameterProcessor {
 public:
  explicit RecordingProcessor(bool noteOutput = false) {
    std::vector<bus::Info> audio = {
        bus::Info::New(bus::MediaType::Audio, bus::Direction::Input, 2, "Stereo In", bus::Type::Main, true),
        bus::Info::New(bus::MediaType::Audio, bus::Direction::Output, 2, "Stereo Out", bus::Type::Main, true),
    };
    std::vector<bus::Info> events;
    // Without this the event bus list stays empty, so the default processor offers audio buses
    // only.
    if (noteOutput) {
      events.push_back(bus::Info::New(bus::MediaType::Event, bus::Direction::Output, 16, "Notes Out",
                                      bus::Type::Main, true));
    }
    config = bus::Configuration(std::move(audio), std::move(events));
    const std::pair<uint32_t, const char*> params[] = {
        {kParamA, "A"}, {kParamB, "B"}, {kParamC, "C"}, {kParamD, "D"}};
    for (const auto& [id, name] : params) {
      auto built = param::New(id, name).TryBuild();
      (void)registry.Add({built.param});
    }
    // These capacities are also the recording limits: the methods below stop adding once a vector
    // is full, because growing it would allocate. A test expecting more than 1024 pieces has to
    // raise the reserve here.
    pieces.reserve(1024);
    calls.reserve(4096);
    automation.reserve(1024);
  }

  // The core gets a pointer to the member itself, so the processor keeps ownership and must
  // outlive its use.
  bus::Configuration* GetBuses() override { return &config; }
  int32_t GetLatencySamples() override { return latency; }
  param::Registry* GetParameters() override { return &registry; }
  // A fixed value other than zero, so a test can tell that the answer came from this processor.
  int32_t GetTailSamples() override { return 7; }
  base::Error Initialize(double sampleRate, int32_t maxBlockSize) override {
    // Recorded before the outcome is chosen, so a failed attempt counts too.
    initializations.emplace_back(sampleRate, maxBlockSize);
    return failInitialize ? base::Error::New("no initialise") : base::Error();
  }
  void ProcessAudio(process::Context& ctx) override {
    // Thrown ahead of any recording or output, so a throwing call adds no Piece and leaves the
    // output buffers as they were.
    if (throwInProcess) throw std::runtime_error("boom");
    Piece p;
    p.numSamples = ctx.NumSamples();
    p.a = ctx.Param(kParamA).value_or(-1);
    p.b = ctx.Param(kParamB).value_or(-1);
    p.c = ctx.Param(kParamC).value_or(-1);
    p.d = ctx.Param(kParamD).value_or(-1);
    p.inputChannels = ctx.Input.size();
    p.outputChannels = ctx.Output.size();
    p.firstOutput = ctx.Output.empty() ? nullptr : ctx.Output[0].data();
    p.transport = ctx.Transport;
    p.eventCount = ctx.Events().Input().Size();
    // The size check must come first, since an empty event list has no element 0 to copy.
    if (p.eventCount > 0) p.firstEvent = ctx.Events().Input().Events()[0];
    // Pieces beyond the reserved capacity are dropped without a sign, while the audio and emitted
    // notes below are still produced.
    if (pieces.size() < pieces.capacity()) pieces.push_back(p);
    // The whole list goes out on each call, so one note in `emit` and a block split into three
    // pieces gives three output events.
    for (const EmittedNote& note : emit) ctx.Events().Output().Add(note.event);
    // Output = input * 2, to show the views reach the host's memory.
    for (size_t ch = 0; ch < std::min(ctx.Input.size(), ctx.Output.size()); ++ch) {
      // Bounded by both lengths and, above, by the smaller channel count, so missing inputs leave
      // the output untouched. With StereoBlock's input of 1.0 the written samples become 2.0.
      for (size_t i = 0; i < ctx.Output[ch].size() && i < ctx.Input[ch].size(); ++i) {
        ctx.Output[ch][i] = ctx.Input[ch][i] * 2.0f;
      }
    }
  }
  base::Error SetActive(bool on) override {
    // Keeps the order of switches, for example true then false. Unlike the vectors reserved in the
    // constructor, this one may allocate.
    activations.push_back(on);
    return base::Error();
  }

  void ObserveHostCall(const plugin::HostCall& call) override {
    if (calls.size() < calls.capacity()) calls.push_back(call);
  }
  void AutomationParameterChanged(uint32_t id, double value) override {
    if (automation.size() < automation.capacity()) automation.push_back({id, value});
  }

  bus::Configuration config;
  param::Registry registry;
  std::vector<Piece> pieces;
  std::vector<plugin::HostCall> calls;
  std::vector<std::pair<uint32_t, double>> automation;
  // Filled by the test before processing; empty by default, so nothing is emitted.
  std::vector<EmittedNote> emit;
  std::vector<std::pair<double, int32_t>> initializations;
  std::vector<bool> activations;
  int32_t latency = 0;
  bool throwInProcess = false;
  bool failInitialize = false;
};

// ---- Host objects ----------------------------------------------------------

// One parameter's queue of points.
struct FakeQueue {
  // Must stay the first member: the table functions receive the address of `base` and cast it
  // straight to FakeQueue.
  abi::IParamValueQueue base;
  abi::ParamID id = 0;
  std::vector<std::pair<int32_t, double>> points;

  FakeQueue(abi::ParamID paramID, std::vector<std::pair<int32_t, double>> pts)
      : base{&table()}, id(paramID), points(std::move(pts)) {}
  static const abi::IParamValueQueueVtbl& table() {
    // One table serves all queues. The unary plus turns each captureless lambda into a plain
    // function pointer. The slots left null must not be called, so a core that starts using one
    // needs a function here first.
    static const abi::IParamValueQueueVtbl t = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self) { return static_cast<FakeQueue*>(self)->id; },
        +[](void* self) { return static_cast<int32_t>(static_cast<FakeQueue*>(self)->points.size()); },
        +[](void* self, int32_t index, int32_t* offset, double* value) -> abi::tresult {
          auto* q = static_cast<FakeQueue*>(self);
          // On a bad index, offset and value are left unwritten. With two points, indexes 0 and 1
          // are answered and 2 is refused.
          if (index < 0 || static_cast<size_t>(index) >= q->points.size()) return abi::kInvalidArgument;
          *offset = q->points[static_cast<size_t>(index)].first;
          *value = q->points[static_cast<size_t>(index)].second;
          return abi::kResultOk;
        },
        nullptr,
    };
    return t;
  }
};

// The block's parameter changes: queues in the order given.
struct FakeChanges {
  abi::IParameterChanges base;
  // Held by pointer so that a queue keeps its address when the vector grows; the interface
  // pointers handed out by the table point into these objects.
  std::vector<std::unique_ptr<FakeQueue>> queues;

  FakeChanges() : base{&table()} {}
  // Returns the object for chaining. Nothing merges or sorts, so adding the same id twice yields
  // two queues, and points keep the order given.
  FakeChanges& Add(abi::ParamID id, std::vector<std::pair<int32_t, double>> points) {
    queues.push_back(std::make_unique<FakeQueue>(id, std::move(points)));
    return *this;
  }
  abi::IParameterChanges* get() { return &base; }
  static const abi::IParameterChangesVtbl& table() {
    static const abi::IParameterChangesVtbl t = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self) { return static_cast<int32_t>(static_cast<FakeChanges*>(self)->queues.size()); },
        +[](void* self, int32_t index) -> abi::IParamValueQueue* {
          auto* c = static_cast<FakeChanges*>(self);
          if (index < 0 || static_cast<size_t>(index) >= c->queues.size()) return nullptr;
          // A borrowed pointer with no reference taken: it is valid only as long as this
          // FakeChanges lives.
          return &c->queues[static_cast<size_t>(index)]->base;
        },
        nullptr,
    };
    return t;
  }
};

// An event list: input events to hand out, added events collected.
struct FakeEvents {
  abi::IEventList base;
  std::vector<abi::Event> events;
  std::vector<abi::Event> added;

  FakeEvents() : base{&table()} { added.reserve(1024); }
  abi::IEventList* get() { return &base; }
  // The type tag and the union member must agree, as the reader picks the member by the tag. In
  // VST3's order the values after pitch are tuning, velocity, length and note id, where -1 means
  // no id.
  static abi::Event NoteOn(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
    abi::Event e{};
    e.sampleOffset = offset;
    e.type = abi::kNoteOnEvent;
    e.noteOn = abi::NoteOnEvent{channel, pitch, 0.0f, velocity, 0, -1};
    return e;
  }
  static abi::Event NoteOff(int32_t offset, int16_t channel, int16_t pitch, float velocity) {
    abi::Event e{};
    e.sampleOffset = offset;
    e.type = abi::kNoteOffEvent;
    // The field order differs from note-on: velocity follows pitch directly, then come the note id
    // and last the tuning.
    e.noteOff = abi::NoteOffEvent{channel, pitch, velocity, -1, 0.0f};
    return e;
  }
  static const abi::IEventListVtbl& table() {
    static const abi::IEventListVtbl t = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self) { return static_cast<int32_t>(static_cast<FakeEvents*>(self)->events.size()); },
        +[](void* self, int32_t index, abi::Event* e) -> abi::tresult {
          auto* l = static_cast<FakeEvents*>(self);
          if (index < 0 || static_cast<size_t>(index) >= l->events.size()) return abi::kInvalidArgument;
          *e = l->events[static_cast<size_t>(index)];
          return abi::kResultOk;
        },
        +[](void* self, abi::Event* e) -> abi::tresult {
          auto* l = static_cast<FakeEvents*>(self);
          // Copies the event, so the caller may reuse its own. Once the reserved capacity is full,
          // further events are dropped but still answered with kResultOk.
          if (l->added.size() < l->added.capacity()) l->added.push_back(*e);
          return abi::kResultOk;
        },
    };
    return t;
  }
};

// Stereo host buffers of one block.
struct StereoBlock {
  // Must be declared before the pointer arrays, because members are initialised in declaration
  // order and `in` and `out` take these vectors' data pointers. Resizing a vector later would
  // leave those pointers stale.
  std::vector<float> inL, inR, outL, outR;
  float* in[2];
  float* out[2];
  abi::AudioBusBuffers inputs{};
  abi::AudioBusBuffers outputs{};
  // Points at `inputs` and `outputs` in this same object, so a copied block would still refer to
  // the original's buses.
  abi::ProcessData data{};

  // Needs a non-negative n, since it is cast to an unsigned size. Inputs start at 1.0 and outputs
  // at 0.0, so an unprocessed output sample stands out from a doubled one.
  explicit StereoBlock(int32_t n)
      : inL(static_cast<size_t>(n), 1.0f),
        inR(static_cast<size_t>(n), 1.0f),
        outL(static_cast<size_t>(n), 0.0f),
        outR(static_cast<size_t>(n), 0.0f),
        in{inL.data(), inR.data()},
        out{outL.data(), outR.data()} {
    inputs.numChannels = 2;
    inputs.channelBuffers32 = in;
    outputs.numChannels = 2;
    outputs.channelBuffers32 = out;
    data.symbolicSampleSize = abi::kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputs;
    data.outputs = &outputs;
  }
};

// A component handler that counts what the plug-in does with it.
struct FakeHandler {
  abi::IComponentHandler base;
  abi::IComponentHandler2 second;
  // Starts at 1 for the test's own reference, so a handler that has been fully let go by the
  // plug-in is back at 1.
  int32_t refs = 1;
  // Counts only addRef calls through the first interface. A successful queryInterface raises
  // `refs` but not this, and a release through `second` lowers `refs` but not `releases`: query
  // then release there takes refs 1, 2, 1 with both counters still 0.
  int32_t addRefs = 0;
  int32_t releases = 0;
  std::vector<int32_t> restarts;
  int32_t dirty = 0;
  // Clear it to play a host without the second interface; queryInterface then refuses that too.
  bool offersHandler2 = true;

  FakeHandler() : base{&table()}, second{&table2()} {}
  abi::IComponentHandler* get() { return &base; }
  static FakeHandler* of(void* self) { return static_cast<FakeHandler*>(self); }
  static FakeHandler* ofSecond(void* self) {
    // `second` lies past the start of the object, so its address has to be moved back by its
    // offset before the cast; the plain cast in `of` fits only `base`.
    return reinterpret_cast<FakeHandler*>(static_cast<char*>(self) - offsetof(FakeHandler, second));
  }
  static const abi::IComponentHandlerVtbl& table() {
    static const abi::IComponentHandlerVtbl t = {
        +[](void* self, const char* iid, void** obj) -> abi::tresult {
          FakeHandler* h = of(self);
          // The only identifier answered is IComponentHandler2; others, the handler's own
          // included, get null and kNoInterface.
          if (h->offersHandler2 && abi::SameTUID(iid, abi::iid::IComponentHandler2)) {
            ++h->refs;
            *obj = &h->second;
            return abi::kResultOk;
          }
          *obj = nullptr;
          return abi::kNoInterface;
        },
        +[](void* self) -> uint32_t {
          ++of(self)->addRefs;
          return static_cast<uint32_t>(++of(self)->refs);
        },
        +[](void* self) -> uint32_t {
          ++of(self)->releases;
          // Reaching 0 destroys nothing, so the counters remain readable after the last release.
          return static_cast<uint32_t>(--of(self)->refs);
        },
        nullptr,
        nullptr,
        nullptr,
        +[](void* self, int32_t flags) -> abi::tresult {
          of(self)->restarts.push_back(flags);
          return abi::kResultOk;
        },
    };
    return t;
  }
  static const abi::IComponentHandler2Vtbl& table2() {
    static const abi::IComponentHandler2Vtbl t = {
        nullptr,
        nullptr,
        +[](void* self) -> uint32_t { return static_cast<uint32_t>(--ofSecond(self)->refs); },
        +[](void* self, abi::TBool state) -> abi::tresult {
          // Counts calls that set the dirty state; a call with state 0 succeeds but changes
          // nothing here.
          if (state) ++ofSecond(self)->dirty;
          return abi::kResultOk;
        },
        nullptr,
        nullptr,
        nullptr,
    };
    return t;
  }
};

}  // namespace hosttest
