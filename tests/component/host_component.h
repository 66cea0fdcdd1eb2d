// Making components as a host makes them, through the factory of the
// registered classes, and calling them through their interface tables.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "framework/plugin/info.h"
#include "component/class_registry.h"
#include "component/interface/component_object.h"
#include "component/interface/factory_object.h"
#include "component/utf16_text.h"

namespace componenttest {

class TestPlugin : public tavrok::plugin::Plugin {
 public:
  TestPlugin(std::string id, std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker)
      : make(std::move(maker)) {
    info.id = std::move(id);
    info.name = "Test Effect";
  }
  std::unique_ptr<tavrok::plugin::Processor> CreateProcessor() override { return make ? make() : nullptr; }
  tavrok::plugin::Info GetInfo() const override { return info; }

  std::function<std::unique_ptr<tavrok::plugin::Processor>()> make;
  tavrok::plugin::Info info;
};

// Registers one class that makes `maker`'s processors and answers its
// class identifier.
inline std::array<uint8_t, 16> RegisterTestClass(
    std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
  auto p = std::make_shared<TestPlugin>("dev.tavrok.test", std::move(maker));
  const auto cid = p->GetInfo().GenerateDeterministicUid();
  if (tavrok::component::RegisterClasses({p})) return {};
  return cid;
}

// The factory's createInstance for IComponent; null when it refuses.
inline tavrok::component::ComponentObject* CreateInstance(const char* cid) {
  namespace abi = tavrok::vst3::abi;
  abi::IPluginFactory* factory = tavrok::component::TavrokGetPluginFactory();
  if (factory == nullptr) return nullptr;
  void* made = nullptr;
  factory->vtbl->createInstance(factory, cid, abi::iid::IComponent.data(), &made);
  factory->vtbl->release(factory);
  return static_cast<tavrok::component::ComponentObject*>(made);
}

// A component made through the factory, released when it goes.
class HostComponent {
 public:
  explicit HostComponent(std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
    const auto cid = RegisterTestClass(std::move(maker));
    object = CreateInstance(reinterpret_cast<const char*>(cid.data()));
  }
  ~HostComponent() { Release(); }
  HostComponent(const HostComponent&) = delete;
  HostComponent& operator=(const HostComponent&) = delete;

  // The host's last release.
  void Release() {
    if (object != nullptr) tavrok::component::ComponentRelease(object);
    object = nullptr;
  }

