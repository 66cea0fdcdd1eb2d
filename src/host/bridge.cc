// The component's bridge operations: look the handle up, run the core call
// behind the fault guard, and turn its result into the host's code.
#include "host/bridge.h"

#include <cstring>
#include <span>
#include <vector>

#include "host/bstream_adapter.h"
#include "host/component_registry.h"
#include "host/component_wrapper.h"
#include "host/fault_guard.h"
#include "vst3/errors.h"
#include "vst3/stream_wrapper.h"

namespace abi = tavrok::vst3::abi;
using tavrok::host::Component;
using tavrok::host::componentWrapper;
using tavrok::host::recoverPanic;
using tavrok::host::recoverPanicResult;

namespace {

// Lock-free: the audio thread starts every process call here.
std::shared_ptr<componentWrapper> lookup(std::int32_t handle) {
  // Zero and negative handles are turned away before the cast, because a negative value would
  // sign-extend into a huge key: -1 becomes 18446744073709551615 where uintptr_t has 64 bits. The
  // shared_ptr handed back is a share in the wrapper, so a caller that holds it keeps the wrapper
  // alive through its core call even if the handle is released meanwhile.
  if (handle <= 0) return nullptr;
  return tavrok::host::lookupComponent(static_cast<uintptr_t>(handle));
}

// An Error that tests true means failure. Every kind of failure becomes the same kResultFalse, so
// the host never learns the reason.
abi::tresult codeOf(const base::Error& err) { return err ? abi::kResultFalse : abi::kResultOk; }

// Reads the host's stream into memory through two stack objects. The adapter is declared first so
// that it outlives the wrapper that may read through it, since locals are destroyed in reverse
// order. A null stream is not tested here but passed on to hostStreamOf.
base::Result<std::vector<uint8_t>> readAll(abi::IBStream* stream) {
  tavrok::host::bstreamAdapter adapter(stream);
  tavrok::vst3::StreamWrapper wrapper(tavrok::host::hostStreamOf(stream, adapter));
  return wrapper.ReadAll();
}

// Counterpart of readAll, with the same need to declare the adapter before the writer. The span is
// only a view, so the caller's vector must live until this returns.
base::Error writeAll(abi::IBStream* stream, std::span<const uint8_t> bytes) {
  tavrok::host::bstreamAdapter adapter(stream);
  tavrok::vst3::StreamWriter writer(tavrok::host::hostStreamOf(stream, adapter));
  // An empty state never reaches the writer: it counts as saved when there is a stream, and as
  // NilStream when there is none.
  if (bytes.empty()) return stream != nullptr ? base::Error() : tavrok::vst3::NilStream;
  return writer.Write(bytes).error;
}

// IComponent.setState, also the road of the controller's state calls for
// processors without an editor state.
abi::tresult componentSetState(componentWrapper* w, abi::IBStream* stream) {
  // The wrapper may be null because callers pass the result of lookup without testing it first.
  if (w == nullptr || stream == nullptr) return abi::kResultFalse;
  // The whole stream is read before the component is touched, so a failed read leaves its state as
  // it was.
  base::Result<std::vector<uint8_t>> bytes = readAll(stream);
  if (!bytes.Ok()) return abi::kResultFalse;
  Component& c = w->component();
  // The old latency has to be taken before SetState, since afterwards there is nothing to compare
  // with. Components that do not report latency changes are not asked for it, and the 0 stored
  // instead is never compared.
  const bool watchLatency = c.ReportsLatencyChanges();
  const uint32_t latencyBefore = watchLatency ? c.GetLatencySamples() : 0;
  if (c.SetState(bytes.value())) return abi::kResultFalse;
  // Reached only after a successful load. With 64 samples before and 256 after, the wrapper is
  // notified; with 64 both times it is not.
  if (watchLatency && c.GetLatencySamples() != latencyBefore) w->notifyLatencyChanged();
  return abi::kResultOk;
}

// Shared by the component's getState and by the controller's when the processor has no editor
// state. The core produces its state before the stream is tested, so a null stream still costs a
// GetState call and then answers kResultFalse.
abi::tresult componentGetState(componentWrapper* w, abi::IBStream* stream) {
  if (w == nullptr) return abi::kResultFalse;
  base::Result<std::vector<uint8_t>> bytes = w->component().GetState();
  if (!bytes.Ok() || stream == nullptr) return abi::kResultFalse;
  return codeOf(writeAll(stream, bytes.value()));
}

}  // namespace

