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

namespace componenttest {

namespace abi = tavrok::vst3::abi;
namespace bus = tavrok::bus;
namespace midi = tavrok::midi;
namespace param = tavrok::param;
namespace plugin = tavrok::plugin;
namespace process = tavrok::process;

inline constexpr uint32_t kParamA = 10;
inline constexpr uint32_t kParamB = 11;
inline constexpr uint32_t kParamC = 12;
inline constexpr uint32_t kParamD = 13;

// What the processor saw in one ProcessAudio call.
struct Piece {
  int64_t num_samples = 0;
  double a = 0, b = 0, c = 0, d = 0;  // normalised values of A..D during the call
  size_t input_channels = 0;
  size_t output_channels = 0;
  float* first_output = nullptr;  // data of the first output channel
  process::TransportInfo transport;
  size_t event_count = 0;
  midi::Event first_event;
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
  explicit RecordingProcessor(bool note_output = false) {
    std::vector<bus::Info> audio = {
        bus::Info::New(bus::MediaType::kAudio, bus::Direction::kInput, 2, "Stereo In", bus::Type::kMain,
                       true),
        bus::Info::New(bus::MediaType::kAudio, bus::Direction::kOutput, 2, "Stereo Out", bus::Type::kMain,
                       true),
    };
    std::vector<bus::Info> events;
    if (note_output) {
      events.push_back(bus::Info::New(bus::MediaType::kEvent, bus::Direction::kOutput, 16, "Notes Out",
                                      bus::Type::kMain, true));
    }
    config = bus::Configuration(std::move(audio), std::move(events));
    const std::pair<uint32_t, const char*> params[] = {
        {kParamA, "A"}, {kParamB, "B"}, {kParamC, "C"}, {kParamD, "D"}};
    for (const auto& [id, name] : params) {
      auto built = param::New(id, name).TryBuild();
      (void)registry.Add({built.param});
    }
    pieces.reserve(1024);
    calls.reserve(4096);
    automation.reserve(1024);
  }

  bus::Configuration* GetBuses() override { return &config; }
  int32_t GetLatencySamples() override { return latency; }
  param::Registry* GetParameters() override { return &registry; }
  int32_t GetTailSamples() override { return 7; }
  base::Error Initialize(double sample_rate, int32_t max_block_size) override {
    initializations.emplace_back(sample_rate, max_block_size);
    return fail_initialize ? base::Error::New("no initialise") : base::Error();
  }
  void ProcessAudio(process::Context& ctx) override {
    if (throw_in_process) throw std::runtime_error("boom");
    Piece p;
    p.num_samples = ctx.NumSamples();
    p.a = ctx.Param(kParamA).value_or(-1);
    p.b = ctx.Param(kParamB).value_or(-1);
    p.c = ctx.Param(kParamC).value_or(-1);
    p.d = ctx.Param(kParamD).value_or(-1);
    p.input_channels = ctx.input.size();
    p.output_channels = ctx.output.size();
    p.first_output = ctx.output.empty() ? nullptr : ctx.output[0].data();
    p.transport = ctx.transport;
    p.event_count = ctx.Events().Input().Size();
    if (p.event_count > 0) p.first_event = ctx.Events().Input().Events()[0];
    if (pieces.size() < pieces.capacity()) pieces.push_back(p);
    for (const EmittedNote& note : emit) ctx.Events().Output().Add(note.event);
    // Output = input * 2, to show the views reach the host's memory.
    for (size_t ch = 0; ch < std::min(ctx.input.size(), ctx.output.size()); ++ch) {
      for (size_t i = 0; i < ctx.output[ch].size() && i < ctx.input[ch].size(); ++i) {
        ctx.output[ch][i] = ctx.input[ch][i] * 2.0f;
      }
    }
  }
  base::Error SetActive(bool on) override {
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
  std::vector<EmittedNote> emit;
  std::vector<std::pair<double, int32_t>> initializations;
  std::vector<bool> activations;
  int32_t latency = 0;
  bool throw_in_process = false;
  bool fail_initialize = false;
};

// ---- Host objects ----------------------------------------------------------

// One parameter's queue of points.
struct FakeQueue {
  abi::IParamValueQueue base;
  abi::ParamID id = 0;
  std::vector<std::pair<int32_t, double>> points;

  FakeQueue(abi::ParamID param_id, std::vector<std::pair<int32_t, double>> pts)
      : base{&Table()}, id(param_id), points(std::move(pts)) {}
  static const abi::IParamValueQueueVtbl& Table() {
    static const abi::IParamValueQueueVtbl kT = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self) { return static_cast<FakeQueue*>(self)->id; },
        +[](void* self) { return static_cast<int32_t>(static_cast<FakeQueue*>(self)->points.size()); },
        +[](void* self, int32_t index, int32_t* offset, double* value) -> abi::tresult {
          auto* q = static_cast<FakeQueue*>(self);
          if (index < 0 || static_cast<size_t>(index) >= q->points.size()) return abi::kInvalidArgument;
          *offset = q->points[static_cast<size_t>(index)].first;
          *value = q->points[static_cast<size_t>(index)].second;
          return abi::kResultOk;
        },
        nullptr,
    };
    return kT;
  }
};