  tavrok::component::ComponentObject* object = nullptr;
};

// The host's calls, one per interface method, on a component made above.
namespace call {

namespace abi = tavrok::vst3::abi;
using tavrok::component::ComponentObject;

inline abi::tresult ComponentInitialize(ComponentObject* object, abi::FUnknown* context) {
  return object->vtbl->initialize(object, context);
}
inline abi::tresult ComponentTerminate(ComponentObject* object) { return object->vtbl->terminate(object); }
inline abi::tresult ComponentSetIoMode(ComponentObject* object, abi::int32 mode) {
  return object->vtbl->setIoMode(object, mode);
}
inline abi::int32 ComponentGetBusCount(ComponentObject* object, abi::MediaType type, abi::BusDirection dir) {
  return object->vtbl->getBusCount(object, type, dir);
}
inline abi::tresult ComponentGetBusInfo(ComponentObject* object, abi::MediaType type, abi::BusDirection dir,
                                        abi::int32 index, abi::BusInfo* bus) {
  return object->vtbl->getBusInfo(object, type, dir, index, bus);
}
inline abi::tresult ComponentActivateBus(ComponentObject* object, abi::MediaType type, abi::BusDirection dir,
                                         abi::int32 index, abi::TBool state) {
  return object->vtbl->activateBus(object, type, dir, index, state);
}
inline abi::tresult ComponentSetActive(ComponentObject* object, abi::TBool state) {
  return object->vtbl->setActive(object, state);
}
inline abi::tresult ComponentSetState(ComponentObject* object, abi::IBStream* stream) {
  return object->vtbl->setState(object, stream);
}
inline abi::tresult ComponentGetState(ComponentObject* object, abi::IBStream* stream) {
  return object->vtbl->getState(object, stream);
}
inline abi::tresult AudioSetBusArrangements(ComponentObject* object, abi::SpeakerArrangement* inputs,
                                            abi::int32 num_ins, abi::SpeakerArrangement* outputs,
                                            abi::int32 num_outs) {
  return object->audio_processor.vtbl->setBusArrangements(&object->audio_processor, inputs, num_ins, outputs,
                                                          num_outs);
}
inline abi::tresult AudioGetBusArrangement(ComponentObject* object, abi::BusDirection dir, abi::int32 index,
                                           abi::SpeakerArrangement* arr) {
  return object->audio_processor.vtbl->getBusArrangement(&object->audio_processor, dir, index, arr);
}
inline abi::tresult AudioCanProcessSampleSize(ComponentObject* object, abi::int32 symbolic_sample_size) {
  return object->audio_processor.vtbl->canProcessSampleSize(&object->audio_processor, symbolic_sample_size);
}
inline abi::uint32 AudioGetLatencySamples(ComponentObject* object) {
  return object->audio_processor.vtbl->getLatencySamples(&object->audio_processor);
}
inline abi::tresult AudioSetupProcessing(ComponentObject* object, abi::ProcessSetup* setup) {
  return object->audio_processor.vtbl->setupProcessing(&object->audio_processor, setup);
}
inline abi::tresult AudioSetProcessing(ComponentObject* object, abi::TBool state) {
  return object->audio_processor.vtbl->setProcessing(&object->audio_processor, state);
}
inline abi::tresult AudioProcess(ComponentObject* object, abi::ProcessData* data) {
  return object->audio_processor.vtbl->process(&object->audio_processor, data);
}
inline abi::uint32 AudioGetTailSamples(ComponentObject* object) {
  return object->audio_processor.vtbl->getTailSamples(&object->audio_processor);
}
inline abi::tresult EditControllerSetComponentState(ComponentObject* object, abi::IBStream* stream) {
  return object->edit_controller.vtbl->setComponentState(&object->edit_controller, stream);
}
inline abi::tresult EditControllerSetState(ComponentObject* object, abi::IBStream* stream) {
  return object->edit_controller.vtbl->setState(&object->edit_controller, stream);
}
inline abi::tresult EditControllerGetState(ComponentObject* object, abi::IBStream* stream) {
  return object->edit_controller.vtbl->getState(&object->edit_controller, stream);
}
inline abi::int32 EditControllerGetParameterCount(ComponentObject* object) {
  return object->edit_controller.vtbl->getParameterCount(&object->edit_controller);
}
inline abi::tresult EditControllerGetParameterInfo(ComponentObject* object, abi::int32 index,
                                                   abi::ParameterInfo* info) {
  return object->edit_controller.vtbl->getParameterInfo(&object->edit_controller, index, info);
}
inline abi::tresult EditControllerGetParamValueByString(ComponentObject* object, abi::ParamID id,
                                                        abi::TChar* string, abi::ParamValue* value) {
  return object->edit_controller.vtbl->getParamValueByString(&object->edit_controller, id, string, value);
}
inline abi::ParamValue EditControllerNormalizedParamToPlain(ComponentObject* object, abi::ParamID id,
                                                            abi::ParamValue value) {
  return object->edit_controller.vtbl->normalizedParamToPlain(&object->edit_controller, id, value);
}
inline abi::ParamValue EditControllerPlainParamToNormalized(ComponentObject* object, abi::ParamID id,
                                                            abi::ParamValue value) {
  return object->edit_controller.vtbl->plainParamToNormalized(&object->edit_controller, id, value);
}
inline abi::ParamValue EditControllerGetParamNormalized(ComponentObject* object, abi::ParamID id) {
  return object->edit_controller.vtbl->getParamNormalized(&object->edit_controller, id);
}
inline abi::tresult EditControllerSetParamNormalized(ComponentObject* object, abi::ParamID id,
                                                     abi::ParamValue value) {
  return object->edit_controller.vtbl->setParamNormalized(&object->edit_controller, id, value);
}
inline abi::tresult EditControllerSetComponentHandler(ComponentObject* object,
                                                      abi::IComponentHandler* handler) {
  return object->edit_controller.vtbl->setComponentHandler(&object->edit_controller, handler);
}
inline abi::tresult GetMidiControllerAssignment(ComponentObject* object, abi::int32 bus_index,
                                                abi::int16 channel, abi::CtrlNumber controller,
                                                abi::ParamID* id) {
  return object->midi_mapping.vtbl->getMidiControllerAssignment(&object->midi_mapping, bus_index, channel,
                                                                controller, id);
}
// The text buffer before the value, as the checks read best.
inline abi::tresult EditControllerGetParamStringByValue(ComponentObject* object, abi::ParamID id,
                                                        abi::TChar* string, abi::ParamValue value) {
  return object->edit_controller.vtbl->getParamStringByValue(&object->edit_controller, id, value, string);
}
// Whether queryInterface offers the interface `iid`.
inline bool Offers(ComponentObject* object, const abi::TUID& iid) {
  void* found = nullptr;
  if (object->vtbl->queryInterface(object, iid.data(), &found) != abi::kResultOk) return false;
  object->vtbl->release(object);
  return true;
}
inline abi::int32 HasMidiControllerMapping(ComponentObject* object) {
  return Offers(object, abi::iid::IMidiMapping) ? 1 : 0;
}
inline abi::int32 FactoryProgramListCount(ComponentObject* object) {
  return Offers(object, abi::iid::IUnitInfo) ? 1 : 0;
}
inline abi::tresult FactoryProgramListInfo(ComponentObject* object, abi::ProgramListInfo* info) {
  return object->programs.vtbl->getProgramListInfo(&object->programs, 0, info);
}
inline abi::tresult FactoryProgramName(ComponentObject* object, abi::ProgramListID list_id,
                                       abi::int32 program_index, abi::TChar* name) {
  return object->programs.vtbl->getProgramName(&object->programs, list_id, program_index, name);
}

// The factory's answers, as a host asks for them.
inline abi::int32 CountClasses() {
  abi::IPluginFactory* factory = tavrok::component::TavrokGetPluginFactory();
  const abi::int32 count = factory->vtbl->countClasses(factory);
  factory->vtbl->release(factory);
  return count;
}
inline abi::tresult GetClassInfo(abi::int32 index, abi::PClassInfo* info) {
  abi::IPluginFactory* factory = tavrok::component::TavrokGetPluginFactory();
  const abi::tresult result = factory->vtbl->getClassInfo(factory, index, info);
  factory->vtbl->release(factory);
  return result;
}
inline abi::tresult GetFactoryInfo(abi::PFactoryInfo* info) {
  abi::IPluginFactory* factory = tavrok::component::TavrokGetPluginFactory();
  const abi::tresult result = factory->vtbl->getFactoryInfo(factory, info);
  factory->vtbl->release(factory);
  return result;
}

}  // namespace call
}  // namespace componenttest
