// The component object around a real component: which interfaces it
// answers, the shared reference count, the last release, and the slots
// that answer on their own.
#include "component/interface/component_object.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "component/core.h"
#include "component/fakes.h"

namespace tavrok::component {
namespace {

// Processors that offer factory programs, a MIDI mapping, both or neither:
// the object answers IUnitInfo and IMidiMapping accordingly.
class WithPrograms : public virtual componenttest::RecordingProcessor, public plugin::FactoryProgramProvider {
 public:
  void ApplyFactoryProgram(int32_t) override {}
  plugin::FactoryProgramList FactoryPrograms() override { return {4, "Quirnel", 40, {"Default"}, 0}; }
};

class WithMapping : public virtual componenttest::RecordingProcessor, public plugin::MidiControllerMapper {
 public:
  std::optional<uint32_t> MidiControllerAssignment(int32_t, int16_t, int16_t) override {
    return std::nullopt;
  }
};

class WithBoth : public WithPrograms, public WithMapping {};

// Counts its terminations, to show the last release ends the component once.
class Counted : public componenttest::RecordingProcessor, public plugin::TerminatingProcessor {
 public:
  explicit Counted(int* terminations) : count(terminations) {}
  base::Error Terminate() override {
    ++*count;
    return base::Error();
  }
  int* count;
};

std::unique_ptr<plugin::Processor> ProcessorOffering(bool programs, bool mapping) {
  if (programs && mapping) return std::make_unique<WithBoth>();
  if (programs) return std::make_unique<WithPrograms>();
  if (mapping) return std::make_unique<WithMapping>();
  return std::make_unique<componenttest::RecordingProcessor>();
}

ComponentObject* ObjectOf(std::unique_ptr<plugin::Processor> processor) {
  auto core = Core::New(std::move(processor));
  if (!core.Ok()) return nullptr;
  return NewComponentObject(std::move(core.value()));
}

abi::FUnknown* Unknown(void* p) { return static_cast<abi::FUnknown*>(p); }

enum class Part { kNone, kComponent, kAudio, kController, kMidi, kUnits };

class ComponentObjectTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(false, false); }
  void Make(bool programs, bool mapping) {
    if (object_ != nullptr) ComponentRelease(object_);
    object_ = ObjectOf(ProcessorOffering(programs, mapping));
    ASSERT_NE(object_, nullptr);
  }
  void TearDown() override {
    if (object_ != nullptr) ComponentRelease(object_);
  }

  // The interface pointer of `part` (the object itself for Part::none,
  // which no query answers).
  void* Pointer(Part part) const {
    switch (part) {
      case Part::kAudio: return &object_->audio_processor;
      case Part::kController: return &object_->edit_controller;
      case Part::kMidi: return &object_->midi_mapping;
      case Part::kUnits: return &object_->programs;
      case Part::kComponent:
      case Part::kNone: break;
    }
    return object_;
  }

  ComponentObject* object_ = nullptr;
};

constexpr Part kAllParts[] = {Part::kComponent, Part::kAudio, Part::kController, Part::kMidi, Part::kUnits};

TEST_F(ComponentObjectTest, CreationFillsEveryPartWithTheObject) {
  EXPECT_EQ(object_->vtbl, &kComponentVtbl);
  EXPECT_EQ(object_->audio_processor.vtbl, &kAudioProcessorVtbl);
  EXPECT_EQ(object_->edit_controller.vtbl, &kEditControllerVtbl);
  EXPECT_EQ(object_->midi_mapping.vtbl, &kMidiMappingVtbl);
  EXPECT_EQ(object_->programs.vtbl, &kProgramsVtbl);
  for (Part part : {Part::kAudio, Part::kController, Part::kMidi, Part::kUnits}) {
    // The word after each secondary table reference leads back to the object.
    EXPECT_EQ(static_cast<void**>(Pointer(part))[1], object_);
  }
  EXPECT_NE(object_->component, nullptr);
  EXPECT_EQ(object_->count.load(), 1);
}

struct QueryCase {
  const char* name;
  abi::TUID iid;
  std::int32_t program_lists;
  std::int32_t midi_mapping;
  Part answer;
};

void PrintTo(const QueryCase& c, std::ostream* os) { *os << c.name; }

class ComponentQuery : public ComponentObjectTest, public ::testing::WithParamInterface<QueryCase> {};

