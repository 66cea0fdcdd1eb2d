// The view object from a host's side, through the real component object,
// core and view layer, with fake editors: createView, the interface tables,
// reference counts, frames, timers on a host run loop, and the fault guard.
#include "component/view/view_object.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "component/class_registry.h"
#include "component/host_component.h"
#include "component/view/fake_editor.h"
#include "component/view/fake_host.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/info.h"
#include "framework/plugin/processor.h"
#include "vst3/errors.h"
#include "vsthost/component_handler.h"

namespace viewtest {
namespace {

namespace abi = tavrok::vst3::abi;

// A processor with nothing to process that shows the editors the test makes
// and records the host calls it observes.
class ViewProcessor : public plugin::Processor,
                      public plugin::HostCallObserver,
                      public plugin::EditorProvider {
 public:
  using Maker = std::function<std::unique_ptr<plugin::EditorView>(plugin::EditorContext)>;
  // Keeps a plain pointer to the list of reports, so the list must outlive the processor. ViewTest
  // owns both the list and the component, and drops the component in TearDown.
  ViewProcessor(Maker maker, std::vector<std::string>* reports) : make(std::move(maker)), calls(reports) {}

  tavrok::bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  tavrok::param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  base::Error Initialize(double, int32_t) override { return {}; }
  void ProcessAudio(tavrok::process::Context&) override {}
  base::Error SetActive(bool) override { return {}; }
  // Records the method name alone, in call order; arguments and answers are not kept.
  void ObserveHostCall(const plugin::HostCall& call) override { calls->emplace_back(call.method); }
  std::unique_ptr<plugin::EditorView> CreateEditor(plugin::EditorContext context) override {
    // Null is a valid answer from a provider and means that there is no editor to show. An empty
    // maker gives the same result.
    return make ? make(std::move(context)) : nullptr;
  }

  Maker make;
  std::vector<std::string>* calls;
};

// The same without an editor.
class PlainProcessor : public plugin::Processor {
 public:
  tavrok::bus::Configuration* GetBuses() override { return nullptr; }
  int32_t GetLatencySamples() override { return 0; }
  tavrok::param::Registry* GetParameters() override { return nullptr; }
  int32_t GetTailSamples() override { return 0; }
  base::Error Initialize(double, int32_t) override { return {}; }
  void ProcessAudio(tavrok::process::Context&) override {}
  base::Error SetActive(bool) override { return {}; }
};

class TestPlugin : public plugin::Plugin {
 public:
  // The class id is derived from this info. MakeComponent computes it again from the same info to
  // ask the factory for the class.
  explicit TestPlugin(std::function<std::unique_ptr<plugin::Processor>()> maker) : make(std::move(maker)) {
    info.id = "dev.tavrok.viewtest";
    info.name = "View Test";
  }
  std::unique_ptr<plugin::Processor> CreateProcessor() override { return make(); }
  plugin::Info GetInfo() const override { return info; }
  std::function<std::unique_ptr<plugin::Processor>()> make;
  plugin::Info info;
};

// One component made through the factory's bridge, with its controller.
class ViewTest : public ::testing::Test {
 protected:
  void SetUp() override { MakeComponent(EditorKind::kInput); }
  void TearDown() override { DropComponent(); }

  // Registers the class, creates the component by its id and asks it for its controller. It
  // overwrites both pointers, so a test that wants another kind of editor calls DropComponent
  // first.
  void MakeComponent(EditorKind kind, bool with_editor = true) {
    auto plugin =
        std::make_shared<TestPlugin>([this, kind, with_editor]() -> std::unique_ptr<plugin::Processor> {
          if (!with_editor) return std::make_unique<PlainProcessor>();
          return std::make_unique<ViewProcessor>(
              [this, kind](plugin::EditorContext context) {
                // Read when a view is created, as is script_, not when the component is made. The
                // kind of editor and with_editor are fixed here.
                if (!editor_shown_) return std::unique_ptr<plugin::EditorView>();
                return MakeEditor(kind, script_, std::move(context));
              },
              &reports_);
        });
    const auto cid = plugin->GetInfo().GenerateDeterministicUid();
    // The call answers a base::Error, so false means that the registration succeeded.
    ASSERT_FALSE(tavrok::component::RegisterClasses({plugin}));
    component_ = reinterpret_cast<abi::IComponent*>(
        componenttest::CreateInstance(reinterpret_cast<const char*>(cid.data())));
    ASSERT_NE(component_, nullptr);
    void* obj = nullptr;
    // The query adds a reference of its own. From here on component_ and controller_ each stand
    // for one reference that DropComponent must give back.
    ASSERT_EQ(component_->vtbl->queryInterface(component_, abi::iid::IEditController.data(), &obj),
              abi::kResultOk);
    controller_ = static_cast<abi::IEditController*>(obj);
  }
  // The null checks let this run after a MakeComponent that stopped halfway. Clearing the pointers
  // lets TearDown run again after a test has already dropped the component.
  void DropComponent() {
    if (controller_ != nullptr) controller_->vtbl->release(controller_);
    if (component_ != nullptr) component_->vtbl->release(component_);
    controller_ = nullptr;
    component_ = nullptr;
  }