extern "C" {

abi::tresult BridgeComponentInitialize(std::int32_t handle, abi::FUnknown* context) {
  // A fault leaves the processor uninitialised, so it answers kResultFalse
  // like any other failure: reporting success would have the host go on
  // with an instance that never started.
  return recoverPanicResult("BridgeComponentInitialize", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // The host's context goes to the core as it came, null included.
    return codeOf(w->component().Initialize(context));
  });
}

// Ends the component's work but does not take the handle out of the registry; that is left to
// BridgeReleaseComponent.
abi::tresult BridgeComponentTerminate(std::int32_t handle) {
  return recoverPanicResult("BridgeComponentTerminate", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    return codeOf(w->component().Terminate());
  });
}

void BridgeComponentGetControllerClassId(std::int32_t handle, char* classId) {
  recoverPanic("BridgeComponentGetControllerClassId", [&] {
    const auto w = lookup(handle);
    if (w == nullptr) return;
    const tavrok::host::ClassID id = w->component().GetControllerClassID();
    // The buffer must have room for id.size() bytes, as no length comes with it. For an unknown
    // handle nothing is written, so the buffer keeps its earlier content.
    if (classId != nullptr) std::memcpy(classId, id.data(), id.size());
  });
}

abi::tresult BridgeComponentSetIoMode(std::int32_t handle, abi::int32 mode) {
  return recoverPanicResult("BridgeComponentSetIoMode", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // SetIOMode gives no result to convert, so any mode answers kResultOk as long as the handle is
    // known.
    w->component().SetIOMode(mode);
    return abi::kResultOk;
  });
}

abi::int32 BridgeComponentGetBusCount(std::int32_t handle, abi::MediaType type, abi::BusDirection dir) {
  return recoverPanic("BridgeComponentGetBusCount", [&]() -> abi::int32 {
    const auto w = lookup(handle);
    return w != nullptr ? w->component().GetBusCount(type, dir) : 0;
  });
}

abi::tresult BridgeComponentGetBusInfo(std::int32_t handle, abi::MediaType type, abi::BusDirection dir,
                                       abi::int32 index, abi::BusInfo* bus) {
  return recoverPanicResult("BridgeComponentGetBusInfo", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    const base::Result<tavrok::host::BusInfo> info = w->component().GetBusInfo(type, dir, index);
    // Both tests come before the first write, so on failure the host's record stays unchanged.
    if (!info.Ok() || bus == nullptr) return abi::kResultFalse;
    // Clears what the host left in the record, so that no stale bytes remain in parts the
    // assignments below do not reach.
    std::memset(bus, 0, sizeof(*bus));
    bus->mediaType = info->MediaType;
    bus->direction = info->Direction;
    bus->channelCount = info->ChannelCount;
    tavrok::host::putUTF16(bus->name, info->Name);
    bus->busType = info->BusType;
    bus->flags = info->Flags;
    return abi::kResultOk;
  });
}

abi::tresult BridgeComponentActivateBus(std::int32_t handle, abi::MediaType type, abi::BusDirection dir,
                                        abi::int32 index, abi::TBool state) {
  return recoverPanicResult("BridgeComponentActivateBus", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // TBool is an integer type, so any non-zero value counts as true, not just 1.
    return codeOf(w->component().ActivateBus(type, dir, index, state != 0));
  });
}

abi::tresult BridgeComponentSetActive(std::int32_t handle, abi::TBool state) {
  return recoverPanicResult("BridgeComponentSetActive", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    return codeOf(w->component().SetActive(state != 0));
  });
}

abi::tresult BridgeComponentSetState(std::int32_t handle, abi::IBStream* stream) {
  // The shared_ptr from lookup is a temporary that lives until the end of the full expression, so
  // the raw pointer stays valid for the whole componentSetState call. Storing the raw pointer
  // first and calling in a second statement would lose that.
  return recoverPanicResult("BridgeComponentSetState",
                            [&] { return componentSetState(lookup(handle).get(), stream); });
}

abi::tresult BridgeComponentGetState(std::int32_t handle, abi::IBStream* stream) {
  return recoverPanicResult("BridgeComponentGetState",
                            [&] { return componentGetState(lookup(handle).get(), stream); });
}

