// Calls from the core into objects the host owns: parameter queues, event
// lists, bus buffers and the component handler. Each call tolerates a null
// object, a null function table and a missing slot, and then answers a
// neutral value, so that a half-built host object cannot crash the core.
#pragma once

#include <cstdint>

#include "vst3/abi/component_handler.h"
#include "vst3/abi/event.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/process_data.h"

namespace tavrok::component {

namespace abi = vst3::abi;

// [audio-thread] The parameter queues of one block; 0 / null when missing.
int32_t GetParameterChangeCount(abi::IParameterChanges* changes);
abi::IParamValueQueue* GetParameterData(abi::IParameterChanges* changes, int32_t index);
abi::ParamID GetParameterId(abi::IParamValueQueue* queue);
int32_t GetPointCount(abi::IParamValueQueue* queue);
// `value` is written only when the host answers 0; the host's answer is
// returned, and 1 when anything is missing (null pointers included).
abi::tresult GetPoint(abi::IParamValueQueue* queue, int32_t index, int32_t* sample_offset, double* value);

// [audio-thread] The events of one block; 0 / 1 when missing.
int32_t GetEventCount(abi::IEventList* list);
abi::tresult GetEvent(abi::IEventList* list, int32_t index, abi::Event* event);
inline uint16_t GetEventType(const abi::Event& event) { return event.type; }
inline const abi::NoteOnEvent& GetNoteOnEvent(const abi::Event& event) { return event.noteOn; }
inline const abi::NoteOffEvent& GetNoteOffEvent(const abi::Event& event) { return event.noteOff; }
inline float** GetChannelBuffers32(const abi::AudioBusBuffers& bus) { return bus.channelBuffers32; }
inline double** GetChannelBuffers64(const abi::AudioBusBuffers& bus) { return bus.channelBuffers64; }
// Adds one note on bus 0 with a MIDI velocity (0..127) turned into 0..1;
// the host's answer is not looked at. [audio-thread]
void AddOutputNote(abi::IEventList* list, int32_t sample_offset, int16_t channel, int16_t pitch,
                   uint8_t velocity, bool note_on);

// [thread-safe] Reference counting of any host object; nothing when missing.
void FunknownAddRef(void* object);
void FunknownRelease(void* object);

// [main-thread] Notifications through the host's component handler.
// restartComponent(kLatencyChanged); the answer is not used.
void ComponentHandlerLatencyChanged(abi::IComponentHandler* handler);
// restartComponent(kParamValuesChanged | kParamTitlesChanged); the answer is
// not used.
void ComponentHandlerParametersChanged(abi::IComponentHandler* handler);
// setDirty(true) through the handler's IComponentHandler2; 3 when the host
// offers none.
abi::tresult ComponentHandlerSetDirty(abi::IComponentHandler* handler);
// 1 when missing.
abi::tresult ComponentHandlerBeginEdit(abi::IComponentHandler* handler, abi::ParamID id);
abi::tresult ComponentHandlerPerformEdit(abi::IComponentHandler* handler, abi::ParamID id, double value);
abi::tresult ComponentHandlerEndEdit(abi::IComponentHandler* handler, abi::ParamID id);

}  // namespace tavrok::component
