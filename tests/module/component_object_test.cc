// The component object against a fake core: which interfaces it answers,
// the shared reference count, and which bridge operation each slot reaches.
#include "host/interface/component_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/bridge.h"
#include "module/fake_bridge.h"

namespace tavrok::host {
namespace {

using testing::Core;

constexpr std::int32_t kHandle = 7;

abi::FUnknown* unknown(void* p) { return static_cast<abi::FUnknown*>(p); }

enum class Part { none, component, audio, controller, midi, units };

class ComponentObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Core().Reset();
    object = static_cast<ComponentObject*>(createComponent(kHandle));
    ASSERT_NE(object, nullptr);
  }
  void TearDown() override {
    if (object != nullptr) component_release(object);
  }

  // The interface pointer of `part` (the object itself for Part::none,
  // which no query answers).
  void* pointer(Part part) const {
    switch (part) {
      case Part::audio: return &object->audioProcessor;
      case Part::controller: return &object->editController;
      case Part::midi: return &object->midiMapping;
      case Part::units: return &object->programs;
      case Part::component:
      case Part::none: break;
    }
    return object;
  }

  ComponentObject* object = nullptr;
};

constexpr Part kAllParts[] = {Part::component, Part::audio, Part::controller, Part::midi, Part::units};

TEST_F(ComponentObjectTest, CreationFillsEveryPartWithTheObjectAndTheHandle) {
  EXPECT_EQ(object->vtbl, &componentVtbl);
  EXPECT_EQ(object->audioProcessor.vtbl, &audioProcessorVtbl);
  EXPECT_EQ(object->editController.vtbl, &editControllerVtbl);
  EXPECT_EQ(object->midiMapping.vtbl, &midiMappingVtbl);
  EXPECT_EQ(object->programs.vtbl, &programs_vtable);
  for (Part part : {Part::audio, Part::controller, Part::midi, Part::units}) {
    // The word after each secondary table reference leads back to the object.
    EXPECT_EQ(static_cast<void**>(pointer(part))[1], object);
  }
  EXPECT_EQ(object->programs.handle, kHandle);
  EXPECT_EQ(object->handle, kHandle);
  EXPECT_EQ(object->count.load(), 1);
  EXPECT_TRUE(Core().calls.empty());
}