abi::tresult BridgeAudioSetBusArrangements(std::int32_t handle, abi::SpeakerArrangement* inputs,
                                           abi::int32 numIns, abi::SpeakerArrangement* outputs,
                                           abi::int32 numOuts) {
  return recoverPanicResult("BridgeAudioSetBusArrangements", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // Must run before the spans are built: a count of -1 cast to size_t would give a span of
    // enormous length. A null array is accepted with a count of 0, which means no buses in that
    // direction.
    if (numIns < 0 || numOuts < 0 || (numIns > 0 && inputs == nullptr) ||
        (numOuts > 0 && outputs == nullptr)) {
      return abi::kResultFalse;
    }
    // The spans view the host's arrays without copying them, so they are good only for the length
    // of this call.
    const std::span<const uint64_t> in(inputs, numIns > 0 ? static_cast<size_t>(numIns) : 0);
    const std::span<const uint64_t> out(outputs, numOuts > 0 ? static_cast<size_t>(numOuts) : 0);
    return codeOf(w->component().SetBusArrangements(in, out));
  });
}

abi::tresult BridgeAudioGetBusArrangement(std::int32_t handle, abi::BusDirection dir, abi::int32 index,
                                          abi::SpeakerArrangement* arr) {
  return recoverPanicResult("BridgeAudioGetBusArrangement", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    const base::Result<uint64_t> arrangement = w->component().GetBusArrangement(dir, index);
    // The host's value is written only when the core has an answer and there is a place for it.
    if (!arrangement.Ok() || arr == nullptr) return abi::kResultFalse;
    *arr = arrangement.value();
    return abi::kResultOk;
  });
}

abi::tresult BridgeAudioCanProcessSampleSize(std::int32_t handle, abi::int32 symbolicSampleSize) {
  return recoverPanicResult("BridgeAudioCanProcessSampleSize", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    return codeOf(w->component().CanProcessSampleSize(symbolicSampleSize));
  });
}

abi::uint32 BridgeAudioGetLatencySamples(std::int32_t handle) {
  return recoverPanic("BridgeAudioGetLatencySamples", [&]() -> abi::uint32 {
    const auto w = lookup(handle);
    return w != nullptr ? w->component().GetLatencySamples() : 0;
  });
}

abi::tresult BridgeAudioSetupProcessing(std::int32_t handle, abi::ProcessSetup* setup) {
  return recoverPanicResult("BridgeAudioSetupProcessing", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // A missing setup is passed to the core as null, so the core decides the answer rather than
    // the bridge.
    if (setup == nullptr) return codeOf(w->component().SetupProcessing(nullptr));
    // The fields are filled by position, so their order here must match the declaration of
    // host::ProcessSetup. The copy lives on this stack frame, and the pointer given to the core
    // ends with the call.
    const tavrok::host::ProcessSetup copy{setup->processMode, setup->symbolicSampleSize,
                                          setup->maxSamplesPerBlock, setup->sampleRate};
    return codeOf(w->component().SetupProcessing(&copy));
  });
}

abi::tresult BridgeAudioSetProcessing(std::int32_t handle, abi::TBool state) {
  return recoverPanicResult("BridgeAudioSetProcessing", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    return codeOf(w->component().SetProcessing(state != 0));
  });
}

// Uses recoverPanic where the other operations with a tresult use recoverPanicResult. A fault here
// therefore reads as success, while an error returned by the core still answers kResultFalse.
abi::tresult BridgeAudioProcess(std::int32_t handle, abi::ProcessData* data) {
  // A fault answers 0: the host goes on with the next block.
  return recoverPanic("BridgeAudioProcess", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // The block data goes through untouched and untested, so a null pointer reaches the core's
    // Process.
    return codeOf(w->component().Process(data));
  });
}

abi::uint32 BridgeAudioGetTailSamples(std::int32_t handle) {
  return recoverPanic("BridgeAudioGetTailSamples", [&]() -> abi::uint32 {
    const auto w = lookup(handle);
    return w != nullptr ? w->component().GetTailSamples() : 0;
  });
}

abi::tresult BridgeEditControllerSetComponentState(std::int32_t handle, abi::IBStream* stream) {
  return recoverPanicResult("BridgeEditControllerSetComponentState", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    // Only the trace needs a known handle; componentSetState answers kResultFalse for a null
    // wrapper by itself.
    if (w != nullptr) w->traceHostCall("IEditController.setComponentState", 0);
    // Takes the same path as BridgeComponentSetState, so the state is loaded into the component
    // and a changed latency is notified here too.
    return componentSetState(w.get(), stream);
  });
}