// The block's parameter changes: queues in the order given.
struct FakeChanges {
  abi::IParameterChanges base;
  std::vector<std::unique_ptr<FakeQueue>> queues;

  FakeChanges() : base{&Table()} {}
  FakeChanges& Add(abi::ParamID id, std::vector<std::pair<int32_t, double>> points) {
    queues.push_back(std::make_unique<FakeQueue>(id, std::move(points)));
    return *this;
  }
  abi::IParameterChanges* Get() { return &base; }
  static const abi::IParameterChangesVtbl& Table() {
    static const abi::IParameterChangesVtbl kT = {
        nullptr,
        nullptr,
        nullptr,
        +[](void* self) { return static_cast<int32_t>(static_cast<FakeChanges*>(self)->queues.size()); },
        +[](void* self, int32_t index) -> abi::IParamValueQueue* {
          auto* c = static_cast<FakeChanges*>(self);
          if (index < 0 || static_cast<size_t>(index) >= c->queues.size()) return nullptr;
          return &c->queues[static_cast<size_t>(index)]->base;
        },
        nullptr,
    };
    return kT;
  }
};

// An event list: input events to hand out, added events collected.
struct FakeEvents {
  abi::IEventList base;
  std::vector<abi::Event> events;
  std::vector<abi::Event> added;

  FakeEvents() : base{&Table()} { added.reserve(1024); }
  abi::IEventList* Get() { return &base; }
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
    e.noteOff = abi::NoteOffEvent{channel, pitch, velocity, -1, 0.0f};
    return e;
  }
  static const abi::IEventListVtbl& Table() {
    static const abi::IEventListVtbl kT = {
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
          if (l->added.size() < l->added.capacity()) l->added.push_back(*e);
          return abi::kResultOk;
        },
    };
    return kT;
  }
};

// Stereo host buffers of one block.
struct StereoBlock {
  std::vector<float> in_l, in_r, out_l, out_r;
  float* in[2];
  float* out[2];
  abi::AudioBusBuffers inputs{};
  abi::AudioBusBuffers outputs{};
  abi::ProcessData data{};

  explicit StereoBlock(int32_t n)
      : in_l(static_cast<size_t>(n), 1.0f),
        in_r(static_cast<size_t>(n), 1.0f),
        out_l(static_cast<size_t>(n), 0.0f),
        out_r(static_cast<size_t>(n), 0.0f),
        in{in_l.data(), in_r.data()},
        out{out_l.data(), out_r.data()} {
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
  int32_t refs = 1;
  int32_t add_refs = 0;
  int32_t releases = 0;
  std::vector<int32_t> restarts;
  int32_t dirty = 0;
  bool offers_handler2 = true;

  FakeHandler() : base{&Table()}, second{&Table2()} {}
  abi::IComponentHandler* Get() { return &base; }
  static FakeHandler* Of(void* self) { return static_cast<FakeHandler*>(self); }
  static FakeHandler* OfSecond(void* self) {
    return reinterpret_cast<FakeHandler*>(static_cast<char*>(self) - offsetof(FakeHandler, second));
  }
  static const abi::IComponentHandlerVtbl& Table() {
    static const abi::IComponentHandlerVtbl kT = {
        +[](void* self, const char* iid, void** obj) -> abi::tresult {
          FakeHandler* h = Of(self);
          if (h->offers_handler2 && abi::SameTUID(iid, abi::iid::IComponentHandler2)) {
            ++h->refs;
            *obj = &h->second;
            return abi::kResultOk;
          }
          *obj = nullptr;
          return abi::kNoInterface;
        },
        +[](void* self) -> uint32_t {
          ++Of(self)->add_refs;
          return static_cast<uint32_t>(++Of(self)->refs);
        },
        +[](void* self) -> uint32_t {
          ++Of(self)->releases;
          return static_cast<uint32_t>(--Of(self)->refs);
        },
        nullptr,
        nullptr,
        nullptr,
        +[](void* self, int32_t flags) -> abi::tresult {
          Of(self)->restarts.push_back(flags);
          return abi::kResultOk;
        },
    };
    return kT;
  }
  static const abi::IComponentHandler2Vtbl& Table2() {
    static const abi::IComponentHandler2Vtbl kT = {
        nullptr,
        nullptr,
        +[](void* self) -> uint32_t { return static_cast<uint32_t>(--OfSecond(self)->refs); },
        +[](void* self, abi::TBool state) -> abi::tresult {
          if (state) ++OfSecond(self)->dirty;
          return abi::kResultOk;
        },
        nullptr,
        nullptr,
        nullptr,
    };
    return kT;
  }
};

}  // namespace componenttest
