// queryInterface across the component's interfaces, the shared reference
// count, and what the last release ends.
#include <gtest/gtest.h>

#include <set>

#include "integration/bundle.h"
#include "vsthost/component_handler.h"

namespace quirnel::integration {
namespace {

// The interfaces a host may hold; each row asks one of them for `iid`.
enum class Face { kComponent, kProcessor, kController, kUnitInfo, kNone };

// Pairs an interface id with the face that must answer it, where kNone means the query is refused.
// The id is held by reference, so it must name a constant that outlives the table.
struct QueryCase {
  const char* name;
  const abi::TUID& iid;
  Face answer;
};

// FUnknown, IPluginBase and IComponent all lead to the component face. For FUnknown this is the
// COM identity rule: a caller compares that pointer to learn whether two interfaces belong to one
// object, so it must not depend on the face that was asked.
const QueryCase kQueries[] = {
    {"FUnknown", abi::iid::FUnknown, Face::kComponent},
    {"IPluginBase", abi::iid::IPluginBase, Face::kComponent},
    {"IComponent", abi::iid::IComponent, Face::kComponent},
    {"IAudioProcessor", abi::iid::IAudioProcessor, Face::kProcessor},
    {"IEditController", abi::iid::IEditController, Face::kController},
    {"IUnitInfo", abi::iid::IUnitInfo, Face::kUnitInfo},
    {"IMidiMapping", abi::iid::IMidiMapping, Face::kNone},
    {"IPluginFactory", abi::iid::IPluginFactory, Face::kNone},
    {"IConnectionPoint", abi::iid::IConnectionPoint, Face::kNone},
    {"IBStream", abi::iid::IBStream, Face::kNone},
    {"IPlugView", abi::iid::IPlugView, Face::kNone},
};

// Makes one instance per test with NewInstance; the queries and counts in these tests work without
// a call to initialize.
class InterfacesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    instance_ = NewInstance();
    ASSERT_TRUE(instance_);
    ASSERT_NE(instance_->Controller(), nullptr);
    ASSERT_NE(instance_->UnitInfo(), nullptr);
  }
  // Returns the instance's pointer for a face without adding a reference, so it can be compared
  // with a query result and must not be released.
  void* FaceOf(Face face) const {
    switch (face) {
      case Face::kComponent: return instance_->Component();
      case Face::kProcessor: return instance_->Processor();
      case Face::kController: return instance_->Controller();
      case Face::kUnitInfo: return instance_->UnitInfo();
      case Face::kNone: return nullptr;
    }
    return nullptr;
  }
  // The count after one more addRef, taken back at once.
  abi::uint32 Count() const {
    // The interfaces have no call that just reads the count, so it is taken from what release
    // returns. The addRef before it keeps the pair neutral.
    abi::IComponent* c = instance_->Component();
    c->vtbl->addRef(c);
    return c->vtbl->release(c);
  }

  // Holds the references that keep the face pointers valid; its share is the base count the tests
  // measure from.
  std::unique_ptr<vsthost::Instance> instance_;
};

TEST_F(InterfacesTest, EveryInterfaceAnswersTheSameMatrix) {
  EXPECT_EQ(instance_->MidiMapping(), nullptr);
  const abi::uint32 base = Count();  // the instance's own references
  for (Face from : {Face::kComponent, Face::kProcessor, Face::kController, Face::kUnitInfo}) {
    // Each face can be treated as FUnknown because its table starts with queryInterface, addRef
    // and release.
    auto* source = static_cast<abi::FUnknown*>(FaceOf(from));
    for (const QueryCase& q : kQueries) {
      SCOPED_TRACE(::testing::Message() << "from face " << static_cast<int>(from) << " for " << q.name);
      void* obj = &obj;
      const abi::tresult result = source->vtbl->queryInterface(source, q.iid.data(), &obj);
      if (q.answer == Face::kNone) {
        EXPECT_EQ(result, abi::kNoInterface);
        EXPECT_EQ(obj, nullptr);
        // A refused query must leave the count alone, as the caller has nothing to release.
        EXPECT_EQ(Count(), base);
        continue;
      }
      ASSERT_EQ(result, abi::kResultOk);
      EXPECT_EQ(obj, FaceOf(q.answer));
      // Count() goes through the component, so a rise here after a query on another face shows
      // that the count is shared.
      EXPECT_EQ(Count(), base + 1);
      // Released through the face just returned; the check after it catches a leak before the next
      // row starts.
      static_cast<abi::FUnknown*>(obj)->vtbl->release(obj);
      EXPECT_EQ(Count(), base);
    }
  }
}