struct QueryCase {
  const char* name;
  abi::TUID iid;
  std::int32_t programLists;
  std::int32_t midiMapping;
  Part answer;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class ComponentQuery : public ComponentObjectTest, public ::testing::WithParamInterface<QueryCase> {};

// Every interface pointer answers the same as the object itself.
TEST_P(ComponentQuery, EveryInterfaceAnswersTheSame) {
  const QueryCase& c = GetParam();
  Core().programListCount = c.programLists;
  Core().hasMIDIMapping = c.midiMapping;
  for (Part from : kAllParts) {
    SCOPED_TRACE(static_cast<int>(from));
    void* obj = &obj;  // anything but null: a failed query must clear it
    const abi::tresult result =
        unknown(pointer(from))->vtbl->queryInterface(pointer(from), c.iid.data(), &obj);
    if (c.answer == Part::none) {
      EXPECT_EQ(result, abi::kNoInterface);
      EXPECT_EQ(obj, nullptr);
      EXPECT_EQ(object->count.load(), 1);
    } else {
      EXPECT_EQ(result, abi::kResultOk);
      EXPECT_EQ(obj, pointer(c.answer));
      EXPECT_EQ(object->count.load(), 2);
      unknown(obj)->vtbl->release(obj);
    }
  }
  EXPECT_TRUE(Core().released.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, ComponentQuery,
    ::testing::Values(QueryCase{"FUnknown", abi::iid::FUnknown, 0, 0, Part::component},
                      QueryCase{"IPluginBase", abi::iid::IPluginBase, 0, 0, Part::component},
                      QueryCase{"IComponent", abi::iid::IComponent, 0, 0, Part::component},
                      QueryCase{"IAudioProcessor", abi::iid::IAudioProcessor, 0, 0, Part::audio},
                      QueryCase{"IEditController", abi::iid::IEditController, 0, 0, Part::controller},
                      QueryCase{"IUnitInfoWithPrograms", abi::iid::IUnitInfo, 1, 0, Part::units},
                      QueryCase{"IUnitInfoWithoutPrograms", abi::iid::IUnitInfo, 0, 1, Part::none},
                      QueryCase{"IMidiMappingWithMapping", abi::iid::IMidiMapping, 0, 1, Part::midi},
                      QueryCase{"IMidiMappingWithoutMapping", abi::iid::IMidiMapping, 1, 0, Part::none},
                      QueryCase{"IPluginFactory", abi::iid::IPluginFactory, 1, 1, Part::none},
                      QueryCase{"IConnectionPoint", abi::iid::IConnectionPoint, 1, 1, Part::none},
                      QueryCase{"IPlugView", abi::iid::IPlugView, 1, 1, Part::none},
                      QueryCase{"IBStream", abi::iid::IBStream, 1, 1, Part::none}),
    [](const ::testing::TestParamInfo<QueryCase>& param) { return std::string(param.param.name); });

TEST_F(ComponentObjectTest, QueryWithNullArgumentsAnswersInvalidArgument) {
  EXPECT_EQ(component_queryInterface(object, abi::iid::IComponent.data(), nullptr), abi::kInvalidArgument);
  void* obj = &obj;
  EXPECT_EQ(component_queryInterface(object, nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(object->count.load(), 1);
}

TEST_F(ComponentObjectTest, AllInterfacesShareOneCount) {
  abi::uint32 expected = 1;
  for (Part part : kAllParts) {
    EXPECT_EQ(unknown(pointer(part))->vtbl->addRef(pointer(part)), ++expected);
  }
  for (Part part : kAllParts) {
    EXPECT_EQ(unknown(pointer(part))->vtbl->release(pointer(part)), --expected);
  }
  EXPECT_EQ(object->count.load(), 1);
  EXPECT_TRUE(Core().released.empty());
}

class ComponentFinalRelease : public ComponentObjectTest, public ::testing::WithParamInterface<Part> {};

// Whichever interface drops the last reference, the core hears of the
// handle exactly once (and the sanitizer build sees the object freed).
TEST_P(ComponentFinalRelease, EndsTheComponentOnce) {
  void* p = pointer(GetParam());
  unknown(p)->vtbl->addRef(p);
  EXPECT_EQ(unknown(p)->vtbl->release(p), 1u);
  EXPECT_TRUE(Core().released.empty());
  EXPECT_EQ(unknown(p)->vtbl->release(p), 0u);
  object = nullptr;
  EXPECT_EQ(Core().released, std::vector<std::int32_t>{kHandle});
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ComponentFinalRelease, ::testing::ValuesIn(kAllParts));

// Objects whose addresses stand for the host's records and streams.
abi::FUnknown hostContext;
abi::BusInfo busInfo;
abi::IBStream stream;
abi::SpeakerArrangement arrangements[2];
abi::ProcessSetup setup;
abi::ProcessData data;
abi::ParameterInfo parameterInfo;
abi::String128 text;
abi::ParamValue paramValue;
abi::IComponentHandler handler;
abi::ParamID paramId;
abi::ProgramListInfo programListInfo;

// The interface pointers of an object, as the host holds them.
abi::IComponent* asComponent(ComponentObject* o) { return reinterpret_cast<abi::IComponent*>(o); }
abi::IAudioProcessor* asAudio(ComponentObject* o) {
  return reinterpret_cast<abi::IAudioProcessor*>(&o->audioProcessor);
}
abi::IEditController* asController(ComponentObject* o) {
  return reinterpret_cast<abi::IEditController*>(&o->editController);
}
abi::IMidiMapping* asMidi(ComponentObject* o) {
  return reinterpret_cast<abi::IMidiMapping*>(&o->midiMapping);
}
abi::IUnitInfo* asUnits(ComponentObject* o) { return reinterpret_cast<abi::IUnitInfo*>(&o->programs); }

template <class T>
double num(T value) {
  return static_cast<double>(value);
}

struct ForwardCase {
  const char* slot;
  std::function<double(ComponentObject*)> call;
  const char* bridge;
  std::vector<double> args;
  std::vector<const void*> pointers;
  double answer = 5;  // what the fake core answers: result 5, values 0.25
};

void PrintTo(const ForwardCase& c, std::ostream* os) { *os << c.slot; }

class ComponentForwarding : public ComponentObjectTest, public ::testing::WithParamInterface<ForwardCase> {};

// Each slot reaches its own bridge operation with the handle and the
// arguments in the bridge's order, and passes the answer back unchanged.
TEST_P(ComponentForwarding, SlotCallsItsBridgeOperation) {
  Core().result = 5;
  Core().value = 0.25;
  Core().programListCount = 5;
  Core().programListResult = 5;
  EXPECT_EQ(GetParam().call(object), GetParam().answer);
  ASSERT_EQ(Core().calls.size(), 1u);
  EXPECT_EQ(Core().calls[0].name, GetParam().bridge);
  EXPECT_EQ(Core().calls[0].handle, kHandle);
  EXPECT_EQ(Core().calls[0].args, GetParam().args);
  EXPECT_EQ(Core().calls[0].pointers, GetParam().pointers);
}

INSTANTIATE_TEST_SUITE_P(
    Slots, ComponentForwarding,
    ::testing::Values(
        ForwardCase{"component_initialize",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->initialize(c, &hostContext));
                    },
                    "BridgeComponentInitialize",
                    {},
                    {&hostContext}},
        ForwardCase{"component_terminate",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->terminate(c));
                    },
                    "BridgeComponentTerminate",
                    {},
                    {}},
        ForwardCase{"component_setIoMode",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->setIoMode(c, 2));
                    },
                    "BridgeComponentSetIoMode",
                    {2},
                    {}},
        ForwardCase{"component_getBusCount",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->getBusCount(c, abi::kEvent, abi::kOutput));
                    },
                    "BridgeComponentGetBusCount",
                    {1, 1},
                    {}},
        ForwardCase{"component_getBusInfo",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->getBusInfo(c, abi::kAudio, abi::kOutput, 3, &busInfo));
                    },
                    "BridgeComponentGetBusInfo",
                    {0, 1, 3},
                    {&busInfo}},
        ForwardCase{"component_activateBus",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->activateBus(c, abi::kEvent, abi::kInput, 2, abi::kTrue));
                    },
                    "BridgeComponentActivateBus",
                    {1, 0, 2, 1},
                    {}},
        ForwardCase{"component_setActive",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->setActive(c, abi::kTrue));
                    },
                    "BridgeComponentSetActive",
                    {1},
                    {}},
        ForwardCase{"component_setState",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->setState(c, &stream));
                    },
                    "BridgeComponentSetState",
                    {},
                    {&stream}},
        ForwardCase{"component_getState",
                    [](ComponentObject* o) {
                      auto* c = asComponent(o);
                      return num(c->vtbl->getState(c, &stream));
                    },
                    "BridgeComponentGetState",
                    {},
                    {&stream}},
        ForwardCase{"audioProcessor_setBusArrangements",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->setBusArrangements(a, &arrangements[0], 1, &arrangements[1], 2));
                    },
                    "BridgeAudioSetBusArrangements",
                    {1, 2},
                    {&arrangements[0], &arrangements[1]}},
        ForwardCase{"audioProcessor_getBusArrangement",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->getBusArrangement(a, abi::kOutput, 4, &arrangements[0]));
                    },
                    "BridgeAudioGetBusArrangement",
                    {1, 4},
                    {&arrangements[0]}},
        ForwardCase{"audioProcessor_canProcessSampleSize",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->canProcessSampleSize(a, abi::kSample64));
                    },
                    "BridgeAudioCanProcessSampleSize",
                    {1},
                    {}},
        ForwardCase{"audioProcessor_getLatencySamples",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->getLatencySamples(a));
                    },
                    "BridgeAudioGetLatencySamples",
                    {},
                    {}},
        ForwardCase{"audioProcessor_setupProcessing",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->setupProcessing(a, &setup));
                    },
                    "BridgeAudioSetupProcessing",
                    {},
                    {&setup}},
        ForwardCase{"audioProcessor_setProcessing",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->setProcessing(a, abi::kTrue));
                    },
                    "BridgeAudioSetProcessing",
                    {1},
                    {}},
        ForwardCase{"audioProcessor_process",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->process(a, &data));
                    },
                    "BridgeAudioProcess",
                    {},
                    {&data}},
        ForwardCase{"audioProcessor_getTailSamples",
                    [](ComponentObject* o) {
                      auto* a = asAudio(o);
                      return num(a->vtbl->getTailSamples(a));
                    },
                    "BridgeAudioGetTailSamples",
                    {},
                    {}},
        ForwardCase{"editController_setComponentState",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->setComponentState(e, &stream));
                    },
                    "BridgeEditControllerSetComponentState",
                    {},
                    {&stream}},
        ForwardCase{"editController_setState",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->setState(e, &stream));
                    },
                    "BridgeEditControllerSetState",
                    {},
                    {&stream}},
        ForwardCase{"editController_getState",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->getState(e, &stream));
                    },
                    "BridgeEditControllerGetState",
                    {},
                    {&stream}},
        ForwardCase{"editController_getParameterCount",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->getParameterCount(e));
                    },
                    "BridgeEditControllerGetParameterCount",
                    {},
                    {}},
        ForwardCase{"editController_getParameterInfo",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->getParameterInfo(e, 3, &parameterInfo));
                    },
                    "BridgeEditControllerGetParameterInfo",
                    {3},
                    {&parameterInfo}},
        ForwardCase{"editController_getParamStringByValue",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->getParamStringByValue(e, 9, 0.75, text));
                    },
                    "BridgeEditControllerGetParamStringByValue",
                    {9, 0.75},
                    {text}},
        ForwardCase{"editController_getParamValueByString",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->getParamValueByString(e, 9, text, &paramValue));
                    },
                    "BridgeEditControllerGetParamValueByString",
                    {9},
                    {text, &paramValue}},
        ForwardCase{"editController_normalizedParamToPlain",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return e->vtbl->normalizedParamToPlain(e, 9, 0.5);
                    },
                    "BridgeEditControllerNormalizedParamToPlain",
                    {9, 0.5},
                    {},
                    0.25},
        ForwardCase{"editController_plainParamToNormalized",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return e->vtbl->plainParamToNormalized(e, 9, 12.0);
                    },
                    "BridgeEditControllerPlainParamToNormalized",
                    {9, 12.0},
                    {},
                    0.25},
        ForwardCase{"editController_getParamNormalized",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return e->vtbl->getParamNormalized(e, 9);
                    },
                    "BridgeEditControllerGetParamNormalized",
                    {9},
                    {},
                    0.25},
        ForwardCase{"editController_setParamNormalized",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->setParamNormalized(e, 9, 0.125));
                    },
                    "BridgeEditControllerSetParamNormalized",
                    {9, 0.125},
                    {}},
        ForwardCase{"editController_setComponentHandler",
                    [](ComponentObject* o) {
                      auto* e = asController(o);
                      return num(e->vtbl->setComponentHandler(e, &handler));
                    },
                    "BridgeEditControllerSetComponentHandler",
                    {},
                    {&handler}},
        ForwardCase{"midiMapping_getMidiControllerAssignment",
                    [](ComponentObject* o) {
                      auto* m = asMidi(o);
                      return num(m->vtbl->getMidiControllerAssignment(m, 1, 15, 129, &paramId));
                    },
                    "BridgeGetMIDIControllerAssignment",
                    {1, 15, 129},
                    {&paramId}},
        ForwardCase{"programs_getProgramListCount",
                    [](ComponentObject* o) {
                      auto* u = asUnits(o);
                      return num(u->vtbl->getProgramListCount(u));
                    },
                    "BridgeFactoryProgramListCount",
                    {},
                    {}},
        ForwardCase{"programs_getProgramListInfo",
                    [](ComponentObject* o) {
                      auto* u = asUnits(o);
                      return num(u->vtbl->getProgramListInfo(u, 0, &programListInfo));
                    },
                    "BridgeFactoryProgramListInfo",
                    {},
                    {&programListInfo}},
        ForwardCase{"programs_getProgramName",
                    [](ComponentObject* o) {
                      auto* u = asUnits(o);
                      return num(u->vtbl->getProgramName(u, 4, 2, text));
                    },
                    "BridgeFactoryProgramName",
                    {4, 2},
                    {text}}),
    [](const ::testing::TestParamInfo<ForwardCase>& param) { return std::string(param.param.slot); });

