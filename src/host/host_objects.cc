/*
 * Calls host objects through their raw function tables and gives a neutral answer when the object,
 * its table or the wanted entry is null, such as a count of 0, a null pointer or a code other than
 * success. The void calls then do nothing. Callers can thus pass on what the host gave them
 * without testing it first. Apart from the reference obtained and dropped within
 * componentHandler_setDirty, reference counts change only through funknown_addRef and
 * funknown_release.
 */
#include "host/host_objects.h"

#include "vst3/abi/constants.h"
#include "vst3/abi/iids.h"

namespace tavrok::host {
namespace {

// The function table of a host object, or null when the object is missing.
template <class Object>
auto tableOf(Object* object) -> decltype(object->vtbl) {
  return object != nullptr ? object->vtbl : nullptr;
}

// Serves objects of different interfaces, because VST3 interfaces begin like FUnknown: the table
// pointer comes first, and the table starts with queryInterface, addRef and release.
const abi::FUnknownVtbl* unknownTable(void* object) {
  return object != nullptr ? static_cast<abi::FUnknown*>(object)->vtbl : nullptr;
}

// These are bits of one flags word, so several can go out in a single restartComponent call: 4 |
// 16 sends 20.
constexpr int32_t kParamValuesChanged = 4;
constexpr int32_t kLatencyChanged = 8;
constexpr int32_t kParamTitlesChanged = 16;

}  // namespace

int32_t getParameterChangeCount(abi::IParameterChanges* changes) {
  const auto* table = tableOf(changes);
  return table != nullptr && table->getParameterCount != nullptr ? table->getParameterCount(changes) : 0;
}

abi::IParamValueQueue* getParameterData(abi::IParameterChanges* changes, int32_t index) {
  const auto* table = tableOf(changes);
  return table != nullptr && table->getParameterData != nullptr ? table->getParameterData(changes, index)
                                                                : nullptr;
}

// The fallback 0 can also be a real parameter id, so the answer alone does not tell a missing
// queue from parameter 0.
abi::ParamID getParameterId(abi::IParamValueQueue* queue) {
  const auto* table = tableOf(queue);
  return table != nullptr && table->getParameterId != nullptr ? table->getParameterId(queue) : 0;
}

int32_t getPointCount(abi::IParamValueQueue* queue) {
  const auto* table = tableOf(queue);
  return table != nullptr && table->getPointCount != nullptr ? table->getPointCount(queue) : 0;
}

abi::tresult getPoint(abi::IParamValueQueue* queue, int32_t index, int32_t* sampleOffset, double* value) {
  const auto* table = tableOf(queue);
  if (table == nullptr || table->getPoint == nullptr || sampleOffset == nullptr || value == nullptr) {
    return abi::kResultFalse;
  }
  // The value goes through a local so that the caller's variable changes only on success.
  // sampleOffset is handed over directly and may be written even when the host reports a failure.
  double point = 0;
  const abi::tresult result = table->getPoint(queue, index, sampleOffset, &point);
  if (result == abi::kResultOk) *value = point;
  return result;
}

int32_t getEventCount(abi::IEventList* list) {
  const auto* table = tableOf(list);
  return table != nullptr && table->getEventCount != nullptr ? table->getEventCount(list) : 0;
}

abi::tresult getEvent(abi::IEventList* list, int32_t index, abi::Event* event) {
  const auto* table = tableOf(list);
  if (table == nullptr || table->getEvent == nullptr || event == nullptr) return abi::kResultFalse;
  return table->getEvent(list, index, event);
}

void addOutputNote(abi::IEventList* list, int32_t sampleOffset, int16_t channel, int16_t pitch,
                   uint8_t velocity, bool noteOn) {
  const auto* table = tableOf(list);
  if (table == nullptr || table->addEvent == nullptr) return;
  // Zeroed first, so that fields not set below reach the host as 0 and not as stack contents.
  abi::Event event{};
  event.busIndex = 0;
  event.sampleOffset = sampleOffset;
  // Velocity 0 to 127 becomes 0.0 to 1.0: 127 gives exactly 1.0 and 64 about 0.504. Nothing is
  // clamped, so the caller has to keep to that range.
  const float hostVelocity = static_cast<float>(velocity) / 127.0f;
  if (noteOn) {
    event.type = abi::kNoteOnEvent;
    // The -1 is the note id and says that the note has none; the zeros are tuning and length. In
    // the note-off record below, the id comes before the tuning.
    event.noteOn = abi::NoteOnEvent{channel, pitch, 0.0f, hostVelocity, 0, -1};
  } else {
    event.type = abi::kNoteOffEvent;
    event.noteOff = abi::NoteOffEvent{channel, pitch, hostVelocity, -1, 0.0f};
  }
  table->addEvent(list, &event);
}

void funknown_addRef(void* object) {
  const auto* table = unknownTable(object);
  if (table != nullptr && table->addRef != nullptr) table->addRef(object);
}

void funknown_release(void* object) {
  const auto* table = unknownTable(object);
  if (table != nullptr && table->release != nullptr) table->release(object);
}

void componentHandler_latencyChanged(abi::IComponentHandler* handler) {
  const auto* table = tableOf(handler);
  if (table != nullptr && table->restartComponent != nullptr)
    table->restartComponent(handler, kLatencyChanged);
}

void componentHandler_parametersChanged(abi::IComponentHandler* handler) {
  const auto* table = tableOf(handler);
  if (table != nullptr && table->restartComponent != nullptr)
    table->restartComponent(handler, kParamValuesChanged | kParamTitlesChanged);
}

abi::tresult componentHandler_setDirty(abi::IComponentHandler* handler) {
  const auto* table = tableOf(handler);
  if (table == nullptr || table->queryInterface == nullptr) return abi::kNotImplemented;
  void* obtained = nullptr;
  // setDirty belongs to IComponentHandler2, which a host need not offer. A successful query hands
  // over a reference that must be given back.
  if (table->queryInterface(handler, abi::iid::IComponentHandler2.data(), &obtained) != abi::kResultOk ||
      obtained == nullptr) {
    return abi::kNotImplemented;
  }
  auto* handler2 = static_cast<abi::IComponentHandler2*>(obtained);
  const auto* table2 = tableOf(handler2);
  abi::tresult result = abi::kNotImplemented;
  if (table2 != nullptr && table2->setDirty != nullptr) result = table2->setDirty(handler2, abi::kTrue);
  // Balances the reference from queryInterface, also when the setDirty entry is absent.
  funknown_release(handler2);
  return result;
}

abi::tresult componentHandler_beginEdit(abi::IComponentHandler* handler, abi::ParamID id) {
  const auto* table = tableOf(handler);
  return table != nullptr && table->beginEdit != nullptr ? table->beginEdit(handler, id) : abi::kResultFalse;
}

abi::tresult componentHandler_performEdit(abi::IComponentHandler* handler, abi::ParamID id, double value) {
  const auto* table = tableOf(handler);
  return table != nullptr && table->performEdit != nullptr ? table->performEdit(handler, id, value)
                                                           : abi::kResultFalse;
}

abi::tresult componentHandler_endEdit(abi::IComponentHandler* handler, abi::ParamID id) {
  const auto* table = tableOf(handler);
  return table != nullptr && table->endEdit != nullptr ? table->endEdit(handler, id) : abi::kResultFalse;
}

}  // namespace tavrok::host
