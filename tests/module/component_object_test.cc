// The component object around a real component: which interfaces it
// answers, the shared reference count, the last release, and the slots
// that answer on their own.
#include "host/interface/component_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "host/component_wrapper.h"
#include "host/fakes.h"

namespace tavrok::host {
namespace {

// Processors that offer factory programs, a MIDI mapping, both or neither:
// the object answers IUnitInfo and IMidiMapping accordingly.
class WithPrograms : public virtual hosttest::RecordingProcessor, public plugin::FactoryProgramProvider {
 public:
  void ApplyFactoryProgram(int32_t) override {}
  plugin::FactoryProgramList FactoryPrograms() override { return {4, "Quirnel", 40, {"Default"}, 0}; }
};

class WithMapping : public virtual hosttest::RecordingProcessor, public plugin::MIDIControllerMapper {
 public:
  std::optional<uint32_t> MIDIControllerAssignment(int32_t, int16_t, int16_t) override {
    return std::nullopt;
  }
};

class WithBoth : public WithPrograms, public WithMapping {};

// Counts its terminations, to show the last release ends the component once.
class Counted : public hosttest::RecordingProcessor, public plugin::TerminatingProcessor {
 public:
  explicit Counted(int* terminations) : count(terminations) {}
  base::Error Terminate() override {
    ++*count;
    return base::Error();
  }
  int* count;
};

std::unique_ptr<plugin::Processor> processorOffering(bool programs, bool mapping) {
  if (programs && mapping) return std::make_unique<WithBoth>();
  if (programs) return std::make_unique<WithPrograms>();
  if (mapping) return std::make_unique<WithMapping>();
  return std::make_unique<hosttest::RecordingProcessor>();
}

ComponentObject* objectOf(std::unique_ptr<plugin::Processor> processor) {
  auto wrapper = newComponentWrapper(std::move(processor));
  if (!wrapper.Ok()) return nullptr;
  return newComponentObject(std::move(wrapper.value()));
}

abi::FUnknown* unknown(void* p) { return static_cast<abi::FUnknown*>(p); }

enum class Part { none, component, audio, controller, midi, units };

class ComponentObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { make(false, false); }
  void make(bool programs, bool mapping) {
    if (object != nullptr) component_release(object);
    object = objectOf(processorOffering(programs, mapping));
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

TEST_F(ComponentObjectTest, CreationFillsEveryPartWithTheObject) {
  EXPECT_EQ(object->vtbl, &componentVtbl);
  EXPECT_EQ(object->audioProcessor.vtbl, &audioProcessorVtbl);
  EXPECT_EQ(object->editController.vtbl, &editControllerVtbl);
  EXPECT_EQ(object->midiMapping.vtbl, &midiMappingVtbl);
  EXPECT_EQ(object->programs.vtbl, &programsVtbl);
  for (Part part : {Part::audio, Part::controller, Part::midi, Part::units}) {
    // The word after each secondary table reference leads back to the object.
    EXPECT_EQ(static_cast<void**>(pointer(part))[1], object);
  }
  EXPECT_NE(object->component, nullptr);
  EXPECT_EQ(object->count.load(), 1);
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
  make(c.programLists != 0, c.midiMapping != 0);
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
}

class ComponentFinalRelease : public ComponentObjectTest, public ::testing::WithParamInterface<Part> {};

// Whichever interface drops the last reference, the component is terminated
// exactly once and goes (and the sanitizer build sees the object freed).
TEST_P(ComponentFinalRelease, EndsTheComponentOnce) {
  int terminations = 0;
  component_release(object);
  object = objectOf(std::make_unique<Counted>(&terminations));
  ASSERT_NE(object, nullptr);
  const std::weak_ptr<componentWrapper> component = object->component;
  void* p = pointer(GetParam());
  unknown(p)->vtbl->addRef(p);
  EXPECT_EQ(unknown(p)->vtbl->release(p), 1u);
  EXPECT_EQ(terminations, 0);
  EXPECT_EQ(unknown(p)->vtbl->release(p), 0u);
  object = nullptr;
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(component.expired());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ComponentFinalRelease, ::testing::ValuesIn(kAllParts));

// Objects whose addresses stand for the host's records and streams.
abi::FUnknown hostContext;
abi::IBStream stream;
abi::String128 text;
abi::ProgramListInfo programListInfo;

// The interface pointers of an object, as the host holds them.
abi::IComponent* asComponent(ComponentObject* o) { return reinterpret_cast<abi::IComponent*>(o); }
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
struct ConstantCase {
  const char* slot;
  std::function<double(ComponentObject*)> call;
  double answer;
};

void PrintTo(const ConstantCase& c, std::ostream* os) { *os << c.slot; }

class ComponentConstants : public ComponentObjectTest, public ::testing::WithParamInterface<ConstantCase> {};

// These slots answer on their own, whatever the component is.
TEST_P(ComponentConstants, AnswerWithoutTheCore) { EXPECT_EQ(GetParam().call(object), GetParam().answer); }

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

// The root unit carries the one program list: its name and id come from
// the list, everything else of the record is cleared.
TEST_F(ComponentObjectTest, UnitInfoDescribesTheRootUnitWithTheProgramList) {
  make(true, false);
  abi::UnitInfo info;
  std::memset(&info, 0xFF, sizeof(info));
  auto* u = asUnits(object);
  ASSERT_EQ(u->vtbl->getUnitInfo(u, 0, &info), abi::kResultOk);
  EXPECT_EQ(info.id, 0);
  EXPECT_EQ(info.parentUnitId, -1);
  EXPECT_EQ(info.programListId, 4);
  EXPECT_EQ(std::u16string(info.name), u"Quirnel");
  for (size_t i = 7; i < 128; ++i) EXPECT_EQ(info.name[i], 0) << i;
}

TEST_F(ComponentObjectTest, UnitInfoPassesOnTheProgramListFailure) {
  abi::UnitInfo info;
  std::memset(&info, 0x33, sizeof(info));
  auto* u = asUnits(object);
  EXPECT_EQ(u->vtbl->getUnitInfo(u, 0, &info), abi::kResultFalse) << "no program list";
  EXPECT_EQ(info.id, 0x33333333);  // left as the host gave it
}

}  // namespace
}  // namespace tavrok::host
