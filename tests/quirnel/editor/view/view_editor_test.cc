// The editor view: attaching and removing through the frontend, the toolbar,
// compiling with the dirty hook, and the tick that picks up scripts
// installed elsewhere.
#include <stdexcept>
#include <string>

#include "quirnel/editor/paint/paint_script.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::attachedEditor;
using testing::fakeFrontend;

TEST_F(attachedEditor, AttachOpensTheViewSurfaceAndToolbarAndShowsTheDraft) {
  ASSERT_EQ(frontend->views.size(), 1u);
  EXPECT_EQ(frontend->views[0]->width, 568);
  EXPECT_EQ(frontend->views[0]->height, 354);
  EXPECT_EQ(frontend->views[0]->interval, 33'000'000);
  ASSERT_EQ(frontend->buttonSpecs.size(), 3u);
  const char* titles[] = {"Compile", "Load Script...", "Save Script..."};
  const editorRect rects[] = {{4, 2, 79, 24}, {104, 2, 198, 24}, {202, 2, 298, 24}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frontend->buttonSpecs[i].title, titles[i]);
    EXPECT_EQ(frontend->buttonSpecs[i].rect, rects[i]);
    EXPECT_EQ(frontend->buttonSpecs[i].fontName, "Tahoma");
    EXPECT_EQ(frontend->buttonSpecs[i].fontSize, 11);
    EXPECT_TRUE(frontend->buttonSpecs[i].square);
  }
  EXPECT_EQ(editor.draft, kDefaultScript);
  EXPECT_EQ(surface().presents, 1);
  EXPECT_EQ(surface().pixelBytes, kEditorPixelBytes);
  EXPECT_EQ(surface().debugTop, 304);
  EXPECT_EQ(surface().status, "");
  EXPECT_TRUE(editor.SupportsPlatform("NSView"));
  EXPECT_FALSE(editor.SupportsPlatform("HWND"));
  EXPECT_EQ(editor.InitialSize(), (editorSize{568, 354}));
}

TEST_F(attachedEditor, AttachTwiceFailsAndRemoveClosesEverythingInOrder) {
  base::Error again = editor.Attach("NSView", &parent);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Message(), "invalid Quirnel Cocoa attachment");
  EXPECT_EQ(frontend->views.size(), 1u);

  frontend->click(kToolbarLoad);
  editor.Remove();
  EXPECT_FALSE(editor.attached());
  EXPECT_EQ(frontend->closings, (std::vector<std::string>{"Compile", "Load Script...", "Save Script...",
                                                          "panel", "surface", "view"}));
  EXPECT_FALSE(editor.picking()) << "an open panel ends without a result";
  EXPECT_FALSE(editor.focused);
  editor.Remove();  // a second removal does nothing

  // Late callbacks of the old attachment find nothing to do.
  frontend->click(kToolbarCompile);
  EXPECT_EQ(owner.active(), nullptr);
}

TEST(ScriptEditorAttach, RefusesBadArgumentsAndCleansUpFailures) {
  quirnel::processor owner;
  int parent = 0;
  {
    auto frontend = std::make_shared<fakeFrontend>();
    scriptCocoa editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("HWND", &parent).Message(), "invalid Quirnel Cocoa attachment");
    EXPECT_EQ(editor.Attach("NSView", nullptr).Message(), "invalid Quirnel Cocoa attachment");
    EXPECT_TRUE(frontend->views.empty());
  }
  {
    auto frontend = std::make_shared<fakeFrontend>();
    frontend->viewError = base::Error::New("no view");
    scriptCocoa editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "no view");
    EXPECT_FALSE(editor.attached());
  }
  {
    auto frontend = std::make_shared<fakeFrontend>();
    frontend->surfaceError = base::Error::New("no surface");
    scriptCocoa editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "no surface");
    ASSERT_EQ(frontend->views.size(), 1u);
    EXPECT_TRUE(frontend->views[0]->closed);
  }
  {
    auto frontend = std::make_shared<fakeFrontend>();
    frontend->failButton = 2;
    scriptCocoa editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "button failed");
    EXPECT_FALSE(editor.attached());
    ASSERT_EQ(frontend->buttonClosed.size(), 2u);
    EXPECT_TRUE(frontend->allButtonsClosed());
    EXPECT_TRUE(frontend->surface().closed);
    EXPECT_TRUE(frontend->views[0]->closed);
    // The editor can be attached again afterwards.
    frontend->failButton = -1;
    EXPECT_FALSE(editor.Attach("NSView", &parent));
  }
  {
    auto frontend = std::make_shared<fakeFrontend>();
    scriptCocoa editor(&owner, frontend, nullptr);
    frontend->whileButton = [&](int index) {
      if (index == 1) editor.Remove();
    };
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "Quirnel editor removed during attachment");
    EXPECT_FALSE(editor.attached());
    ASSERT_EQ(frontend->buttonClosed.size(), 2u);
    EXPECT_TRUE(frontend->allButtonsClosed()) << "the button made during the removal is closed too";
    EXPECT_TRUE(frontend->surface().closed);
  }
}