abi::tresult BridgeEditControllerSetState(std::int32_t handle, abi::IBStream* stream) {
  return recoverPanicResult("BridgeEditControllerSetState", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    w->traceHostCall("IEditController.setState", 0);
    Component& c = w->component();
    // Without an editor state, the controller's state is the processor's own.
    // BridgeEditControllerGetState makes the same choice, and the two must stay in step, or a
    // saved state would be loaded by the wrong reader.
    if (!c.HasEditorState()) return componentSetState(w.get(), stream);
    base::Result<std::vector<uint8_t>> bytes = readAll(stream);
    if (!bytes.Ok()) return abi::kResultFalse;
    // An editor state is loaded without the latency comparison that componentSetState makes.
    return codeOf(c.LoadEditorState(bytes.value()));
  });
}

abi::tresult BridgeEditControllerGetState(std::int32_t handle, abi::IBStream* stream) {
  return recoverPanicResult("BridgeEditControllerGetState", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    w->traceHostCall("IEditController.getState", 0);
    Component& c = w->component();
    if (!c.HasEditorState()) return componentGetState(w.get(), stream);
    base::Result<std::vector<uint8_t>> bytes = c.SaveEditorState();
    if (!bytes.Ok()) return abi::kResultFalse;
    // Unlike the fallback path, no test of the stream is needed before this call for an empty
    // state, because writeAll reports NilStream itself.
    return codeOf(writeAll(stream, bytes.value()));
  });
}

abi::int32 BridgeEditControllerGetParameterCount(std::int32_t handle) {
  return recoverPanic("BridgeEditControllerGetParameterCount", [&]() -> abi::int32 {
    const auto w = lookup(handle);
    return w != nullptr ? w->component().GetParameterCount() : 0;
  });
}

abi::tresult BridgeEditControllerGetParameterInfo(std::int32_t handle, abi::int32 index,
                                                  abi::ParameterInfo* info) {
  return recoverPanicResult("BridgeEditControllerGetParameterInfo", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    const base::Result<tavrok::host::ParameterInfo> p = w->component().GetParameterInfo(index);
    // As with the bus record, the host's memory is written only after both tests have passed.
    if (!p.Ok() || info == nullptr) return abi::kResultFalse;
    std::memset(info, 0, sizeof(*info));
    info->id = p->ID;
    tavrok::host::putUTF16(info->title, p->Title);
    tavrok::host::putUTF16(info->shortTitle, p->ShortTitle);
    tavrok::host::putUTF16(info->units, p->Units);
    info->stepCount = p->StepCount;
    info->defaultNormalizedValue = p->DefaultValue;
    info->unitId = p->UnitID;
    info->flags = p->Flags;
    return abi::kResultOk;
  });
}

abi::tresult BridgeEditControllerGetParamStringByValue(std::int32_t handle, abi::ParamID id,
                                                       abi::TChar* string, abi::ParamValue value) {
  return recoverPanicResult("BridgeEditControllerGetParamStringByValue", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    const base::Result<std::string> text = w->component().GetParamStringByValue(id, value);
    if (!text.Ok()) return abi::kResultFalse;
    // A null buffer is not an error here: the call still answers kResultOk when the core could
    // format the value. No length is passed, so the buffer must have the 128 units the header asks
    // for.
    if (string != nullptr) tavrok::host::putUTF16(string, text.value());
    return abi::kResultOk;
  });
}

abi::tresult BridgeEditControllerGetParamValueByString(std::int32_t handle, abi::ParamID id,
                                                       abi::TChar* string, abi::ParamValue* value) {
  return recoverPanicResult("BridgeEditControllerGetParamValueByString", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // The host's text is converted and parsed before the output pointer is tested.
    const base::Result<double> parsed =
        w->component().GetParamValueByString(id, tavrok::host::takeUTF16(string));
    // Nowhere to put the value is as much a failure as no value.
    if (!parsed.Ok() || value == nullptr) return abi::kResultFalse;
    *value = parsed.value();
    return abi::kResultOk;
  });
}

abi::ParamValue BridgeEditControllerNormalizedParamToPlain(std::int32_t handle, abi::ParamID id,
                                                           abi::ParamValue value) {
  return recoverPanic("BridgeEditControllerNormalizedParamToPlain", [&]() -> abi::ParamValue {
    const auto w = lookup(handle);
    // For an unknown handle the value comes back unchanged, as if plain and normalized were the
    // same scale: 0.25 in gives 0.25 out. BridgeEditControllerPlainParamToNormalized does
    // likewise.
    return w != nullptr ? w->component().NormalizedParamToPlain(id, value) : value;
  });
}

