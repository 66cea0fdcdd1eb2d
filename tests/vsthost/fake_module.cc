// A tiny plug-in module for the test host's own tests: one factory, one
// class "Fake Gain" whose component doubles its stereo input (times a gain
// that parameter 7 sets) and answers each input note-on with a note-off.
// It implements the binary interface by hand, so the host's loading,
// querying, reference counting and processing paths run against a module
// whose behaviour the tests know exactly.
//
// Built as a bundle (FakeModule.vst3) and, with VSTHOST_FAKE_NO_ENTRY, as a
// library without ModuleEntry/ModuleExit.
#include <atomic>
#include <cstring>

#include "vst3/abi/abi.h"

namespace abi = tavrok::vst3::abi;

namespace {

// The only class id that the factory reports and that its create function accepts.
constexpr abi::TUID kFakeClassId = abi::MakeTUID(0x46414B45, 0x4741494E, 0x00000001, 0x00000002);

// Raised when the factory creates a component and lowered when the last reference goes, so a value
// above zero after a test means a reference was kept.
std::atomic<int> live_components{0};
std::atomic<int> entry_calls{0};
std::atomic<int> exit_calls{0};

// Declared early because Part points to its owner while FakeComponent contains Parts by value.
struct FakeComponent;

// One interface as the host sees it. The host holds the address of face and passes it back as
// self, so face must stay the first member and owner must follow it directly; Owner() depends on
// that layout for both interfaces.
template <class Interface>
struct Part {
  Interface face;
  FakeComponent* owner;
};

// Both interfaces share one object and one count, so a reference taken through either keeps both
// alive. The count starts at 1 for the creator, which the factory gives back after its query.
struct FakeComponent {
  Part<abi::IComponent> component;
  Part<abi::IAudioProcessor> processor;
  std::atomic<abi::uint32> refs{1};
  bool initialized = false;
  bool processing = false;
  float gain = 2.0f;
};

FakeComponent* Owner(void* self) {
  // Both parts start with the interface, followed by the owner.
  return static_cast<Part<abi::IComponent>*>(self)->owner;
}

// Serves both tables, so asking either interface for FUnknown yields the same pointer, as COM
// identity requires. IPluginBase is answered with the component because the IComponent table
// begins with the base functions.
abi::tresult QueryInterface(void* self, const char* iid, void** obj) {
  FakeComponent* c = Owner(self);
  *obj = nullptr;
  if (abi::SameTUID(iid, abi::iid::FUnknown) || abi::SameTUID(iid, abi::iid::IPluginBase) ||
      abi::SameTUID(iid, abi::iid::IComponent)) {
    *obj = &c->component;
  } else if (abi::SameTUID(iid, abi::iid::IAudioProcessor)) {
    *obj = &c->processor;
  } else {
    // Returns before the count is raised, so a failed query leaves no reference to give back.
    return abi::kNoInterface;
  }
  c->refs.fetch_add(1);
  return abi::kResultOk;
}

abi::uint32 AddRef(void* self) { return Owner(self)->refs.fetch_add(1) + 1; }

abi::uint32 Release(void* self) {
  FakeComponent* c = Owner(self);
  // fetch_sub returns the old value, hence the - 1. The result is kept in a local because c may be
  // gone by the time it is returned.
  const abi::uint32 left = c->refs.fetch_sub(1) - 1;
  if (left == 0) {
    delete c;
    live_components.fetch_sub(1);
  }
  return left;
}

abi::tresult ReadAll(abi::IBStream* stream, void* buffer, abi::int32 size) {
  // Loops: a host stream may deliver fewer bytes than asked.
  auto* bytes = static_cast<char*>(buffer);
  while (size > 0) {
    abi::int32 got = 0;
    if (stream->vtbl->read(stream, bytes, size, &got) != abi::kResultOk) return abi::kResultFalse;
    // A stream at its end may report success with 0 bytes; without this check the loop would never
    // finish.
    if (got <= 0) return abi::kResultFalse;
    bytes += got;
    size -= got;
  }
  return abi::kResultOk;
}

// Entries are matched by position, so their order must follow IComponentVtbl. The component
// reports one audio bus in each direction and none for other media types.
const abi::IComponentVtbl kComponentVtbl = {
    QueryInterface,
    AddRef,
    Release,
    [](void* self, abi::FUnknown*) {
      // The flag lives in the shared owner, where the processor's setup function reads it and
      // refuses with kNotInitialized if it is unset.
      Owner(self)->initialized = true;
      return abi::kResultOk;
    },
    [](void* self) {
      Owner(self)->initialized = false;
      return abi::kResultOk;
    },
    [](void*, char*) { return abi::kNotImplemented; },
    [](void*, abi::int32) { return abi::kResultOk; },
    [](void*, abi::MediaType type, abi::BusDirection) { return type == abi::kAudio ? 1 : 0; },
    [](void*, abi::MediaType, abi::BusDirection, abi::int32, abi::BusInfo*) { return abi::kResultFalse; },
    [](void*, abi::RoutingInfo*, abi::RoutingInfo*) { return abi::kNotImplemented; },
    [](void*, abi::MediaType, abi::BusDirection, abi::int32, abi::TBool) { return abi::kResultOk; },
    [](void*, abi::TBool) { return abi::kResultOk; },
    [](void* self, abi::IBStream* stream) {
      if (stream == nullptr) return abi::kInvalidArgument;
      // Read into a local first, so a stream that fails or ends early leaves the current gain
      // unchanged. The state is just the raw bytes of one float, the same form that the save
      // function below writes.
      float gain = 0;
      if (ReadAll(stream, &gain, sizeof gain) != abi::kResultOk) return abi::kResultFalse;
      Owner(self)->gain = gain;
      return abi::kResultOk;
    },
    [](void* self, abi::IBStream* stream) {
      if (stream == nullptr) return abi::kInvalidArgument;
      abi::int32 written = 0;
      float gain = Owner(self)->gain;
      if (stream->vtbl->write(stream, &gain, sizeof gain, &written) != abi::kResultOk)
        return abi::kResultFalse;
      // A host may report success for a partial write, so the count is checked as well.
      return written == sizeof gain ? abi::kResultOk : abi::kResultFalse;
    },
};

// Parameters come first, then events, then audio, so a gain change in this block already applies
// to its first sample.
abi::tresult Process(FakeComponent* c, abi::ProcessData* data) {
  if (data == nullptr || data->symbolicSampleSize != abi::kSample32) return abi::kResultFalse;
  if (abi::IParameterChanges* changes = data->inputParameterChanges) {
    const abi::int32 count = changes->vtbl->getParameterCount(changes);
    for (abi::int32 i = 0; i < count; ++i) {
      abi::IParamValueQueue* queue = changes->vtbl->getParameterData(changes, i);
      if (queue == nullptr || queue->vtbl->getParameterId(queue) != 7) continue;
      abi::int32 offset = 0;
      abi::ParamValue value = 0;
      const abi::int32 points = queue->vtbl->getPointCount(queue);
      // Only the last point in the queue counts and its offset is ignored: the block has one gain,
      // not a ramp.
      if (points > 0 && queue->vtbl->getPoint(queue, points - 1, &offset, &value) == abi::kResultOk) {
        // Maps the normalized range 0 to 1 onto a gain of 0 to 4; 0.5 gives 2.0, the initial gain.
        c->gain = static_cast<float>(value * 4.0);
      }
    }
  }
  if (data->inputEvents != nullptr && data->outputEvents != nullptr) {
    const abi::int32 count = data->inputEvents->vtbl->getEventCount(data->inputEvents);
    for (abi::int32 i = 0; i < count; ++i) {
      abi::Event event{};
      if (data->inputEvents->vtbl->getEvent(data->inputEvents, i, &event) != abi::kResultOk) continue;
      if (event.type != abi::kNoteOnEvent) continue;
      abi::Event off{};
      // Offset, channel, pitch and note id are copied so that the note-off pairs with its note-on;
      // the remaining fields stay zero.
      off.sampleOffset = event.sampleOffset;
      off.type = abi::kNoteOffEvent;
      off.noteOff.channel = event.noteOn.channel;
      off.noteOff.pitch = event.noteOn.pitch;
      off.noteOff.noteId = event.noteOn.noteId;
      data->outputEvents->vtbl->addEvent(data->outputEvents, &off);
    }
  }
  // A call without audio buses still succeeds, since parameters and events have been handled by
  // now.
  if (data->numInputs < 1 || data->numOutputs < 1 || data->inputs == nullptr || data->outputs == nullptr) {
    return abi::kResultOk;
  }
  const abi::AudioBusBuffers& in = data->inputs[0];
  const abi::AudioBusBuffers& out = data->outputs[0];
  // The smaller count keeps both channel arrays in range: 2 inputs and 1 output process 1 channel.
  const abi::int32 channels = in.numChannels < out.numChannels ? in.numChannels : out.numChannels;
  for (abi::int32 ch = 0; ch < channels; ++ch) {
    for (abi::int32 i = 0; i < data->numSamples; ++i) {
      out.channelBuffers32[ch][i] = in.channelBuffers32[ch][i] * c->gain;
    }
  }
  return abi::kResultOk;
}

const abi::IAudioProcessorVtbl kProcessorVtbl = {
    QueryInterface,
    AddRef,
    Release,
    [](void*, abi::SpeakerArrangement*, abi::int32, abi::SpeakerArrangement*, abi::int32) {
      return abi::kResultOk;
    },
    [](void*, abi::BusDirection, abi::int32, abi::SpeakerArrangement* arr) {
      *arr = abi::kStereo;
      return abi::kResultOk;
    },
    [](void*, abi::int32 size) { return size == abi::kSample32 ? abi::kResultOk : abi::kResultFalse; },
    [](void*) { return abi::uint32{0}; },
    [](void* self, abi::ProcessSetup* setup) {
      if (setup == nullptr) return abi::kInvalidArgument;
      return Owner(self)->initialized ? abi::kResultOk : abi::kNotInitialized;
    },
    [](void* self, abi::TBool state) {
      Owner(self)->processing = state != 0;
      return abi::kResultOk;
    },
    [](void* self, abi::ProcessData* data) { return Process(Owner(self), data); },
    [](void*) { return abi::uint32{0}; },
};

// A single static object that is never deleted. Its count starts at 0 and serves only to show
// whether references balance.
struct FakeFactory {
  abi::IPluginFactory face;
  std::atomic<abi::uint32> refs{0};
};

FakeFactory factory;

const abi::IPluginFactoryVtbl kFactoryVtbl = {
    [](void*, const char* iid, void** obj) {
      *obj = nullptr;
      if (!abi::SameTUID(iid, abi::iid::FUnknown) && !abi::SameTUID(iid, abi::iid::IPluginFactory)) {
        return abi::kNoInterface;
      }
      factory.refs.fetch_add(1);
      *obj = &factory.face;
      return abi::kResultOk;
    },
    [](void*) { return factory.refs.fetch_add(1) + 1; },
    [](void*) { return factory.refs.fetch_sub(1) - 1; },
    [](void*, abi::PFactoryInfo* info) {
      // Clears the fields not set below and keeps leftover bytes from reaching the host.
      std::memset(info, 0, sizeof *info);
      std::strcpy(info->vendor, "Fake Vendor");
      std::strcpy(info->url, "https://fake.invalid");
      info->flags = abi::kUnicode;
      return abi::kResultOk;
    },
    [](void*) { return abi::int32{1}; },
    [](void*, abi::int32 index, abi::PClassInfo* info) {
      if (index != 0) return abi::kResultFalse;
      std::memset(info, 0, sizeof *info);
      info->cid = kFakeClassId;
      info->cardinality = abi::kManyInstances;
      std::strcpy(info->category, abi::kVstAudioEffectClass);
      std::strcpy(info->name, "Fake Gain");
      return abi::kResultOk;
    },
    [](void*, abi::FIDString cid, abi::FIDString iid, void** obj) {
      *obj = nullptr;
      if (!abi::SameTUID(cid, kFakeClassId)) return abi::kNoInterface;
      auto* c = new FakeComponent;
      c->component = {{&kComponentVtbl}, c};
      c->processor = {{&kProcessorVtbl}, c};
      live_components.fetch_add(1);
      // The new object has count 1; a successful query makes it 2 and Release leaves 1 for the
      // host. If the query fails, Release takes 1 to 0, which deletes the object and lowers the
      // live count again.
      const abi::tresult result = QueryInterface(&c->component, iid, obj);
      Release(&c->component);
      return result;
    },
};

}  // namespace