// Every interface pointer answers the same as the object itself.
TEST_P(ComponentQuery, EveryInterfaceAnswersTheSame) {
  const QueryCase& c = GetParam();
  Make(c.program_lists != 0, c.midi_mapping != 0);
  for (Part from : kAllParts) {
    SCOPED_TRACE(static_cast<int>(from));
    void* obj = &obj;  // anything but null: a failed query must clear it
    const abi::tresult result =
        Unknown(Pointer(from))->vtbl->queryInterface(Pointer(from), c.iid.data(), &obj);
    if (c.answer == Part::kNone) {
      EXPECT_EQ(result, abi::kNoInterface);
      EXPECT_EQ(obj, nullptr);
      EXPECT_EQ(object_->count.load(), 1);
    } else {
      EXPECT_EQ(result, abi::kResultOk);
      EXPECT_EQ(obj, Pointer(c.answer));
      EXPECT_EQ(object_->count.load(), 2);
      Unknown(obj)->vtbl->release(obj);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Identifiers, ComponentQuery,
    ::testing::Values(QueryCase{"FUnknown", abi::iid::FUnknown, 0, 0, Part::kComponent},
                      QueryCase{"IPluginBase", abi::iid::IPluginBase, 0, 0, Part::kComponent},
                      QueryCase{"IComponent", abi::iid::IComponent, 0, 0, Part::kComponent},
                      QueryCase{"IAudioProcessor", abi::iid::IAudioProcessor, 0, 0, Part::kAudio},
                      QueryCase{"IEditController", abi::iid::IEditController, 0, 0, Part::kController},
                      QueryCase{"IUnitInfoWithPrograms", abi::iid::IUnitInfo, 1, 0, Part::kUnits},
                      QueryCase{"IUnitInfoWithoutPrograms", abi::iid::IUnitInfo, 0, 1, Part::kNone},
                      QueryCase{"IMidiMappingWithMapping", abi::iid::IMidiMapping, 0, 1, Part::kMidi},
                      QueryCase{"IMidiMappingWithoutMapping", abi::iid::IMidiMapping, 1, 0, Part::kNone},
                      QueryCase{"IPluginFactory", abi::iid::IPluginFactory, 1, 1, Part::kNone},
                      QueryCase{"IConnectionPoint", abi::iid::IConnectionPoint, 1, 1, Part::kNone},
                      QueryCase{"IPlugView", abi::iid::IPlugView, 1, 1, Part::kNone},
                      QueryCase{"IBStream", abi::iid::IBStream, 1, 1, Part::kNone}),
    [](const ::testing::TestParamInfo<QueryCase>& param) { return std::string(param.param.name); });

TEST_F(ComponentObjectTest, QueryWithNullArgumentsAnswersInvalidArgument) {
  EXPECT_EQ(ComponentQueryInterface(object_, abi::iid::IComponent.data(), nullptr), abi::kInvalidArgument);
  void* obj = &obj;
  EXPECT_EQ(ComponentQueryInterface(object_, nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(object_->count.load(), 1);
}

TEST_F(ComponentObjectTest, AllInterfacesShareOneCount) {
  abi::uint32 expected = 1;
  for (Part part : kAllParts) {
    EXPECT_EQ(Unknown(Pointer(part))->vtbl->addRef(Pointer(part)), ++expected);
  }
  for (Part part : kAllParts) {
    EXPECT_EQ(Unknown(Pointer(part))->vtbl->release(Pointer(part)), --expected);
  }
  EXPECT_EQ(object_->count.load(), 1);
}

class ComponentFinalRelease : public ComponentObjectTest, public ::testing::WithParamInterface<Part> {};

// Whichever interface drops the last reference, the component is terminated
// exactly once and goes (and the sanitizer build sees the object freed).
TEST_P(ComponentFinalRelease, EndsTheComponentOnce) {
  int terminations = 0;
  ComponentRelease(object_);
  object_ = ObjectOf(std::make_unique<Counted>(&terminations));
  ASSERT_NE(object_, nullptr);
  const std::weak_ptr<Core> component = object_->component;
  void* p = Pointer(GetParam());
  Unknown(p)->vtbl->addRef(p);
  EXPECT_EQ(Unknown(p)->vtbl->release(p), 1u);
  EXPECT_EQ(terminations, 0);
  EXPECT_EQ(Unknown(p)->vtbl->release(p), 0u);
  object_ = nullptr;
  EXPECT_EQ(terminations, 1);
  EXPECT_TRUE(component.expired());
}

INSTANTIATE_TEST_SUITE_P(Interfaces, ComponentFinalRelease, ::testing::ValuesIn(kAllParts));

// Objects whose addresses stand for the host's records and streams.
abi::FUnknown host_context;
abi::IBStream stream;
abi::String128 text;
abi::ProgramListInfo program_list_info;

// The interface pointers of an object, as the host holds them.
abi::IComponent* AsComponent(ComponentObject* o) { return reinterpret_cast<abi::IComponent*>(o); }
abi::IEditController* AsController(ComponentObject* o) {
  return reinterpret_cast<abi::IEditController*>(&o->edit_controller);
}
abi::IMidiMapping* AsMidi(ComponentObject* o) {
  return reinterpret_cast<abi::IMidiMapping*>(&o->midi_mapping);
}
abi::IUnitInfo* AsUnits(ComponentObject* o) { return reinterpret_cast<abi::IUnitInfo*>(&o->programs); }

template <class T>
double Num(T value) {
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
TEST_P(ComponentConstants, AnswerWithoutTheCore) { EXPECT_EQ(GetParam().call(object_), GetParam().answer); }

char class_id[16];
abi::RoutingInfo routing[2];
abi::UnitInfo unit_info;
abi::UnitID unit_id;

INSTANTIATE_TEST_SUITE_P(
    Slots, ComponentConstants,
    ::testing::Values(
        ConstantCase{"component_getControllerClassId",
                     [](ComponentObject* o) {
                       std::memset(class_id, 0x5A, sizeof(class_id));
                       const double answer = Num(AsComponent(o)->vtbl->getControllerClassId(o, class_id));
                       for (char byte : class_id) EXPECT_EQ(byte, 0x5A);  // nothing written
                       return answer;
                     },
                     abi::kNotImplemented},
        ConstantCase{"component_getRoutingInfo",
                     [](ComponentObject* o) {
                       return Num(AsComponent(o)->vtbl->getRoutingInfo(o, &routing[0], &routing[1]));
                     },
                     abi::kNotImplemented},
        ConstantCase{"editController_initialize",
                     [](ComponentObject* o) {
                       auto* e = AsController(o);
                       return Num(e->vtbl->initialize(e, &host_context));
                     },
                     abi::kResultOk},
        ConstantCase{"editController_terminate",
                     [](ComponentObject* o) {
                       auto* e = AsController(o);
                       return Num(e->vtbl->terminate(e));
                     },
                     abi::kResultOk},
        ConstantCase{"editController_createView",
                     [](ComponentObject* o) {
                       auto* e = AsController(o);
                       return Num(e->vtbl->createView(e, "editor") == nullptr);
                     },
                     1},
        ConstantCase{"midiMapping_nullId",
                     [](ComponentObject* o) {
                       auto* m = AsMidi(o);
                       return Num(m->vtbl->getMidiControllerAssignment(m, 0, 0, 7, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitCount",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getUnitCount(u));
                     },
                     1},
        ConstantCase{"programs_getUnitInfoOtherUnit",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getUnitInfo(u, 1, &unit_info));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitInfoNullRecord",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getUnitInfo(u, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramListInfoOtherList",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getProgramListInfo(u, 1, &program_list_info));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramListInfoNullRecord",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getProgramListInfo(u, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramNameNullText",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getProgramName(u, 0, 0, nullptr));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getProgramInfo",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getProgramInfo(u, 0, 0, "key", text));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_hasProgramPitchNames",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->hasProgramPitchNames(u, 0, 0));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_getProgramPitchName",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getProgramPitchName(u, 0, 0, 60, text));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_getSelectedUnit",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getSelectedUnit(u));
                     },
                     abi::kRootUnitId},
        ConstantCase{"programs_selectRootUnit",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->selectUnit(u, 0));
                     },
                     abi::kResultOk},
        ConstantCase{"programs_selectOtherUnit",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->selectUnit(u, 3));
                     },
                     abi::kInvalidArgument},
        ConstantCase{"programs_getUnitByBus",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->getUnitByBus(u, abi::kAudio, abi::kInput, 0, 0, &unit_id));
                     },
                     abi::kResultFalse},
        ConstantCase{"programs_setUnitProgramData",
                     [](ComponentObject* o) {
                       auto* u = AsUnits(o);
                       return Num(u->vtbl->setUnitProgramData(u, 0, 0, &stream));
                     },
                     abi::kNotImplemented}),
    [](const ::testing::TestParamInfo<ConstantCase>& param) { return std::string(param.param.slot); });

// The root unit carries the one program list: its name and id come from
// the list, everything else of the record is cleared.
TEST_F(ComponentObjectTest, UnitInfoDescribesTheRootUnitWithTheProgramList) {
  Make(true, false);
  abi::UnitInfo info;
  std::memset(&info, 0xFF, sizeof(info));
  auto* u = AsUnits(object_);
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
  auto* u = AsUnits(object_);
  EXPECT_EQ(u->vtbl->getUnitInfo(u, 0, &info), abi::kResultFalse) << "no program list";
  EXPECT_EQ(info.id, 0x33333333);  // left as the host gave it
}

}  // namespace
}  // namespace tavrok::component