TEST_F(InterfacesTest, FacesAreDistinctObjectsOfOneCount) {
  // The set merges equal addresses, so a size of 4 means that no two faces share a pointer.
  std::set<void*> faces{FaceOf(Face::kComponent), FaceOf(Face::kProcessor), FaceOf(Face::kController),
                        FaceOf(Face::kUnitInfo)};
  EXPECT_EQ(faces.size(), 4u);
  const abi::uint32 base = Count();
  abi::IAudioProcessor* p = instance_->Processor();
  abi::IEditController* e = instance_->Controller();
  abi::IUnitInfo* u = instance_->UnitInfo();
  // With a base of n the calls return n+1, n+2 and n+3 although each uses a different face. The
  // releases then run in the same order as the addRefs, not reversed, since only the total
  // matters.
  EXPECT_EQ(p->vtbl->addRef(p), base + 1);
  EXPECT_EQ(e->vtbl->addRef(e), base + 2);
  EXPECT_EQ(u->vtbl->addRef(u), base + 3);
  EXPECT_EQ(p->vtbl->release(p), base + 2);
  EXPECT_EQ(e->vtbl->release(e), base + 1);
  EXPECT_EQ(u->vtbl->release(u), base);
}

// Creates one object and drops the creation reference through `last`;
// the handler given to it must be released when the object ends.
TEST(InterfaceReleaseTest, LastReleaseThroughAnyInterfaceEndsTheComponent) {
  abi::IPluginFactory* factory = Bundle().Factory();
  const abi::TUID cid = (*Bundle().Classes())[0].cid;
  const abi::TUID* lasts[] = {&abi::iid::IComponent, &abi::iid::IAudioProcessor, &abi::iid::IEditController,
                              &abi::iid::IUnitInfo};
  for (const abi::TUID* last : lasts) {
    // Must outlive the object, which keeps a reference to it until its own last release.
    vsthost::ComponentHandler handler;
    void* obj = nullptr;
    ASSERT_EQ(factory->vtbl->createInstance(factory, cid.data(), abi::iid::IComponent.data(), &obj),
              abi::kResultOk);
    auto* component = static_cast<abi::IComponent*>(obj);
    void* other = nullptr;
    // For IComponent this is a second reference on the same face, so the counts below hold for
    // each row.
    ASSERT_EQ(component->vtbl->queryInterface(component, last->data(), &other), abi::kResultOk);
    void* controller = nullptr;
    ASSERT_EQ(component->vtbl->queryInterface(component, abi::iid::IEditController.data(), &controller),
              abi::kResultOk);
    auto* edit = static_cast<abi::IEditController*>(controller);
    ASSERT_EQ(edit->vtbl->setComponentHandler(edit, handler.Handler()), abi::kResultOk);
    EXPECT_EQ(handler.Refs().Count(), 2);
    ASSERT_EQ(component->vtbl->initialize(component, nullptr), abi::kResultOk);
    // Three references are held by now: creation, other and controller. Dropping two leaves 1, and
    // the object must still hold its handler.
    EXPECT_EQ(edit->vtbl->release(edit), 2u);
    EXPECT_EQ(component->vtbl->release(component), 1u);
    EXPECT_EQ(handler.Refs().Count(), 2);
    // The last reference goes through the face under test. A result of 0 ends the object, and the
    // handler falls from 2 back to the test's own 1.
    EXPECT_EQ(static_cast<abi::FUnknown*>(other)->vtbl->release(other), 0u);
    EXPECT_EQ(handler.Refs().Count(), 1);
    EXPECT_EQ(handler.Refs().AddRefCalls(), handler.Refs().ReleaseCalls());
  }
}

TEST(InterfaceReleaseTest, ReleasedInstancesLeaveOthersWorking) {
  auto keep = NewInitializedInstance();
  ASSERT_TRUE(keep);
  // Gives the survivor a script of its own, so its state can be told from the empty one loaded
  // into the others.
  ASSERT_EQ(SetComponentState(*keep, vsthost::ScriptState(DefaultScript())), abi::kResultOk);
  // Each pass destroys its instance at the end of the loop body while keep stays alive.
  for (int i = 0; i < 3; ++i) {
    auto gone = NewInitializedInstance();
    ASSERT_TRUE(gone);
    ASSERT_EQ(SetComponentState(*gone, vsthost::ScriptState("")), abi::kResultOk);
  }
  // The survivor still has its own script; a new one starts without any.
  auto kept = vsthost::DecodeStateImage(GetComponentState(*keep));
  ASSERT_TRUE(kept) << kept.error().Message();
  // The script is wrapped twice: the state image is decoded first, then the script chunk in its
  // custom part.
  EXPECT_EQ(*vsthost::DecodeScriptChunk(*kept->custom), DefaultScript());
  auto fresh = NewInitializedInstance();
  auto image = vsthost::DecodeStateImage(GetComponentState(*fresh));
  ASSERT_TRUE(image) << image.error().Message();
  // If instances shared their script, the survivor's text would turn up here.
  EXPECT_EQ(*vsthost::DecodeScriptChunk(*image->custom), "");
}

}  // namespace
}  // namespace quirnel::integration
