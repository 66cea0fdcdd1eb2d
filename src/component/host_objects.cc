/*
 * Calls the host's interface objects through their function tables, checking the object, its table
 * and the entry before each call. When one of them is missing, counts come back as 0, pointers as
 * null and results as kResultFalse or kNotImplemented, while functions without a result do
 * nothing. Callers can therefore pass on whatever the host supplied without testing it first.
 * References stay the caller's business, except for the one ComponentHandlerSetDirty obtains and
 * drops itself.
 */
#include "component/host_objects.h"

#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"

namespace tavrok::component {
namespace {

// The function table of a host object, or null when the object is missing.
template <class Object>
auto TableOf(Object* object) -> decltype(object->vtbl) {
  return object != nullptr ? object->vtbl : nullptr;
}

// The cast relies on each VST3 interface table starting with the three FUnknown entries, so
// `object` must point at an interface object of some kind.
const abi::FUnknownVtbl* UnknownTable(void* object) {
  return object != nullptr ? static_cast<abi::FUnknown*>(object)->vtbl : nullptr;
}

// Restart flags are single bits, so several reasons can be joined in one restartComponent call: 4
// | 16 passes 20.
constexpr int32_t kParamValuesChanged = 4;
constexpr int32_t kLatencyChanged = 8;
constexpr int32_t kParamTitlesChanged = 16;

}  // namespace

// The fallback of 0 makes a caller's loop over the changes run zero times.
int32_t GetParameterChangeCount(abi::IParameterChanges* changes) {
  const auto* table = TableOf(changes);
  return table != nullptr && table->getParameterCount != nullptr ? table->getParameterCount(changes) : 0;
}

abi::IParamValueQueue* GetParameterData(abi::IParameterChanges* changes, int32_t index) {
  const auto* table = TableOf(changes);
  return table != nullptr && table->getParameterData != nullptr ? table->getParameterData(changes, index)
                                                                : nullptr;
}

// 0 can also be a real parameter's id, so the result alone does not show that the queue was
// missing.
abi::ParamID GetParameterId(abi::IParamValueQueue* queue) {
  const auto* table = TableOf(queue);
  return table != nullptr && table->getParameterId != nullptr ? table->getParameterId(queue) : 0;
}

int32_t GetPointCount(abi::IParamValueQueue* queue) {
  const auto* table = TableOf(queue);
  return table != nullptr && table->getPointCount != nullptr ? table->getPointCount(queue) : 0;
}

abi::tresult GetPoint(abi::IParamValueQueue* queue, int32_t index, int32_t* sample_offset, double* value) {
  const auto* table = TableOf(queue);
  if (table == nullptr || table->getPoint == nullptr || sample_offset == nullptr || value == nullptr) {
    return abi::kResultFalse;
  }
  // The host writes into a local, so `*value` keeps its old content unless the call succeeds.
  // `sample_offset` goes to the host directly and has no such guarantee.
  double point = 0;
  const abi::tresult result = table->getPoint(queue, index, sample_offset, &point);
  if (result == abi::kResultOk) *value = point;
  return result;
}

int32_t GetEventCount(abi::IEventList* list) {
  const auto* table = TableOf(list);
  return table != nullptr && table->getEventCount != nullptr ? table->getEventCount(list) : 0;
}

abi::tresult GetEvent(abi::IEventList* list, int32_t index, abi::Event* event) {
  const auto* table = TableOf(list);
  if (table == nullptr || table->getEvent == nullptr || event == nullptr) return abi::kResultFalse;
  return table->getEvent(list, index, event);
}

void AddOutputNote(abi::IEventList* list, int32_t sample_offset, int16_t channel, int16_t pitch,
                   uint8_t velocity, bool note_on) {
  const auto* table = TableOf(list);
  if (table == nullptr || table->addEvent == nullptr) return;
  abi::Event event{};
  event.busIndex = 0;
  event.sampleOffset = sample_offset;
  // Maps 0 to 127 onto the host's 0.0 to 1.0; 64 becomes about 0.504.
  const float host_velocity = static_cast<float>(velocity) / 127.0f;
  if (note_on) {
    event.type = abi::kNoteOnEvent;
    // The two event records order their fields differently: here tuning comes before velocity,
    // then length and the note id, while a note-off has velocity, note id and then tuning. An id
    // of -1 means the note has none, so the host matches on and off by channel and pitch.
    event.noteOn = abi::NoteOnEvent{channel, pitch, 0.0f, host_velocity, 0, -1};
  } else {
    event.type = abi::kNoteOffEvent;
    event.noteOff = abi::NoteOffEvent{channel, pitch, host_velocity, -1, 0.0f};
  }
  // The host's answer is not looked at, so a note it refuses is dropped silently.
  table->addEvent(list, &event);
}

void FunknownAddRef(void* object) {
  const auto* table = UnknownTable(object);
  if (table != nullptr && table->addRef != nullptr) table->addRef(object);
}

void FunknownRelease(void* object) {
  const auto* table = UnknownTable(object);
  if (table != nullptr && table->release != nullptr) table->release(object);
}

void ComponentHandlerLatencyChanged(abi::IComponentHandler* handler) {
  const auto* table = TableOf(handler);
  if (table != nullptr && table->restartComponent != nullptr)
    table->restartComponent(handler, kLatencyChanged);
}

void ComponentHandlerParametersChanged(abi::IComponentHandler* handler) {
  const auto* table = TableOf(handler);
  if (table != nullptr && table->restartComponent != nullptr)
    table->restartComponent(handler, kParamValuesChanged | kParamTitlesChanged);
}

// IComponentHandler2 is an optional extension, so it is asked for on each call. Without it the
// answer is kNotImplemented; otherwise the host's own result is passed on.
abi::tresult ComponentHandlerSetDirty(abi::IComponentHandler* handler) {
  const auto* table = TableOf(handler);
  if (table == nullptr || table->queryInterface == nullptr) return abi::kNotImplemented;
  void* obtained = nullptr;
  // The pointer is tested as well as the result, which covers a host that reports success but
  // hands back nothing.
  if (table->queryInterface(handler, abi::iid::IComponentHandler2.data(), &obtained) != abi::kResultOk ||
      obtained == nullptr) {
    return abi::kNotImplemented;
  }
  auto* handler2 = static_cast<abi::IComponentHandler2*>(obtained);
  const auto* table2 = TableOf(handler2);
  abi::tresult result = abi::kNotImplemented;
  if (table2 != nullptr && table2->setDirty != nullptr) result = table2->setDirty(handler2, abi::kTrue);
  // A successful queryInterface returns a counted reference, which is dropped here even when
  // setDirty was missing or failed.
  FunknownRelease(handler2);
  return result;
}

// Opens an edit gesture: VST3 expects beginEdit, then any number of performEdit calls, then
// endEdit for the same id, so the host can group them as one change.
abi::tresult ComponentHandlerBeginEdit(abi::IComponentHandler* handler, abi::ParamID id) {
  const auto* table = TableOf(handler);
  return table != nullptr && table->beginEdit != nullptr ? table->beginEdit(handler, id) : abi::kResultFalse;
}

// `value` is normalised, 0.0 to 1.0, as VST3 defines for performEdit; it is passed on without
// clamping.
abi::tresult ComponentHandlerPerformEdit(abi::IComponentHandler* handler, abi::ParamID id, double value) {
  const auto* table = TableOf(handler);
  return table != nullptr && table->performEdit != nullptr ? table->performEdit(handler, id, value)
                                                           : abi::kResultFalse;
}

abi::tresult ComponentHandlerEndEdit(abi::IComponentHandler* handler, abi::ParamID id) {
  const auto* table = TableOf(handler);
  return table != nullptr && table->endEdit != nullptr ? table->endEdit(handler, id) : abi::kResultFalse;
}

}  // namespace tavrok::component