  // The component object's shared count, read by a balanced addRef/release.
  uint32_t ComponentCount() {
    component_->vtbl->addRef(component_);
    return component_->vtbl->release(component_);
  }

  // The caller owns the one reference of the returned view. Most tests hand it to a ViewRef; those
  // that watch the last release do it themselves.
  abi::IPlugView* CreateView() { return controller_->vtbl->createView(controller_, "editor"); }

  std::shared_ptr<EditorScript> script_ = std::make_shared<EditorScript>();
  std::vector<std::string> reports_;
  bool editor_shown_ = true;
  abi::IComponent* component_ = nullptr;
  abi::IEditController* controller_ = nullptr;
  char parent_ = 0;
};

// A view released at the end of a test.
struct ViewRef {
  // Takes over the caller's reference without an addRef, so there must be one ViewRef per
  // reference.
  explicit ViewRef(abi::IPlugView* v) : view(v) {}
  ~ViewRef() {
    // Null is allowed, so a failed CreateView can be wrapped first and checked afterwards.
    if (view != nullptr) view->vtbl->release(view);
  }
  abi::IPlugView* operator->() const { return view; }
  abi::IPlugView* view;
};

TEST_F(ViewTest, OnlyTheEditorNameMakesAView) {
  // Measured instead of written as a number, because the component and its controller share one
  // count and just the change matters here.
  const uint32_t count = ComponentCount();
  EXPECT_EQ(controller_->vtbl->createView(controller_, nullptr), nullptr);
  EXPECT_EQ(controller_->vtbl->createView(controller_, "Editor"), nullptr);
  EXPECT_EQ(controller_->vtbl->createView(controller_, "editorx"), nullptr);
  // The name is compared before the processor is asked, so none of the refused names created an
  // editor. The comparison is exact: neither another case nor a longer name passes.
  EXPECT_FALSE(script_->has_context);
  {
    ViewRef view(CreateView());
    ASSERT_NE(view.view, nullptr);
    EXPECT_TRUE(script_->has_context);
    // The view keeps the controller alive.
    EXPECT_EQ(ComponentCount(), count + 1);
  }
  EXPECT_EQ(ComponentCount(), count);
  EXPECT_TRUE(script_->Called("destroyed"));
}

TEST_F(ViewTest, NoViewWithoutAnEditorOrWithABadInitialSize) {
  struct Case {
    const char* name;
    bool with_editor;
    bool shown;
    plugin::EditorSize size;
  };
  const Case cases[] = {
      {"processor without EditorProvider", false, true, {10, 10}},
      {"CreateEditor answers none", true, false, {10, 10}},
      {"zero width", true, true, {0, 10}},
      {"zero height", true, true, {10, 0}},
      {"negative width", true, true, {-10, 10}},
  };
  // Every case needs a fresh component, because with_editor is fixed when it is made, and a fresh
  // script that carries the size before the view asks for it.
  for (const Case& c : cases) {
    DropComponent();
    script_ = std::make_shared<EditorScript>();
    script_->size = c.size;
    editor_shown_ = c.shown;
    MakeComponent(EditorKind::kInput, c.with_editor);
    const uint32_t count = ComponentCount();
    EXPECT_EQ(CreateView(), nullptr) << c.name;
    // A createView that fails must give back any reference it took on the component on the way.
    EXPECT_EQ(ComponentCount(), count) << c.name;
  }
}

TEST_F(ViewTest, ViewCallsAreReportedToTheObserver) {
  ViewRef view(CreateView());
  ASSERT_NE(view.view, nullptr);
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(view->vtbl->removed(view.view), abi::kResultOk);
  // The refused second removal is reported too: the observer sees the calls that arrive, whatever
  // they answer.
  EXPECT_EQ(view->vtbl->removed(view.view), abi::kResultFalse);
  const std::vector<std::string> expected = {"IEditController.createView", "IPlugView.attached",
                                             "IPlugView.removed", "IPlugView.removed"};
  EXPECT_EQ(reports_, expected);
}

TEST_F(ViewTest, QueryInterfaceOfThePlugView) {
  ViewRef view(CreateView());
  ASSERT_NE(view.view, nullptr);
  // Starts out non-null, so that a null after a failed query proves the call cleared it. The later
  // queries reset it for the same reason.
  void* obj = &obj;
  EXPECT_EQ(view->vtbl->queryInterface(view.view, abi::iid::FUnknown.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, view.view);
  // The view starts with one reference and the query added a second, so this release leaves one.
  EXPECT_EQ(view->vtbl->release(view.view), 1u);
  EXPECT_EQ(view->vtbl->queryInterface(view.view, abi::iid::IPlugView.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, view.view);
  // Creation and the IPlugView query make two references, and this one makes three.
  EXPECT_EQ(view->vtbl->addRef(view.view), 3u);
  EXPECT_EQ(view->vtbl->release(view.view), 2u);
  EXPECT_EQ(view->vtbl->release(view.view), 1u);

  // Not a scalable editor: no content-scale interface.
  obj = &obj;
  EXPECT_EQ(view->vtbl->queryInterface(view.view, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = &obj;
  EXPECT_EQ(view->vtbl->queryInterface(view.view, abi::iid::IEditController.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  obj = &obj;
  // A null id is a bad argument, not an unknown interface, and the result is still cleared.
  EXPECT_EQ(view->vtbl->queryInterface(view.view, nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(view->vtbl->queryInterface(view.view, abi::iid::IPlugView.data(), nullptr),
            abi::kInvalidArgument);
  // Reaching exactly two shows that none of the failed queries left a reference behind.
  EXPECT_EQ(view->vtbl->addRef(view.view), 2u);
  EXPECT_EQ(view->vtbl->release(view.view), 1u);
}

TEST_F(ViewTest, AScalableEditorOffersContentScaleOnTheSameObject) {
  DropComponent();
  MakeComponent(EditorKind::kFull);
  ViewRef view(CreateView());
  ASSERT_NE(view.view, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(view->vtbl->queryInterface(view.view, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kResultOk);
  auto* scale = static_cast<abi::IPlugViewContentScaleSupport*>(obj);
  // The object's second table pointer directly follows the first, so the scale interface lies one
  // pointer size beyond the view. Its functions must step back by that distance to find the
  // object.
  EXPECT_EQ(static_cast<void*>(scale),
            static_cast<void*>(reinterpret_cast<char*>(view.view) + sizeof(void*)));
  // Its FUnknown slots reach the view object.
  void* back = nullptr;
  ASSERT_EQ(scale->vtbl->queryInterface(scale, abi::iid::IPlugView.data(), &back), abi::kResultOk);
  EXPECT_EQ(back, view.view);
  // One count serves both interfaces: creation, the scale query, the query back to the view and
  // this addRef make four.
  EXPECT_EQ(scale->vtbl->addRef(scale), 4u);
  EXPECT_EQ(scale->vtbl->release(scale), 3u);
  // Gives back the reference that `back` received, leaving the ViewRef's and that of `scale`.
  EXPECT_EQ(view->vtbl->release(view.view), 2u);

  const struct {
    float factor;
    abi::tresult answer;
  } cases[] = {{2.0f, abi::kResultOk},
               {0.5f, abi::kResultOk},
               {0.0f, abi::kInvalidArgument},
               {-1.0f, abi::kInvalidArgument},
               {std::numeric_limits<float>::quiet_NaN(), abi::kInvalidArgument},
               {std::numeric_limits<float>::infinity(), abi::kInvalidArgument}};
  for (const auto& c : cases) {
    EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, c.factor), c.answer) << c.factor;
  }
  // The zero, negative, NaN and infinite factors were turned down before the editor saw them, so
  // the last accepted factor is still there.
  EXPECT_EQ(script_->last_scale, 0.5f);
  script_->scale_error = base::Error::New("no such scale");
  // A valid factor that the editor itself refuses answers false, which keeps it apart from a bad
  // argument.
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 3.0f), abi::kResultFalse);
  // The view's own reference goes with ViewRef; this drops the query's.
  EXPECT_EQ(scale->vtbl->release(scale), 1u);
}

TEST_F(ViewTest, TheScaleSlotOfAnEditorThatDoesNotScale) {
  // Not offered by queryInterface, but the object carries the table; a host
  // that calls it anyway is refused.
  ViewRef view(CreateView());
  // Looks into the object itself, because queryInterface would refuse the scale interface for this
  // editor.
  auto* object = reinterpret_cast<tavrok::component::PlugViewObject*>(view.view);
  EXPECT_EQ(object->content_scale, 0);
  // An interface pointer is the address of a table pointer, so the address of this field serves as
  // the scale interface.
  auto* scale = reinterpret_cast<abi::IPlugViewContentScaleSupport*>(&object->scale_vtbl);
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), abi::kResultFalse);
  // The factor is checked before the question whether the editor scales, so a bad one answers
  // invalid argument even here.
  EXPECT_EQ(scale->vtbl->setContentScaleFactor(scale, 0.0f), abi::kInvalidArgument);
}

TEST_F(ViewTest, SizeAndResizeRefusals) {
  ViewRef view(CreateView());
  ASSERT_NE(view.view, nullptr);
  abi::ViewRect r{};
  ASSERT_EQ(view->vtbl->getSize(view.view, &r), abi::kResultOk);
  EXPECT_EQ(r.left, 0);
  EXPECT_EQ(r.top, 0);
  EXPECT_EQ(r.right, 400);
  EXPECT_EQ(r.bottom, 300);
  EXPECT_EQ(view->vtbl->getSize(view.view, nullptr), abi::kInvalidArgument);

  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  constexpr int32_t kMin = std::numeric_limits<int32_t>::min();
  // The sides are differences that may not fit in 32 bits: from the smallest to the largest int32
  // is 4'294'967'295, and from -2 to the largest is two too many. Computed in int32 they would
  // overflow before they could be refused.
  const struct {
    const char* name;
    abi::ViewRect rect;
    abi::tresult answer;
  } cases[] = {
      {"zero width", {10, 10, 10, 50}, abi::kInvalidArgument},
      {"zero height", {10, 10, 50, 10}, abi::kInvalidArgument},
      {"negative width", {50, 10, 10, 50}, abi::kInvalidArgument},
      {"width beyond 32 bits", {kMin, 0, kMax, 50}, abi::kInvalidArgument},
      {"height beyond 32 bits", {0, -2, 50, kMax}, abi::kInvalidArgument},
      {"accepted", {5, 6, 505, 406}, abi::kResultOk},
  };
  for (const auto& c : cases) {
    // onSize takes a pointer to a rectangle that is not const, so each case passes a copy.
    abi::ViewRect rect = c.rect;
    EXPECT_EQ(view->vtbl->onSize(view.view, &rect), c.answer) << c.name;
  }
  EXPECT_EQ(view->vtbl->onSize(view.view, nullptr), abi::kInvalidArgument);
  ASSERT_EQ(view->vtbl->getSize(view.view, &r), abi::kResultOk);
  EXPECT_EQ(r.left, 5);
  EXPECT_EQ(r.right, 505);
  EXPECT_EQ(r.bottom, 406);
  // The editor receives a size, not a rectangle: 505 - 5 and 406 - 6 give 500x400. That this is
  // the last entry also shows that the null call after it did not reach the editor.
  EXPECT_EQ(script_->calls.back(), "Resize 500x400");

  // The editor refuses: the size stays.
  script_->resize_error = base::Error::New("fixed size");
  // The view takes over a rectangle after the editor has accepted it, so getSize must still report
  // the right edge of 505.
  abi::ViewRect other{0, 0, 600, 400};
  EXPECT_EQ(view->vtbl->onSize(view.view, &other), abi::kResultFalse);
  ASSERT_EQ(view->vtbl->getSize(view.view, &r), abi::kResultOk);
  EXPECT_EQ(r.right, 505);
}

TEST_F(ViewTest, ConstraintsOnlyForAResizableEditor) {
  {
    ViewRef view(CreateView());
    abi::ViewRect rect{0, 0, 100, 100};
    EXPECT_EQ(view->vtbl->canResize(view.view), abi::kResultFalse);
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view.view, &rect), abi::kResultFalse);
    // The null check comes before the question whether the editor can be resized.
    EXPECT_EQ(view->vtbl->checkSizeConstraint(view.view, nullptr), abi::kInvalidArgument);
  }
  DropComponent();
  MakeComponent(EditorKind::kFull);
  ViewRef view(CreateView());
  EXPECT_EQ(view->vtbl->canResize(view.view), abi::kResultOk);
  // At least 200 wide and exactly 150 high, so that one side can be raised and the other lowered.
  script_->constrain = [](plugin::EditorSize s) { return plugin::EditorSize{std::max(s.width, 200), 150}; };
  // This is 50 wide and 880 high. The editor makes it 200x150, and the corner stays, so right
  // becomes 10 + 200 = 210 and bottom 20 + 150 = 170.
  abi::ViewRect rect{10, 20, 60, 900};
  ASSERT_EQ(view->vtbl->checkSizeConstraint(view.view, &rect), abi::kResultOk);
  EXPECT_EQ(rect.left, 10);
  EXPECT_EQ(rect.top, 20);
  EXPECT_EQ(rect.right, 210);
  EXPECT_EQ(rect.bottom, 170);

  constexpr int32_t kMax = std::numeric_limits<int32_t>::max();
  // The width of 50 is raised to 200, but the left edge is 100 below the largest int32. The call
  // refuses and leaves the host's rectangle as it was.
  abi::ViewRect near_edge{kMax - 100, 0, kMax - 50, 100};
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view.view, &near_edge), abi::kResultFalse);  // would overflow
  EXPECT_EQ(near_edge.right, kMax - 50);
  // Here the proposed width itself does not fit in 32 bits, which makes it a bad argument instead
  // of a refused constraint.
  abi::ViewRect too_wide{std::numeric_limits<int32_t>::min(), 0, kMax, 100};
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view.view, &too_wide), abi::kInvalidArgument);
  // An editor may answer an unusable size. It is held to the same rule as a host's size, and the
  // rectangle stays untouched.
  script_->constrain = [](plugin::EditorSize) { return plugin::EditorSize{0, 10}; };
  abi::ViewRect any{0, 0, 50, 50};
  EXPECT_EQ(view->vtbl->checkSizeConstraint(view.view, &any), abi::kResultFalse);
  EXPECT_EQ(any.right, 50);
}