TEST_F(attachedEditor, ResizeAcceptsOnlyTheFixedSize) {
  EXPECT_EQ(editor.Resize({600, 400}).Message(), "Quirnel has a fixed editor size in points");
  EXPECT_EQ(editor.Resize({568, 353}).Message(), "Quirnel has a fixed editor size in points");
  EXPECT_FALSE(editor.Resize({568, 354}));
  EXPECT_EQ(frontend->views[0]->width, 568);
  frontend->views[0]->resizeError = base::Error::New("refused");
  EXPECT_EQ(editor.Resize({568, 354}).Message(), "refused");
  editor.Remove();
  EXPECT_FALSE(editor.Resize({568, 354}));
  EXPECT_FALSE(editor.OnWheel(1.0f)) << "a detached editor takes no wheel";
  EXPECT_FALSE(editor.OnKey({}, true));
}

TEST_F(attachedEditor, CompileButtonInstallsTheDraftAndMarksTheProjectDirty) {
  editor.focused = true;
  frontend->click(kToolbarCompile);
  EXPECT_FALSE(editor.focused) << "the button takes the focus";
  ASSERT_NE(owner.active(), nullptr);
  EXPECT_EQ(owner.active()->source, kDefaultScript);
  EXPECT_EQ(surface().status, "Succesfully compiled");
  EXPECT_EQ(dirtyMarks, 1) << "the hook's error is ignored";

  // A failing compile shows the formatted error and keeps the running script.
  auto running = owner.active();
  editor.reset(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := foo;\nend;");
  frontend->click(kToolbarCompile);
  EXPECT_EQ(owner.active(), running);
  EXPECT_EQ(surface().status.rfind("[Error] (3:", 0), 0u) << surface().status;
  EXPECT_EQ(dirtyMarks, 1);
}

TEST_F(attachedEditor, ToolbarIsIgnoredWhileAPanelIsOpen) {
  frontend->click(kToolbarLoad);
  ASSERT_TRUE(editor.picking());
  EXPECT_EQ(picker().shows, 1);
  frontend->click(kToolbarSave);
  frontend->click(kToolbarCompile);
  EXPECT_EQ(picker().shows, 1);
  EXPECT_EQ(picker().shown, testing::fakePicker::kind::open);
  EXPECT_EQ(owner.active(), nullptr);
  EXPECT_EQ(dirtyMarks, 0);

  // Once the panel is gone the toolbar works again; a panel that cannot be
  // shown changes nothing.
  picker().close();
  picker().showError = base::Error::New("no panel");
  frontend->click(kToolbarSave);
  EXPECT_FALSE(editor.picking());
  frontend->click(kToolbarCompile);
  EXPECT_NE(owner.active(), nullptr);
}

TEST_F(attachedEditor, PanelCompletionAfterReattachingIsDropped) {
  frontend->click(kToolbarLoad);
  auto stale = picker().done;
  editor.Remove();
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  editor.reset("kept");
  stale("/nonexistent/file.qnl");
  EXPECT_EQ(editor.draft, "kept");
  EXPECT_FALSE(editor.displayStatus);
}

TEST_F(attachedEditor, ExternalStateLoadReplacesTheDraftOnTheNextTick) {
  editor.reset("my unsaved edits");
  editor.caret = editor.anchor = 5;
  editor.row = 2;
  editor.status = "old status";
  editor.displayStatus = true;
  int presents = surface().presents;
  frontend->tick();
  EXPECT_EQ(surface().presents, presents) << "an unchanged tick does nothing";

  frontend->click(kToolbarSave);
  ASSERT_TRUE(editor.picking());
  const std::string restored =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  loadState(restored);
  EXPECT_EQ(editor.draft, "my unsaved edits") << "nothing changes before the tick";
  frontend->tick();
  EXPECT_EQ(editor.draft, restored);
  EXPECT_EQ(editor.caret, 0);
  EXPECT_EQ(editor.row, 0);
  EXPECT_FALSE(editor.picking()) << "a pending save would apply to the old script";
  EXPECT_EQ(surface().status, "");
  EXPECT_GT(surface().presents, presents);

  // The same source loaded again is still a new state.
  editor.reset("edited again");
  loadState(restored);
  frontend->tick();
  EXPECT_EQ(editor.draft, restored);
}

TEST_F(attachedEditor, ReattachingStartsFromTheProcessorsScript) {
  ASSERT_FALSE(owner.setScript(std::string(kDefaultScript)));
  editor.reset("unsaved");
  editor.debugTop = 200;
  editor.Remove();
  EXPECT_EQ(editor.draft, "unsaved") << "the draft survives the removal";
  ASSERT_FALSE(editor.Attach("NSView", &parent));
  EXPECT_EQ(editor.draft.substr(0, kDefaultScript.size()), kDefaultScript);
  EXPECT_GT(editor.firstLineEnd, 0) << "the compiled source is the merged first line";
  EXPECT_EQ(editor.debugTop, 304);
}

TEST_F(attachedEditor, RepaintShowsTheCaretOnlyWithFocus) {
  editor.reset("abc");
  editor.refresh();
  std::vector<uint8_t> unfocused = surface().pixels;
  editor.pointerEvent(surface(), pointerPress, 40, 30, 0);
  EXPECT_NE(surface().pixels, unfocused) << "the caret is drawn";
  editor.OnFocus(false);
  EXPECT_EQ(surface().pixels, unfocused);
}

TEST_F(attachedEditor, FaultsInSurfaceInputNeverReachTheWindowSystem) {
  editor.reset(std::string(kDefaultScript));
  surface().faulty = true;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(editor.keyDown(surface(), kKeyF9, 0, "")) << "a faulty key is swallowed, not passed on";
  editor.pointerEvent(surface(), pointerPress, 40, 30, 0);
  editor.wheelEvent(surface(), 1);
  editor.surfaceBlurred(surface());
  editor.surfaceChangedWindow(surface());
  std::string log = ::testing::internal::GetCapturedStderr();
  // One fault line per callback, each followed by its call stack.
  size_t faults = 0;
  const std::string line = "quirnel: panic in surface callback: present failed\n";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++faults;
  EXPECT_EQ(faults, 5u) << log;
  EXPECT_EQ(log.rfind(line, 0), 0u) << log;
  surface().faulty = false;
  EXPECT_NE(owner.active(), nullptr) << "the compile ran before the repaint failed";
}

TEST(SurfaceFaultGuard, TurnsAFaultIntoTheNeutralAnswer) {
  ::testing::internal::CaptureStderr();
  bool answer = guardSurfaceCallback(false, []() -> bool { throw std::runtime_error("boom"); });
  int ran = 0;
  guardSurfaceCallback([&] { ++ran; });
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(log.rfind("quirnel: panic in surface callback: boom\n", 0), 0u) << log;
}

}  // namespace
}  // namespace quirnel::editor