abi::ParamValue BridgeEditControllerPlainParamToNormalized(std::int32_t handle, abi::ParamID id,
                                                           abi::ParamValue value) {
  return recoverPanic("BridgeEditControllerPlainParamToNormalized", [&]() -> abi::ParamValue {
    const auto w = lookup(handle);
    return w != nullptr ? w->component().PlainParamToNormalized(id, value) : value;
  });
}

abi::ParamValue BridgeEditControllerGetParamNormalized(std::int32_t handle, abi::ParamID id) {
  return recoverPanic("BridgeEditControllerGetParamNormalized", [&]() -> abi::ParamValue {
    const auto w = lookup(handle);
    // An unknown handle reads as 0.0, which the host cannot tell from a parameter that really
    // stands at 0.0.
    return w != nullptr ? w->component().GetParamNormalized(id) : 0.0;
  });
}

abi::tresult BridgeEditControllerSetParamNormalized(std::int32_t handle, abi::ParamID id,
                                                    abi::ParamValue value) {
  return recoverPanicResult("BridgeEditControllerSetParamNormalized", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    return codeOf(w->component().SetParamNormalized(id, value));
  });
}

abi::tresult BridgeEditControllerSetComponentHandler(std::int32_t handle, abi::IComponentHandler* handler) {
  return recoverPanicResult("BridgeEditControllerSetComponentHandler", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr) return abi::kResultFalse;
    // The traced number tells whether the host gave a handler (1) or null (0).
    w->traceHostCall("IEditController.setComponentHandler", handler != nullptr ? 1 : 0);
    // Null is passed on as well and not refused, so the wrapper sees every change the host makes.
    w->setComponentHandler(handler);
    return abi::kResultOk;
  });
}

abi::int32 BridgeHasMIDIControllerMapping(std::int32_t handle) {
  return recoverPanic("BridgeHasMIDIControllerMapping", [&]() -> abi::int32 {
    const auto w = lookup(handle);
    return w != nullptr && w->component().HasMIDIControllerMapping() ? 1 : 0;
  });
}

abi::tresult BridgeGetMIDIControllerAssignment(std::int32_t handle, abi::int32 busIndex, abi::int16 channel,
                                               abi::CtrlNumber controller, abi::ParamID* id) {
  return recoverPanicResult("BridgeGetMIDIControllerAssignment", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    // The output pointer is tested before the core is asked, so without a place for the answer no
    // lookup of the assignment is made.
    if (w == nullptr || id == nullptr) return abi::kResultFalse;
    const std::optional<uint32_t> p =
        w->component().GetMIDIControllerAssignment(busIndex, channel, controller);
    // Tests whether an assignment exists, not its value, so a parameter whose ID is 0 is still
    // reported as assigned.
    if (!p) return abi::kResultFalse;
    *id = *p;
    return abi::kResultOk;
  });
}

abi::int32 BridgeFactoryProgramListCount(std::int32_t handle) {
  return recoverPanic("BridgeFactoryProgramListCount", [&]() -> abi::int32 {
    const auto w = lookup(handle);
    // The answer is a yes or no in the form of a count: a component has either one factory list or
    // none.
    return w != nullptr && w->component().HasFactoryPrograms() ? 1 : 0;
  });
}

abi::tresult BridgeFactoryProgramListInfo(std::int32_t handle, abi::ProgramListInfo* info) {
  return recoverPanicResult("BridgeFactoryProgramListInfo", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr || info == nullptr) return abi::kResultFalse;
    const std::optional<tavrok::host::ProgramListInfo> list = w->component().FactoryProgramListInfo();
    // Leaves the host's record untouched when there is no list; clearing starts only after this
    // test.
    if (!list) return abi::kResultFalse;
    std::memset(info, 0, sizeof(*info));
    info->id = list->ID;
    tavrok::host::putUTF16(info->name, list->Name);
    info->programCount = list->ProgramCount;
    return abi::kResultOk;
  });
}

abi::tresult BridgeFactoryProgramName(std::int32_t handle, abi::ProgramListID listId, abi::int32 programIndex,
                                      abi::TChar* name) {
  return recoverPanicResult("BridgeFactoryProgramName", [&]() -> abi::tresult {
    const auto w = lookup(handle);
    if (w == nullptr || name == nullptr) return abi::kResultFalse;
    // The list and index are not checked here; the core answers with no value for a program it
    // cannot name. An empty name is still a value, so it is written and answers kResultOk.
    const std::optional<std::string> text = w->component().FactoryProgramName(listId, programIndex);
    if (!text) return abi::kResultFalse;
    tavrok::host::putUTF16(name, *text);
    return abi::kResultOk;
  });
}

}  // extern "C"