TEST_F(ViewTest, AttachedChecksItsArgumentsAndThePlatform) {
  ViewRef view(CreateView());
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view.view, "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view.view, "NSView"), abi::kResultFalse);
  // A null platform is just unsupported in this question, while attached treats it as a bad
  // argument.
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view.view, nullptr), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->attached(view.view, nullptr, "X11EmbedWindowID"), abi::kInvalidArgument);
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, nullptr), abi::kInvalidArgument);
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "NSView"), abi::kResultFalse);
  // None of the refusals above got as far as the editor's Attach.
  EXPECT_FALSE(script_->Called("Attach X11EmbedWindowID parent"));
  // A refusal by the editor leaves the view detached, so the same call succeeds once the error is
  // cleared. After that success a further attach is refused.
  script_->attach_error = base::Error::New("no display");
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultFalse);
  script_->attach_error = base::Error();
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultFalse);
}

TEST_F(ViewTest, InputReachesTheEditorOnlyWhileAttached) {
  ViewRef view(CreateView());
  // Counts the entries that start with "On"; rfind with position 0 matches nowhere but at the
  // beginning.
  const auto input_calls = [&] {
    size_t n = 0;
    for (const std::string& c : script_->calls) n += c.rfind("On", 0) == 0 ? 1 : 0;
    return n;
  };
  // Before the attach each input call answers false and the editor hears nothing, although it does
  // implement EditorInput.
  EXPECT_EQ(view->vtbl->onWheel(view.view, 1.0f), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyDown(view.view, u'a', 65, 1), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyUp(view.view, u'a', 65, 1), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onFocus(view.view, 1), abi::kResultFalse);
  EXPECT_EQ(input_calls(), 0u);

  ASSERT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(view->vtbl->onWheel(view.view, 2.0f), abi::kResultOk);
  // While attached, the editor's own answer decides: handled becomes kResultOk and not handled
  // becomes kResultFalse.
  script_->wheel_handled = false;
  EXPECT_EQ(view->vtbl->onWheel(view.view, 3.0f), abi::kResultFalse);
  // A character beyond ASCII, a negative key code and combined modifier bits must all arrive
  // unchanged.
  EXPECT_EQ(view->vtbl->onKeyDown(view.view, u'\u00e9', -7, 0x12), abi::kResultOk);
  EXPECT_EQ(script_->last_key.character, 0xE9);
  EXPECT_EQ(script_->last_key.code, -7);
  EXPECT_EQ(script_->last_key.modifiers, 0x12);
  EXPECT_TRUE(script_->last_key_down);
  script_->key_handled = false;
  EXPECT_EQ(view->vtbl->onKeyUp(view.view, u'b', 66, 0), abi::kResultFalse);
  EXPECT_FALSE(script_->last_key_down);
  // OnFocus returns nothing, so an attached editor with input always gives kResultOk here.
  EXPECT_EQ(view->vtbl->onFocus(view.view, 0), abi::kResultOk);
  EXPECT_EQ(script_->calls.back(), "OnFocus 0");
  // Two wheel calls, two key calls and one focus call.
  EXPECT_EQ(input_calls(), 5u);

  ASSERT_EQ(view->vtbl->removed(view.view), abi::kResultOk);
  EXPECT_EQ(view->vtbl->onFocus(view.view, 1), abi::kResultFalse);
  EXPECT_EQ(input_calls(), 5u);
}