struct ConstantCase {
  const char* slot;
  std::function<double(ComponentObject*)> call;
  double answer;
};

void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.slot; }

class ComponentConstants : public ComponentObjectTest, public ::testing::WithParamInterface<ConstantCase> {};

// These slots answer on their own; none of them may reach the core.
TEST_P(ComponentConstants, AnswerWithoutTheCore) {
  EXPECT_EQ(GetParam().call(object), GetParam().answer);
  EXPECT_TRUE(Core().calls.empty()) << Core().calls[0].name;
}

char classId[16];
abi::RoutingInfo routing[2];
abi::UnitInfo unitInfo;
abi::UnitID unitId;

INSTANTIATE_TEST_SUITE_P(
    Slots, ComponentConstants,
    ::testing::Values(
        ConstantCase{"component_getControllerClassId",
                     [](ComponentObject* o) {
                       std::memset(classId, 0x5A, sizeof(classId));
                       const double answer = num(asComponent(o)->vtbl->getControllerClassId(o, classId));
                       for (char byte : classId) EXPECT_EQ(byte, 0x5A);  // nothing written
                       return answer;
                     },
                     abi::kNotImplemented},
        ConstantCase{"component_getRoutingInfo",
                     [](ComponentObject* o) {
                       return num(asComponent(o)->vtbl->getRoutingInfo(o, &routing[0], &routing[1]));
                     },
                     abi::kNotImplemented},
        ConstantCase{"editController_initialize",
                     [](ComponentObject* o) {
                       auto* e = asController(o);
                       return num(e->vtbl->initialize(e, &hostContext));
                     },
                     abi::kResultOk},
        ConstantCase{"editController_terminate",
                     [](ComponentObject* o) {
                       auto* e = asController(o);
                       return num(e->vtbl->terminate(e));
                     },
                     abi::kResultOk},
        ConstantCase{"editController_createView",
                     [](ComponentObject* o) {
                       auto* e = asController(o);
                       return num(e->vtbl->createView(e, "editor") == nullptr);
                     },
                     1},
        ConstantCase{"midiMapping_nullId",
                     [](ComponentObject* o) {
                       auto* m = asMidi(o);
                       return num(m->vtbl->getMidiControllerAssignment(m, 0, 0, 7, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitCount",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getUnitCount(u));
                     },
                     1},
        ConstantCase{"programs_getUnitInfoOtherUnit",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getUnitInfo(u, 1, &unitInfo));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitInfoNullRecord",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getUnitInfo(u, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramListInfoOtherList",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getProgramListInfo(u, 1, &programListInfo));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramListInfoNullRecord",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getProgramListInfo(u, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramNameNullText",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getProgramName(u, 0, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramInfo",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getProgramInfo(u, 0, 0, "key", text));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_hasProgramPitchNames",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->hasProgramPitchNames(u, 0, 0));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_getProgramPitchName",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getProgramPitchName(u, 0, 0, 60, text));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_getSelectedUnit",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getSelectedUnit(u));
                     },
                     abi::kRootUnitId},
        ConstantCase{"programs_selectRootUnit",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->selectUnit(u, 0));
                     },
                     abi::kResultOk},
        ConstantCase{"programs_selectOtherUnit",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->selectUnit(u, 3));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitByBus",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->getUnitByBus(u, abi::kAudio, abi::kInput, 0, 0, &unitId));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_setUnitProgramData",
                     [](ComponentObject* o) {
                       auto* u = asUnits(o);
                       return num(u->vtbl->setUnitProgramData(u, 0, 0, &stream));
                     },
                     abi::kNotImplemented}),
    [](const ::testing::TestParamInfo<ConstantCase>& param) { return std::string(param.param.slot); });

