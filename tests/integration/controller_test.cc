// The controller side: the program parameter, unit and program-list info,
// the host's component handler, and the absent MIDI mapping.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "integration/bundle.h"
#include "vsthost/component_handler.h"
#include "vsthost/strings.h"

namespace quirnel::integration {
namespace {

// Checks the edit controller and unit interfaces of an initialized plug-in instance by calling
// their function tables directly, as a host would. The fixture makes a fresh instance for each
// test and borrows two interface pointers from it. The tests read the program parameter, convert
// its values to and from text, walk the unit and its program list, and count the references the
// controller takes on a host handler. Bad indexes, unknown ids and null outputs are passed beside
// the valid calls to pin the result codes.
class ControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInitializedInstance();
    ASSERT_TRUE(instance_);
    e_ = instance_->Controller();
    u_ = instance_->UnitInfo();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests use both pointers
    // without checking them.
    ASSERT_NE(e_, nullptr);
    ASSERT_NE(u_, nullptr);
  }
  // Owns the object behind e_ and u_, which are borrowed and not released here, so neither may be
  // used once this is gone.
  std::unique_ptr<vsthost::Instance> instance_;
  abi::IEditController* e_ = nullptr;
  abi::IUnitInfo* u_ = nullptr;
};

// The 32 script slots come first, then the bypass switch, the program list
// after them.
constexpr abi::int32 kProgramIndex = 33;

TEST_F(ControllerTest, OneProgramChangeParameter) {
  ASSERT_EQ(e_->vtbl->getParameterCount(e_), kProgramIndex + 1);
  abi::ParameterInfo info;
  // The 0x55 fill makes a field that the plug-in leaves unwritten show up as a wrong value instead
  // of a lucky zero.
  std::memset(&info, 0x55, sizeof info);
  ASSERT_EQ(e_->vtbl->getParameterInfo(e_, kProgramIndex, &info), abi::kResultOk);
  // Index and id differ: the parameter sits at index 33 but answers to id 0, and the value calls
  // in the next tests take the id.
  EXPECT_EQ(info.id, 0u);
  EXPECT_EQ(vsthost::FromString128(info.title), "Program");
  EXPECT_EQ(vsthost::FromString128(info.shortTitle), "Program");
  EXPECT_EQ(vsthost::FromString128(info.units), "");
  // A list with a single program has no step between entries, so the count is 0 even with the list
  // flag set.
  EXPECT_EQ(info.stepCount, 0);
  EXPECT_EQ(info.defaultNormalizedValue, 0.0);
  EXPECT_EQ(info.unitId, abi::kRootUnitId);
  EXPECT_EQ(info.flags, abi::kCanAutomate | abi::kIsList | abi::kIsProgramChange);
  // Valid indexes run from 0 to 33, so 34 is the first one past the end.
  EXPECT_EQ(e_->vtbl->getParameterInfo(e_, kProgramIndex + 1, &info), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->getParameterInfo(e_, -1, &info), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->getParameterInfo(e_, 0, nullptr), abi::kResultFalse);
}

TEST_F(ControllerTest, ValueTextsAndConversions) {
  abi::String128 text;
  for (double value : {0.0, 0.5, 1.0}) {
    ASSERT_EQ(e_->vtbl->getParamStringByValue(e_, 0, value, text), abi::kResultOk);
    EXPECT_EQ(vsthost::FromString128(text), "Default") << value;
  }
  // A null text buffer is accepted for a known id, unlike the null value pointer that
  // getParamValueByString refuses below.
  EXPECT_EQ(e_->vtbl->getParamStringByValue(e_, 0, 0.0, nullptr), abi::kResultOk);
  EXPECT_EQ(e_->vtbl->getParamStringByValue(e_, 42, 0.0, text), abi::kResultFalse);

  vsthost::ToString128("default", text);
  // Starts at -1 so that reading 0.0 proves the call wrote it. The lower-case text must still
  // match the program shown as "Default".
  double value = -1;
  ASSERT_EQ(e_->vtbl->getParamValueByString(e_, 0, text, &value), abi::kResultOk);
  EXPECT_EQ(value, 0.0);
  EXPECT_EQ(e_->vtbl->getParamValueByString(e_, 42, text, &value), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->getParamValueByString(e_, 0, text, nullptr), abi::kResultFalse);

  // The plain conversions pass the value through even for id 42, which the text calls refuse;
  // reading that id gives 0.
  EXPECT_EQ(e_->vtbl->normalizedParamToPlain(e_, 42, 0.25), 0.25);
  EXPECT_EQ(e_->vtbl->plainParamToNormalized(e_, 42, 0.75), 0.75);
  EXPECT_EQ(e_->vtbl->getParamNormalized(e_, 42), 0.0);
  EXPECT_EQ(e_->vtbl->getParamNormalized(e_, 0), 0.0);
}

TEST_F(ControllerTest, SetParamNormalizedRefusesUnknownIdsAndNonFiniteValues) {
  EXPECT_EQ(e_->vtbl->setParamNormalized(e_, 0, 0.0), abi::kResultOk);
  // The id is valid here, so the value alone causes the refusal. The read at the end shows that no
  // refused call left its value behind.
  EXPECT_EQ(e_->vtbl->setParamNormalized(e_, 0, std::numeric_limits<double>::quiet_NaN()), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->setParamNormalized(e_, 0, std::numeric_limits<double>::infinity()), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->setParamNormalized(e_, 42, 0.5), abi::kResultFalse);
  EXPECT_EQ(e_->vtbl->getParamNormalized(e_, 0), 0.0);
}