// The view is attached, so the false answers below come from the lack of EditorInput and not from
// the state.
TEST_F(ViewTest, AnEditorWithoutInputAnswersFalse) {
  DropComponent();
  MakeComponent(EditorKind::kPlain);
  ViewRef view(CreateView());
  ASSERT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  EXPECT_EQ(view->vtbl->onWheel(view.view, 1.0f), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyDown(view.view, u'a', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onFocus(view.view, 1), abi::kResultFalse);
}

TEST_F(ViewTest, ReleasingTheLastReferenceWhileAttachedRemovesTheEditorFirst) {
  FakeRunLoop loop;
  FakeFrame frame(&loop);
  script_->during_attach = [](plugin::EditorContext& context) {
    ASSERT_TRUE(context.StartTimer(33'000'000, [] {}).Ok());
  };
  bool hooks_found_no_view = false;
  // While the last release is removing the editor, the context's hooks must already find no view.
  // A resize request or a new timer at this point would otherwise involve an object that is about
  // to go.
  script_->during_remove = [&] {
    hooks_found_no_view =
        script_->context.RequestResize({10, 10}).Is(tavrok::vst3::err_not_implemented) &&
        script_->context.StartTimer(1'000'000, [] {}).error().Is(tavrok::vst3::err_not_implemented);
  };
  const uint32_t count = ComponentCount();
  // Held without a ViewRef, because the test makes the last release itself and checks its answer.
  abi::IPlugView* view = CreateView();
  ASSERT_EQ(view->vtbl->setFrame(view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  ASSERT_EQ(loop.timers.size(), 1u);
  EXPECT_EQ(view->vtbl->release(view), 0u);
  // The last two entries show the order: the editor is removed while it still exists and destroyed
  // afterwards.
  const std::vector<std::string> tail(script_->calls.end() - 2, script_->calls.end());
  EXPECT_EQ(tail, (std::vector<std::string>{"Remove", "destroyed"}));
  EXPECT_TRUE(hooks_found_no_view);
  EXPECT_TRUE(loop.timers.empty());
  // One is the count of a fake that nobody else holds, so the view has returned its references on
  // both the loop and the frame.
  EXPECT_EQ(loop.Refs().Count(), 1);
  EXPECT_EQ(frame.Refs().Count(), 1);
  EXPECT_EQ(ComponentCount(), count);
}

TEST_F(ViewTest, SetFrameHoldsOneReferenceOnTheCurrentFrame) {
  FakeFrame first;
  FakeFrame second;
  {
    ViewRef view(CreateView());
    EXPECT_EQ(view->vtbl->setFrame(view.view, first.Frame()), abi::kResultOk);
    // Setting the same frame again must leave the count where it was.
    EXPECT_EQ(view->vtbl->setFrame(view.view, first.Frame()), abi::kResultOk);
    EXPECT_EQ(first.Refs().Count(), 2);
    EXPECT_EQ(view->vtbl->setFrame(view.view, second.Frame()), abi::kResultOk);
    EXPECT_EQ(first.Refs().Count(), 1);
    EXPECT_EQ(second.Refs().Count(), 2);
    EXPECT_EQ(view->vtbl->setFrame(view.view, nullptr), abi::kResultOk);
    EXPECT_EQ(second.Refs().Count(), 1);
    // Leaves a frame set on purpose, so that the end of the scope tests whether the view's last
    // release lets go of it.
    EXPECT_EQ(view->vtbl->setFrame(view.view, first.Frame()), abi::kResultOk);
  }
  // The last release drops the frame.
  EXPECT_EQ(first.Refs().Count(), 1);
  // One addRef for the first setFrame and one for the last. The repeated call in between took
  // none, so it was recognised as the same frame.
  EXPECT_EQ(first.Refs().AddRefCalls(), 2);
}

TEST_F(ViewTest, TimersRunOnTheHostsRunLoop) {
  FakeRunLoop loop;
  FakeFrame frame(&loop);
  int ticks = 0;
  // Lives outside the hook, so that the test can stop the timer after the attach has returned.
  plugin::EditorTimerStop stop;
  script_->during_attach = [&](plugin::EditorContext& context) {
    auto started = context.StartTimer(33'000'000, [&] { ++ticks; });
    ASSERT_TRUE(started.Ok());
    stop = *started;
  };
  ViewRef view(CreateView());
  ASSERT_EQ(view->vtbl->setFrame(view.view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  ASSERT_EQ(loop.timers.size(), 1u);
  EXPECT_EQ(loop.timers[0].milliseconds, 33u);
  // A borrowed pointer: the loop holds a reference while the timer is registered. The test takes
  // its own below, before it stops the timer.
  abi::ITimerHandler* handler = loop.timers[0].handler;

  // The handler answers for itself.
  void* obj = nullptr;
  ASSERT_EQ(handler->vtbl->queryInterface(handler, abi::iid::ITimerHandler.data(), &obj), abi::kResultOk);
  EXPECT_EQ(obj, handler);
  handler->vtbl->release(handler);
  ASSERT_EQ(handler->vtbl->queryInterface(handler, abi::iid::FUnknown.data(), &obj), abi::kResultOk);
  handler->vtbl->release(handler);
  obj = &obj;
  EXPECT_EQ(handler->vtbl->queryInterface(handler, abi::iid::IPlugView.data(), &obj), abi::kNoInterface);
  EXPECT_EQ(obj, nullptr);
  EXPECT_EQ(handler->vtbl->queryInterface(handler, nullptr, &obj), abi::kInvalidArgument);
  EXPECT_EQ(handler->vtbl->queryInterface(handler, abi::iid::FUnknown.data(), nullptr),
            abi::kInvalidArgument);

  loop.FireAll();
  loop.FireAll();
  EXPECT_EQ(ticks, 2);
  // The frame's run loop is held while the timer is registered.
  EXPECT_EQ(loop.Refs().Count(), 2);

  // Keep the handler alive past its unregistration, as a host might.
  handler->vtbl->addRef(handler);
  // Called twice to show that the handler is unregistered once, as the single entry in the list
  // confirms.
  stop();
  stop();
  EXPECT_EQ(loop.unregistered, std::vector<abi::ITimerHandler*>{handler});
  EXPECT_EQ(loop.Refs().Count(), 1);
  handler->vtbl->onTimer(handler);  // a tick already queued does nothing
  EXPECT_EQ(ticks, 2);
  // Zero means that the test's reference was the last: the loop's and the view's are already gone,
  // and the two queries above were balanced.
  EXPECT_EQ(handler->vtbl->release(handler), 0u);
}

TEST_F(ViewTest, AFaultingTickIsLoggedAndTheTimerKeepsRunning) {
  FakeRunLoop loop;
  FakeFrame frame(&loop);
  int ticks = 0;
  script_->during_attach = [&](plugin::EditorContext& context) {
    ASSERT_TRUE(context
                    .StartTimer(1'000'000,
                                [&] {
                                  ++ticks;
                                  // The exception must not pass through the host's loop, so the
                                  // handler has to catch it around the tick.
                                  throw std::runtime_error("tick fault");
                                })
                    .Ok());
  };
  ViewRef view(CreateView());
  ASSERT_EQ(view->vtbl->setFrame(view.view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  ASSERT_EQ(loop.timers.size(), 1u);
  // The second round shows that the fault in the first neither stopped the timer nor silenced
  // later reports.
  for (int i = 0; i < 2; ++i) {
    ::testing::internal::CaptureStderr();
    loop.FireAll();
    const std::string log = ::testing::internal::GetCapturedStderr();
    // The log has to begin with this line, and whatever may follow it is left open.
    EXPECT_EQ(log.rfind("tavrok: panic in ITimerHandler.onTimer: tick fault\n", 0), 0u) << log;
  }
  EXPECT_EQ(ticks, 2);
  EXPECT_EQ(loop.timers.size(), 1u);
}

TEST_F(ViewTest, RemoveUnregistersEveryTimer) {
  FakeRunLoop loop;
  FakeFrame frame(&loop);
  script_->during_attach = [&](plugin::EditorContext& context) {
    ASSERT_TRUE(context.StartTimer(10'000'000, [] {}).Ok());
    ASSERT_TRUE(context.StartTimer(500'000, [] {}).Ok());
  };
  ViewRef view(CreateView());
  ASSERT_EQ(view->vtbl->setFrame(view.view, frame.Frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
  ASSERT_EQ(loop.timers.size(), 2u);
  // Half a millisecond is rounded up to one, since a timer of zero milliseconds would have no
  // period.
  EXPECT_EQ(loop.timers[1].milliseconds, 1u);
  ASSERT_EQ(view->vtbl->removed(view.view), abi::kResultOk);
  EXPECT_TRUE(loop.timers.empty());
  EXPECT_EQ(loop.unregistered.size(), 2u);
  // Each timer may hold the loop while it is registered. After the removal just the fake's own
  // count is left.
  EXPECT_EQ(loop.Refs().Count(), 1);
}

// The fallback is the UI timer, which fails where Core Foundation is absent;
// on Windows it is a thread timer that works everywhere.
#if !defined(_WIN32)
TEST_F(ViewTest, WithoutAUsableRunLoopTimersFallBackAndFailHere) {
  struct Case {
    const char* name;
    bool frame;
    bool loop;
    abi::tresult register_result;
  };
  // Three ways to end up without a run loop timer; each must lead to the fallback, which cannot
  // start here.
  const Case cases[] = {
      {"no frame", false, false, abi::kResultOk},
      {"frame without run loop", true, false, abi::kResultOk},
      {"run loop refuses the timer", true, true, abi::kResultFalse},
  };
  for (const Case& c : cases) {
    FakeRunLoop loop;
    loop.register_result = c.register_result;
    FakeFrame frame(c.loop ? &loop : nullptr);
    base::Error timer_error;
    script_->during_attach = [&](plugin::EditorContext& context) {
      // Keeps the error instead of failing inside the hook, because the attach itself is expected
      // to succeed without a timer.
      timer_error = context.StartTimer(33'000'000, [] {}).error();
    };
    {
      // The view must be released before the counts are read, hence the inner scope.
      ViewRef view(CreateView());
      if (c.frame) {
        ASSERT_EQ(view->vtbl->setFrame(view.view, frame.Frame()), abi::kResultOk);
      }
      EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk) << c.name;
      EXPECT_TRUE(timer_error.Is(tavrok::vst3::err_not_implemented))
          << c.name << ": " << timer_error.Message();
    }
    // In the case where the loop refuses the timer, the loop was already obtained through the
    // frame, and that reference must be given back as well.
    EXPECT_EQ(loop.Refs().Count(), 1) << c.name;
    EXPECT_EQ(frame.Refs().Count(), 1) << c.name;
  }
}
#endif

TEST_F(ViewTest, ResizeRequestsGoThroughTheFrame) {
  FakeFrame frame;
  ViewRef view(CreateView());
  // A reference to the script's context, which was filled in when the view was created and works
  // the same before and after a frame is set.
  plugin::EditorContext& context = script_->context;
  // No frame yet: the host cannot be asked.
  EXPECT_EQ(context.RequestResize({500, 600}).Message(), "host resizeView returned 1");
  ASSERT_EQ(view->vtbl->setFrame(view.view, frame.Frame()), abi::kResultOk);
  // Plays a host that confirms the size inside resizeView, so onSize comes back into the view
  // while the request is still running.
  frame.during_resize = [&](abi::IPlugView* v, abi::ViewRect* rect) { v->vtbl->onSize(v, rect); };
  EXPECT_FALSE(context.RequestResize({500, 600}));
  ASSERT_EQ(frame.resizes.size(), 1u);
  EXPECT_EQ(frame.resizes[0].view, view.view);
  EXPECT_EQ(frame.resizes[0].rect.right, 500);
  EXPECT_EQ(frame.resizes[0].rect.bottom, 600);
  abi::ViewRect r{};
  ASSERT_EQ(view->vtbl->getSize(view.view, &r), abi::kResultOk);
  EXPECT_EQ(r.right, 500);  // confirmed by the host's onSize
  // The fake's own reference and the view's: the request left no extra one on the frame.
  EXPECT_EQ(frame.Refs().Count(), 2);

  frame.during_resize = nullptr;
  frame.resize_result = abi::kResultFalse;
  EXPECT_EQ(context.RequestResize({700, 600}).Message(), "host resizeView returned 1");
  EXPECT_TRUE(context.RequestResize({0, 600}).Is(tavrok::vst3::err_invalid_argument));
  // The accepted request and the refused one. The request without a frame could not arrive, and
  // the zero width was turned down before the host was asked.
  EXPECT_EQ(frame.resizes.size(), 2u);
}

TEST_F(ViewTest, AHostMayReleaseTheViewDuringAResizeRequest) {
  FakeFrame frame;
  // Held without a ViewRef, because the host gives up this reference during the request and a
  // second release would be one too many.
  abi::IPlugView* view = CreateView();
  ASSERT_EQ(view->vtbl->setFrame(view, frame.Frame()), abi::kResultOk);
  bool alive = false;
  frame.during_resize = [&](abi::IPlugView* v, abi::ViewRect*) {
    EXPECT_EQ(v->vtbl->release(v), 1u);  // the host's reference; the request still holds one
    alive = !script_->Called("destroyed");
  };
  // The request must hold the view until it has finished. When it returns the view is gone, and
  // `view` may not be used any more.
  EXPECT_FALSE(script_->context.RequestResize({100, 100}));
  EXPECT_TRUE(alive);
  EXPECT_TRUE(script_->Called("destroyed"));
  // The view still had its frame when it went, so its reference on the frame must have gone with
  // it.
  EXPECT_EQ(frame.Refs().Count(), 1);
}

TEST_F(ViewTest, MarkDirtyAndEditsAskTheHostsHandler) {
  ViewRef view(CreateView());
  EXPECT_TRUE(script_->context.MarkDirty().Is(tavrok::vst3::err_not_implemented));
  vsthost::ComponentHandler handler;
  ASSERT_EQ(controller_->vtbl->setComponentHandler(controller_, handler.Handler()), abi::kResultOk);
  // The same context fails before and works after the handler is set, so the hooks look for the
  // handler at each call and not when the view is created.
  EXPECT_FALSE(script_->context.MarkDirty());
  EXPECT_FALSE(script_->context.parameters.BeginEdit(7));
  EXPECT_FALSE(script_->context.parameters.PerformEdit(7, 0.25));
  EXPECT_FALSE(script_->context.parameters.EndEdit(7));
  const std::vector<vsthost::HandlerCall> expected = {
      vsthost::HandlerCall::SetDirty(true), vsthost::HandlerCall::BeginEdit(7),
      vsthost::HandlerCall::PerformEdit(7, 0.25), vsthost::HandlerCall::EndEdit(7)};
  EXPECT_EQ(handler.CallCounts(), expected);
  ASSERT_EQ(controller_->vtbl->setComponentHandler(controller_, nullptr), abi::kResultOk);
  // Setting null gives the handler back, which leaves the count of a handler that nobody else
  // holds.
  EXPECT_EQ(handler.Refs().Count(), 1);
}

TEST_F(ViewTest, AFaultInsideTheEditorIsLoggedAndAnswersFalse) {
  ViewRef view(CreateView());
  script_->resize_throws = true;
  abi::ViewRect rect{0, 0, 10, 10};
  ::testing::internal::CaptureStderr();
  // The exception stops at the interface: the host gets an ordinary refusal, and the log names the
  // method and the message.
  EXPECT_EQ(view->vtbl->onSize(view.view, &rect), abi::kResultFalse);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("tavrok: panic in IPlugView.onSize: boom\n", 0), 0u) << log;

  script_->attach_throws = true;
  ::testing::internal::CaptureStderr();
  // Both parts must hold: the guard answers false, and the bridge underneath has gone back to
  // detached, or the attach at the end would be refused.
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultFalse);
  const std::string attach_log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(attach_log.rfind("tavrok: panic in IPlugView.attached: attach fault\n", 0), 0u) << attach_log;
  // Back to detached: a later attach may succeed.
  script_->attach_throws = false;
  EXPECT_EQ(view->vtbl->attached(view.view, &parent_, "X11EmbedWindowID"), abi::kResultOk);
}

TEST_F(ViewTest, AFaultWhileCreatingTheEditorGivesNoView) {
  // Replaces the component from SetUp. MakeComponent cannot build this one, because its maker
  // answers an editor or null and does not throw.
  DropComponent();
  auto plugin = std::make_shared<TestPlugin>([this]() -> std::unique_ptr<plugin::Processor> {
    return std::make_unique<ViewProcessor>(
        [](plugin::EditorContext) -> std::unique_ptr<plugin::EditorView> {
          throw std::runtime_error("no editor");
        },
        &reports_);
  });
  const auto cid = plugin->GetInfo().GenerateDeterministicUid();
  ASSERT_FALSE(tavrok::component::RegisterClasses({plugin}));
  component_ = reinterpret_cast<abi::IComponent*>(
      componenttest::CreateInstance(reinterpret_cast<const char*>(cid.data())));
  ASSERT_NE(component_, nullptr);
  void* obj = nullptr;
  ASSERT_EQ(component_->vtbl->queryInterface(component_, abi::iid::IEditController.data(), &obj),
            abi::kResultOk);
  controller_ = static_cast<abi::IEditController*>(obj);
  ::testing::internal::CaptureStderr();
  // A null view is how createView reports failure, so the fault looks to the host like a plug-in
  // without an editor.
  EXPECT_EQ(CreateView(), nullptr);
  const std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(log.rfind("tavrok: panic in IEditController.createView: no editor\n", 0), 0u) << log;
}

TEST(ViewOperations, TheInvalidArgumentSlotAnswersSo) {
  EXPECT_EQ(tavrok::component::EditorInvalidArgument(), abi::kInvalidArgument);
}

}  // namespace
}  // namespace viewtest