abi::ProgramListInfo listNamed(const char16_t* name, abi::ProgramListID id) {
  abi::ProgramListInfo list{};
  list.id = id;
  for (size_t i = 0; name[i] != 0; ++i) list.name[i] = name[i];
  list.programCount = 1;
  return list;
}

// The root unit carries the one program list: its name and id come from
// the list, everything else of the record is cleared.
TEST_F(ComponentObjectTest, UnitInfoDescribesTheRootUnitWithTheProgramList) {
  Core().programList = listNamed(u"Quirnel", 4);
  abi::UnitInfo info;
  std::memset(&info, 0xFF, sizeof(info));
  auto* u = asUnits(object);
  ASSERT_EQ(u->vtbl->getUnitInfo(u, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.id, 0);
  EXPECT_EQ(info.parentUnitId, -1);
  EXPECT_EQ(info.programListId, 4);
  EXPECT_EQ(std::u16string(info.name), u"Quirnel");
  for (size_t i = 7; i < 128; ++i) EXPECT_EQ(info.name[i], 0) << i;
  ASSERT_EQ(Core().calls.size(), 1u);
  EXPECT_EQ(Core().calls[0].name, "BridgeFactoryProgramListInfo");
  EXPECT_EQ(Core().calls[0].handle, kHandle);
}

TEST_F(ComponentObjectTest, UnitInfoPassesOnTheProgramListFailure) {
  Core().programListResult = abi::kResultFalse;
  abi::UnitInfo info;
  std::memset(&info, 0x33, sizeof(info));
  auto* u = asUnits(object);
  EXPECT_EQ(u->vtbl->getUnitInfo(u, 0, &info), abi::kResultFalse);
  EXPECT_EQ(info.id, 0x33333333);  // left as the host gave it
}

}  // namespace
}  // namespace tavrok::host
