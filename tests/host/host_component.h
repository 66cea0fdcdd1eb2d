// Making components as a host makes them, through the factory of the
// registered classes, and calling them through their interface tables.
#pragma once

#include <array>
#include <functional>
#include <memory>

#include "framework/plugin/info.h"
#include "host/class_registry.h"
#include "host/interface/component_object.h"
#include "host/interface/factory_object.h"
#include "host/utf16_text.h"

namespace hosttest {

// Creates components the way a host does and drives them through their interface tables. A test
// gives HostComponent a processor maker; registerTestClass wraps it in a plug-in and registers it,
// and createInstance asks the factory for an object of that class identifier. The functions in
// `call` then take the resulting object and forward to one table entry or ask the factory afresh.
// Initialising, activating and terminating are left to the test, as HostComponent itself only
// creates and releases.
class TestPlugin : public tavrok::plugin::Plugin {
 public:
  TestPlugin(std::string id, std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker)
      : make(std::move(maker)) {
    info.ID = std::move(id);
    info.Name = "Test Effect";
  }
  // Calls the maker anew for each request. An empty maker gives null here, where calling an empty
  // std::function would throw.
  std::unique_ptr<tavrok::plugin::Processor> CreateProcessor() override { return make ? make() : nullptr; }
  tavrok::plugin::Info GetInfo() const override { return info; }

  std::function<std::unique_ptr<tavrok::plugin::Processor>()> make;
  tavrok::plugin::Info info;
};

// Registers one class that makes `maker`'s processors and answers its
// class identifier.
inline std::array<uint8_t, 16> registerTestClass(
    std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
  // The ID and name are fixed, so test classes differ only in their maker.
  auto p = std::make_shared<TestPlugin>("dev.tavrok.test", std::move(maker));
  const auto cid = p->GetInfo().generateDeterministicUID();
  // A result that tests true counts as failure, and the caller then gets a value-initialised array
  // in place of the class identifier.
  if (tavrok::host::RegisterClasses({p})) return {};
  return cid;
}

// The factory's createInstance for IComponent; null when it refuses.
inline tavrok::host::ComponentObject* createInstance(const char* cid) {
  namespace abi = tavrok::vst3::abi;
  abi::IPluginFactory* factory = tavrok::host::tavrokGetPluginFactory();
  if (factory == nullptr) return nullptr;
  // Starts null because the result code below is not looked at: a factory that refuses without
  // writing here still leaves null to return.
  void* made = nullptr;
  factory->vtbl->createInstance(factory, cid, abi::iid::IComponent.data(), &made);
  // Gives back the reference obtained with the factory; the created component has its own and
  // stays with the caller.
  factory->vtbl->release(factory);
  // Relies on the IComponent pointer being the address of the whole ComponentObject, so the
  // component interface must stay at its start.
  return static_cast<tavrok::host::ComponentObject*>(made);
}

// A component made through the factory, released when it goes.
class HostComponent {
 public:
  explicit HostComponent(std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
    // `cid` need only live until createInstance returns. The factory takes the identifier as plain
    // characters, hence the cast of its 16 bytes.
    const auto cid = registerTestClass(std::move(maker));
    object = createInstance(reinterpret_cast<const char*>(cid.data()));
  }
  // Does nothing further if the test has already called release().
  ~HostComponent() { release(); }
  // Copying is barred because both copies would release the one reference that createInstance
  // returned.
  HostComponent(const HostComponent&) = delete;
  HostComponent& operator=(const HostComponent&) = delete;

  // The host's last release.
  void release() {
    if (object != nullptr) tavrok::host::component_release(object);
    // Cleared so that a second call, or the destructor after an explicit release, finds null and
    // doesn't release twice.
    object = nullptr;
  }