TEST_F(ControllerTest, OneRootUnitWithOneProgramList) {
  EXPECT_EQ(u_->vtbl->getUnitCount(u_), 1);
  abi::UnitInfo unit;
  std::memset(&unit, 0x55, sizeof unit);
  ASSERT_EQ(u_->vtbl->getUnitInfo(u_, 0, &unit), abi::kResultOk);
  EXPECT_EQ(unit.id, abi::kRootUnitId);
  EXPECT_EQ(unit.parentUnitId, abi::kNoParentUnitId);
  EXPECT_EQ(vsthost::FromString128(unit.name), "Quirnel");
  EXPECT_EQ(unit.programListId, 0);
  // Bad indexes and null records give kInvalidArgument here, while getParameterInfo answers the
  // same mistakes with kResultFalse.
  EXPECT_EQ(u_->vtbl->getUnitInfo(u_, 1, &unit), abi::kInvalidArgument);
  EXPECT_EQ(u_->vtbl->getUnitInfo(u_, 0, nullptr), abi::kInvalidArgument);

  EXPECT_EQ(u_->vtbl->getProgramListCount(u_), 1);
  abi::ProgramListInfo list;
  std::memset(&list, 0x55, sizeof list);
  ASSERT_EQ(u_->vtbl->getProgramListInfo(u_, 0, &list), abi::kResultOk);
  EXPECT_EQ(list.id, 0);
  EXPECT_EQ(vsthost::FromString128(list.name), "Quirnel");
  EXPECT_EQ(list.programCount, 1);
  EXPECT_EQ(u_->vtbl->getProgramListInfo(u_, 1, &list), abi::kInvalidArgument);
  EXPECT_EQ(u_->vtbl->getProgramListInfo(u_, 0, nullptr), abi::kInvalidArgument);

  abi::String128 name;
  ASSERT_EQ(u_->vtbl->getProgramName(u_, 0, 0, name), abi::kResultOk);
  EXPECT_EQ(vsthost::FromString128(name), "Default");
  // The arguments are the list id, then the program index. List 0 holds only index 0, so index 1,
  // index -1 and list 7 all miss.
  EXPECT_EQ(u_->vtbl->getProgramName(u_, 0, 1, name), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->getProgramName(u_, 7, 0, name), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->getProgramName(u_, 0, -1, name), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->getProgramName(u_, 0, 0, nullptr), abi::kInvalidArgument);
}

TEST_F(ControllerTest, FixedUnitAnswers) {
  abi::String128 text;
  abi::UnitID unit = 5;
  EXPECT_EQ(u_->vtbl->getProgramInfo(u_, 0, 0, "name", text), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->hasProgramPitchNames(u_, 0, 0), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->getProgramPitchName(u_, 0, 0, 60, text), abi::kResultFalse);
  EXPECT_EQ(u_->vtbl->getSelectedUnit(u_), abi::kRootUnitId);
  EXPECT_EQ(u_->vtbl->selectUnit(u_, 0), abi::kResultOk);
  EXPECT_EQ(u_->vtbl->selectUnit(u_, 3), abi::kInvalidArgument);
  EXPECT_EQ(u_->vtbl->getUnitByBus(u_, abi::kAudio, abi::kInput, 0, 0, &unit), abi::kResultFalse);
  // A real stream is passed, so the answer cannot be put down to a null argument.
  vsthost::MemoryStream data;
  EXPECT_EQ(u_->vtbl->setUnitProgramData(u_, 0, 0, data.Stream()), abi::kNotImplemented);
}

TEST_F(ControllerTest, HandlerReferencesAreBalanced) {
  // The handlers are locals while the instance lives on in the fixture, so the controller must be
  // given null before they go out of scope.
  vsthost::ComponentHandler first, second;
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, first.Handler()), abi::kResultOk);
  // The test's own hold counts 1, so 2 means the controller added a reference.
  EXPECT_EQ(first.Refs().Count(), 2);
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, second.Handler()), abi::kResultOk);
  // Replacing a handler must release the old one: first goes 1, 2, 1 while second rises to 2.
  EXPECT_EQ(first.Refs().Count(), 1);
  EXPECT_EQ(first.Refs().AddRefCalls(), 1);
  EXPECT_EQ(first.Refs().ReleaseCalls(), 1);
  EXPECT_EQ(second.Refs().Count(), 2);
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, nullptr), abi::kResultOk);
  EXPECT_EQ(second.Refs().Count(), 1);
  // Loading a state does not change the latency, so the host hears nothing.
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, first.Handler()), abi::kResultOk);
  ASSERT_EQ(SetComponentState(*instance_, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  EXPECT_TRUE(first.CallCounts().empty());
  ASSERT_EQ(e_->vtbl->setComponentHandler(e_, nullptr), abi::kResultOk);
  EXPECT_EQ(first.Refs().Count(), 1);
}

TEST_F(ControllerTest, NoMidiMappingAndNoEditorOnThisPlatform) {
  // Points at itself merely to start non-null, so the check below proves that a refused query
  // clears the output.
  void* obj = &obj;
  abi::IComponent* c = instance_->Component();
  EXPECT_EQ(c->vtbl->queryInterface(c, abi::iid::IMidiMapping.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(e_->vtbl->createView(e_, "other"), nullptr);
}

}  // namespace
}  // namespace quirnel::integration