#if defined(_WIN32)
// C linkage keeps the names unmangled, so a host can look them up by their plain text.
#define FAKE_EXPORT extern "C" __declspec(dllexport)
#else
#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))
#endif

FAKE_EXPORT abi::IPluginFactory* GetPluginFactory() {
  // Set here because the table is defined after the factory object that its functions use.
  // Repeated calls store the same pointer, but each adds a reference that the caller must release.
  factory.face.vtbl = &kFactoryVtbl;
  factory.refs.fetch_add(1);
  return &factory.face;
}

// What the tests read back through Module::FindSymbol.
FAKE_EXPORT int FakeModuleLiveComponents() { return live_components.load(); }
FAKE_EXPORT int FakeModuleEntryCalls() { return entry_calls.load(); }
FAKE_EXPORT int FakeModuleExitCalls() { return exit_calls.load(); }
FAKE_EXPORT unsigned FakeModuleFactoryRefs() { return factory.refs.load(); }

#if !defined(VSTHOST_FAKE_NO_ENTRY) && defined(_WIN32)
FAKE_EXPORT bool InitDll() {
  entry_calls.fetch_add(1);
  return true;
}
FAKE_EXPORT bool ExitDll() {
  exit_calls.fetch_add(1);
  return true;
}
#elif !defined(VSTHOST_FAKE_NO_ENTRY)
FAKE_EXPORT bool ModuleEntry(void*) {
  entry_calls.fetch_add(1);
  return true;
}
FAKE_EXPORT bool ModuleExit() {
  exit_calls.fetch_add(1);
  return true;
}
#endif