  // Null when the factory refused or after release(). The `call` functions dereference it
  // unchecked, so a test must check it before using them.
  tavrok::host::ComponentObject* object = nullptr;
};

// The host's calls, one per interface method, on a component made above.
namespace call {

namespace abi = tavrok::vst3::abi;
using tavrok::host::ComponentObject;

// IComponent's own methods take the object itself as `self`, since its table pointer is the one at
// the start of the object.
inline abi::tresult componentInitialize(ComponentObject* object, abi::FUnknown* context) {
  return object->vtbl->initialize(object, context);
}
inline abi::tresult componentTerminate(ComponentObject* object) { return object->vtbl->terminate(object); }
inline abi::tresult componentSetIoMode(ComponentObject* object, abi::int32 mode) {
  return object->vtbl->setIoMode(object, mode);
}
inline abi::int32 componentGetBusCount(ComponentObject* object, abi::MediaType type, abi::BusDirection dir) {
  return object->vtbl->getBusCount(object, type, dir);
}
inline abi::tresult componentGetBusInfo(ComponentObject* object, abi::MediaType type, abi::BusDirection dir,
                                        abi::int32 index, abi::BusInfo* bus) {
  return object->vtbl->getBusInfo(object, type, dir, index, bus);
}
// Type, direction and index together name the bus: index 0 of audio input and index 0 of audio
// output are different buses.
inline abi::tresult componentActivateBus(ComponentObject* object, abi::MediaType type, abi::BusDirection dir,
                                         abi::int32 index, abi::TBool state) {
  return object->vtbl->activateBus(object, type, dir, index, state);
}
inline abi::tresult componentSetActive(ComponentObject* object, abi::TBool state) {
  return object->vtbl->setActive(object, state);
}
// One of three ways to load state: this is the component's own, while the two edit controller
// functions below go through a different table.
inline abi::tresult componentSetState(ComponentObject* object, abi::IBStream* stream) {
  return object->vtbl->setState(object, stream);
}
inline abi::tresult componentGetState(ComponentObject* object, abi::IBStream* stream) {
  return object->vtbl->getState(object, stream);
}
inline abi::tresult audioSetBusArrangements(ComponentObject* object, abi::SpeakerArrangement* inputs,
                                            abi::int32 numIns, abi::SpeakerArrangement* outputs,
                                            abi::int32 numOuts) {
  // From here on `self` is the address of the embedded interface, not of the object. Each table's
  // functions expect the address of their own interface, so passing `object` would make them work
  // from the wrong place.
  return object->audioProcessor.vtbl->setBusArrangements(&object->audioProcessor, inputs, numIns, outputs,
                                                         numOuts);
}
inline abi::tresult audioGetBusArrangement(ComponentObject* object, abi::BusDirection dir, abi::int32 index,
                                           abi::SpeakerArrangement* arr) {
  return object->audioProcessor.vtbl->getBusArrangement(&object->audioProcessor, dir, index, arr);
}
inline abi::tresult audioCanProcessSampleSize(ComponentObject* object, abi::int32 symbolicSampleSize) {
  return object->audioProcessor.vtbl->canProcessSampleSize(&object->audioProcessor, symbolicSampleSize);
}
inline abi::uint32 audioGetLatencySamples(ComponentObject* object) {
  return object->audioProcessor.vtbl->getLatencySamples(&object->audioProcessor);
}
// In VST3 a host calls this while the component is inactive, before setActive; nothing here
// enforces that order.
inline abi::tresult audioSetupProcessing(ComponentObject* object, abi::ProcessSetup* setup) {
  return object->audioProcessor.vtbl->setupProcessing(&object->audioProcessor, setup);
}
inline abi::tresult audioSetProcessing(ComponentObject* object, abi::TBool state) {
  return object->audioProcessor.vtbl->setProcessing(&object->audioProcessor, state);
}
// Passes the block description on unchanged, so the buffers it points to must stay alive for the
// whole call. StereoBlock's `data` has the fitting form.
inline abi::tresult audioProcess(ComponentObject* object, abi::ProcessData* data) {
  return object->audioProcessor.vtbl->process(&object->audioProcessor, data);
}
inline abi::uint32 audioGetTailSamples(ComponentObject* object) {
  return object->audioProcessor.vtbl->getTailSamples(&object->audioProcessor);
}
// In VST3 this hands the controller the state saved by the component, so a stream written by
// componentGetState belongs here, rewound to its start.
inline abi::tresult editControllerSetComponentState(ComponentObject* object, abi::IBStream* stream) {
  return object->editController.vtbl->setComponentState(&object->editController, stream);
}
// The controller's own state, a separate entry from setComponentState above; swapping the two
// would test the wrong path.
inline abi::tresult editControllerSetState(ComponentObject* object, abi::IBStream* stream) {
  return object->editController.vtbl->setState(&object->editController, stream);
}
inline abi::tresult editControllerGetState(ComponentObject* object, abi::IBStream* stream) {
  return object->editController.vtbl->getState(&object->editController, stream);
}
inline abi::int32 editControllerGetParameterCount(ComponentObject* object) {
  return object->editController.vtbl->getParameterCount(&object->editController);
}
// Takes a position in the parameter list, whereas the value functions below take a parameter id.
// With ids 10 to 13, positions run from 0 to 3.
inline abi::tresult editControllerGetParameterInfo(ComponentObject* object, abi::int32 index,
                                                   abi::ParameterInfo* info) {
  return object->editController.vtbl->getParameterInfo(&object->editController, index, info);
}
inline abi::tresult editControllerGetParamValueByString(ComponentObject* object, abi::ParamID id,
                                                        abi::TChar* string, abi::ParamValue* value) {
  return object->editController.vtbl->getParamValueByString(&object->editController, id, string, value);
}
// Converts the given value only, in contrast to editControllerGetParamNormalized, which asks for
// the parameter's current one.
inline abi::ParamValue editControllerNormalizedParamToPlain(ComponentObject* object, abi::ParamID id,
                                                            abi::ParamValue value) {
  return object->editController.vtbl->normalizedParamToPlain(&object->editController, id, value);
}
inline abi::ParamValue editControllerPlainParamToNormalized(ComponentObject* object, abi::ParamID id,
                                                            abi::ParamValue value) {
  return object->editController.vtbl->plainParamToNormalized(&object->editController, id, value);
}
inline abi::ParamValue editControllerGetParamNormalized(ComponentObject* object, abi::ParamID id) {
  return object->editController.vtbl->getParamNormalized(&object->editController, id);
}
inline abi::tresult editControllerSetParamNormalized(ComponentObject* object, abi::ParamID id,
                                                     abi::ParamValue value) {
  return object->editController.vtbl->setParamNormalized(&object->editController, id, value);
}
// Forwards the bare pointer without touching its count, so with FakeHandler the addRefs and
// releases seen are those made by the plug-in.
inline abi::tresult editControllerSetComponentHandler(ComponentObject* object,
                                                      abi::IComponentHandler* handler) {
  return object->editController.vtbl->setComponentHandler(&object->editController, handler);
}
inline abi::tresult getMIDIControllerAssignment(ComponentObject* object, abi::int32 busIndex,
                                                abi::int16 channel, abi::CtrlNumber controller,
                                                abi::ParamID* id) {
  // The bus index, channel and controller number form the question; `id` is the answer and should
  // be read only if the result is kResultOk.
  return object->midiMapping.vtbl->getMidiControllerAssignment(&object->midiMapping, busIndex, channel,
                                                               controller, id);
}
// The text buffer before the value, as the checks read best.
inline abi::tresult editControllerGetParamStringByValue(ComponentObject* object, abi::ParamID id,
                                                        abi::TChar* string, abi::ParamValue value) {
  // The table takes the value before the text buffer, so the last two arguments change places
  // here.
  return object->editController.vtbl->getParamStringByValue(&object->editController, id, value, string);
}
// Whether queryInterface offers the interface `iid`.
inline bool offers(ComponentObject* object, const abi::TUID& iid) {
  void* found = nullptr;
  if (object->vtbl->queryInterface(object, iid.data(), &found) != abi::kResultOk) return false;
  // Undoes the reference that the successful query took, so asking leaves the count as it was. A
  // refused query took none and returns earlier.
  object->vtbl->release(object);
  return true;
}
inline abi::int32 hasMIDIControllerMapping(ComponentObject* object) {
  // Answers 1 or 0 for the presence of the interface, not a number of mappings.
  return offers(object, abi::iid::IMidiMapping) ? 1 : 0;
}
inline abi::int32 factoryProgramListCount(ComponentObject* object) {
  // Likewise a presence check: 1 means that unit information is offered, whatever the number of
  // lists.
  return offers(object, abi::iid::IUnitInfo) ? 1 : 0;
}
inline abi::tresult factoryProgramListInfo(ComponentObject* object, abi::ProgramListInfo* info) {
  // Asks for list 0 in every case. It goes straight to the embedded table without a query, so
  // check factoryProgramListCount first to see what a host would be offered.
  return object->programs.vtbl->getProgramListInfo(&object->programs, 0, info);
}
inline abi::tresult factoryProgramName(ComponentObject* object, abi::ProgramListID listId,
                                       abi::int32 programIndex, abi::TChar* name) {
  // `listId` is the identifier reported in the list's info, not its index; `programIndex` counts
  // within that list.
  return object->programs.vtbl->getProgramName(&object->programs, listId, programIndex, name);
}

// The factory's answers, as a host asks for them.
inline abi::int32 countClasses() {
  // Unlike createInstance, the three factory functions here use the pointer unchecked, so they
  // need a factory to exist.
  abi::IPluginFactory* factory = tavrok::host::tavrokGetPluginFactory();
  // Stored before the release, because the factory must not be used once its reference is given
  // back.
  const abi::int32 count = factory->vtbl->countClasses(factory);
  factory->vtbl->release(factory);
  return count;
}
inline abi::tresult getClassInfo(abi::int32 index, abi::PClassInfo* info) {
  abi::IPluginFactory* factory = tavrok::host::tavrokGetPluginFactory();
  // Valid indexes run from 0 to countClasses() - 1. The result is passed on, so a test can also
  // check how an index outside that range is answered.
  const abi::tresult result = factory->vtbl->getClassInfo(factory, index, info);
  factory->vtbl->release(factory);
  return result;
}
inline abi::tresult getFactoryInfo(abi::PFactoryInfo* info) {
  abi::IPluginFactory* factory = tavrok::host::tavrokGetPluginFactory();
  // Fills the caller's struct, which stays usable after the factory reference is released below.
  const abi::tresult result = factory->vtbl->getFactoryInfo(factory, info);
  factory->vtbl->release(factory);
  return result;
}

}  // namespace call
}  // namespace hosttest
