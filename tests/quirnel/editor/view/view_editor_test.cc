// The editor view: attaching and removing through the frontend, the toolbar,
// compiling with the dirty hook, and the tick that picks up scripts
// installed elsewhere.
#include <stdexcept>
#include <string>

#include "quirnel/editor/paint/paint_script.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;
using testing::FakeFrontend;

TEST_F(AttachedEditor, AttachOpensTheViewSurfaceAndToolbarAndShowsTheDraft) {
  ASSERT_EQ(frontend_->views.size(), 1u);
  EXPECT_EQ(frontend_->views[0]->width, 568);
  EXPECT_EQ(frontend_->views[0]->height, 354);
  EXPECT_EQ(frontend_->views[0]->interval, 33'000'000);
  ASSERT_EQ(frontend_->button_specs.size(), 3u);
  const char* titles[] = {"Compile", "Load Script...", "Save Script..."};
  const EditorRect rects[] = {{4, 2, 79, 24}, {104, 2, 198, 24}, {202, 2, 298, 24}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frontend_->button_specs[i].title, titles[i]);
    EXPECT_EQ(frontend_->button_specs[i].rect, rects[i]);
    EXPECT_EQ(frontend_->button_specs[i].font_name, "Tahoma");
    EXPECT_EQ(frontend_->button_specs[i].font_size, 11);
    EXPECT_TRUE(frontend_->button_specs[i].square);
  }
  EXPECT_EQ(editor_.draft, kDefaultScript);
  EXPECT_EQ(Surface().presents, 1);
  EXPECT_EQ(Surface().pixel_bytes, kEditorPixelBytes);
  EXPECT_EQ(Surface().status_top, 304);
  EXPECT_EQ(Surface().status, "");
  EXPECT_TRUE(editor_.SupportsPlatform("NSView"));
  EXPECT_FALSE(editor_.SupportsPlatform("HWND"));
  EXPECT_EQ(editor_.InitialSize(), (EditorSize{568, 354}));
}

TEST_F(AttachedEditor, AttachTwiceFailsAndRemoveClosesEverythingInOrder) {
  base::Error again = editor_.Attach("NSView", &parent_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Message(), "invalid Quirnel Cocoa attachment");
  EXPECT_EQ(frontend_->views.size(), 1u);

  frontend_->Click(kToolbarLoad);
  editor_.Remove();
  EXPECT_FALSE(editor_.Attached());
  EXPECT_EQ(frontend_->closings, (std::vector<std::string>{"Compile", "Load Script...", "Save Script...",
                                                           "panel", "surface", "view"}));
  EXPECT_FALSE(editor_.Picking()) << "an open panel ends without a result";
  EXPECT_FALSE(editor_.focused);
  editor_.Remove();  // a second removal does nothing

  // Late callbacks of the old attachment find nothing to do.
  frontend_->Click(kToolbarCompile);
  EXPECT_EQ(owner_.Active(), nullptr);
}

TEST(ScriptEditorAttach, RefusesBadArgumentsAndCleansUpFailures) {
  quirnel::ScriptProcessor owner;
  int parent = 0;
  {
    auto frontend = std::make_shared<FakeFrontend>();
    ScriptEditor editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("HWND", &parent).Message(), "invalid Quirnel Cocoa attachment");
    EXPECT_EQ(editor.Attach("NSView", nullptr).Message(), "invalid Quirnel Cocoa attachment");
    EXPECT_TRUE(frontend->views.empty());
  }
  {
    auto frontend = std::make_shared<FakeFrontend>();
    frontend->view_error = base::Error::New("no view");
    ScriptEditor editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "no view");
    EXPECT_FALSE(editor.Attached());
  }
  {
    auto frontend = std::make_shared<FakeFrontend>();
    frontend->surface_error = base::Error::New("no surface");
    ScriptEditor editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "no surface");
    ASSERT_EQ(frontend->views.size(), 1u);
    EXPECT_TRUE(frontend->views[0]->closed);
  }
  {
    auto frontend = std::make_shared<FakeFrontend>();
    frontend->fail_button = 2;
    ScriptEditor editor(&owner, frontend, nullptr);
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "button failed");
    EXPECT_FALSE(editor.Attached());
    ASSERT_EQ(frontend->button_closed.size(), 2u);
    EXPECT_TRUE(frontend->AllButtonsClosed());
    EXPECT_TRUE(frontend->Surface().closed);
    EXPECT_TRUE(frontend->views[0]->closed);
    // The editor can be attached again afterwards.
    frontend->fail_button = -1;
    EXPECT_FALSE(editor.Attach("NSView", &parent));
  }
  {
    auto frontend = std::make_shared<FakeFrontend>();
    ScriptEditor editor(&owner, frontend, nullptr);
    frontend->while_button = [&](int index) {
      if (index == 1) editor.Remove();
    };
    EXPECT_EQ(editor.Attach("NSView", &parent).Message(), "Quirnel editor removed during attachment");
    EXPECT_FALSE(editor.Attached());
    ASSERT_EQ(frontend->button_closed.size(), 2u);
    EXPECT_TRUE(frontend->AllButtonsClosed()) << "the button made during the removal is closed too";
    EXPECT_TRUE(frontend->Surface().closed);
  }
}

TEST_F(AttachedEditor, ResizeAcceptsOnlyTheFixedSize) {
  EXPECT_EQ(editor_.Resize({600, 400}).Message(), "Quirnel has a fixed editor size in points");
  EXPECT_EQ(editor_.Resize({568, 353}).Message(), "Quirnel has a fixed editor size in points");
  EXPECT_FALSE(editor_.Resize({568, 354}));
  EXPECT_EQ(frontend_->views[0]->width, 568);
  frontend_->views[0]->resize_error = base::Error::New("refused");
  EXPECT_EQ(editor_.Resize({568, 354}).Message(), "refused");
  editor_.Remove();
  EXPECT_FALSE(editor_.Resize({568, 354}));
  EXPECT_FALSE(editor_.OnWheel(1.0f)) << "a detached editor takes no wheel";
  EXPECT_FALSE(editor_.OnKey({}, true));
}

TEST_F(AttachedEditor, CompileButtonInstallsTheDraftAndMarksTheProjectDirty) {
  editor_.focused = true;
  frontend_->Click(kToolbarCompile);
  EXPECT_FALSE(editor_.focused) << "the button takes the focus";
  ASSERT_NE(owner_.Active(), nullptr);
  EXPECT_EQ(owner_.Active()->source, kDefaultScript);
  EXPECT_EQ(Surface().status, "Succesfully compiled");
  EXPECT_EQ(dirty_marks_, 1) << "the hook's error is ignored";

  // A failing compile shows the formatted error and keeps the running script.
  auto running = owner_.Active();
  editor_.Reset(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := foo;\nend;");
  frontend_->Click(kToolbarCompile);
  EXPECT_EQ(owner_.Active(), running);
  EXPECT_EQ(Surface().status.rfind("[Error] (3:", 0), 0u) << Surface().status;
  EXPECT_EQ(dirty_marks_, 1);
}

TEST_F(AttachedEditor, ToolbarIsIgnoredWhileAPanelIsOpen) {
  frontend_->Click(kToolbarLoad);
  ASSERT_TRUE(editor_.Picking());
  EXPECT_EQ(Picker().shows, 1);
  frontend_->Click(kToolbarSave);
  frontend_->Click(kToolbarCompile);
  EXPECT_EQ(Picker().shows, 1);
  EXPECT_EQ(Picker().shown, testing::FakePicker::Kind::kOpen);
  EXPECT_EQ(owner_.Active(), nullptr);
  EXPECT_EQ(dirty_marks_, 0);

  // Once the panel is gone the toolbar works again; a panel that cannot be
  // shown changes nothing.
  Picker().Close();
  Picker().show_error = base::Error::New("no panel");
  frontend_->Click(kToolbarSave);
  EXPECT_FALSE(editor_.Picking());
  frontend_->Click(kToolbarCompile);
  EXPECT_NE(owner_.Active(), nullptr);
}

TEST_F(AttachedEditor, PanelCompletionAfterReattachingIsDropped) {
  frontend_->Click(kToolbarLoad);
  auto stale = Picker().done;
  editor_.Remove();
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  editor_.Reset("kept");
  stale("/nonexistent/file.qnl");
  EXPECT_EQ(editor_.draft, "kept");
  EXPECT_FALSE(editor_.display_status);
}

TEST_F(AttachedEditor, ExternalStateLoadReplacesTheDraftOnTheNextTick) {
  editor_.Reset("my unsaved edits");
  editor_.caret = editor_.anchor = 5;
  editor_.row = 2;
  editor_.status = "old status";
  editor_.display_status = true;
  int presents = Surface().presents;
  frontend_->Tick();
  EXPECT_EQ(Surface().presents, presents) << "an unchanged tick does nothing";

  frontend_->Click(kToolbarSave);
  ASSERT_TRUE(editor_.Picking());
  const std::string restored =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  LoadState(restored);
  EXPECT_EQ(editor_.draft, "my unsaved edits") << "nothing changes before the tick";
  frontend_->Tick();
  EXPECT_EQ(editor_.draft, restored);
  EXPECT_EQ(editor_.caret, 0);
  EXPECT_EQ(editor_.row, 0);
  EXPECT_FALSE(editor_.Picking()) << "a pending save would apply to the old script";
  EXPECT_EQ(Surface().status, "");
  EXPECT_GT(Surface().presents, presents);

  // The same source loaded again is still a new state.
  editor_.Reset("edited again");
  LoadState(restored);
  frontend_->Tick();
  EXPECT_EQ(editor_.draft, restored);
}

TEST_F(AttachedEditor, ReattachingStartsFromTheProcessorsScript) {
  ASSERT_FALSE(owner_.SetScript(std::string(kDefaultScript)));
  editor_.Reset("unsaved");
  editor_.status_top = 200;
  editor_.Remove();
  EXPECT_EQ(editor_.draft, "unsaved") << "the draft survives the removal";
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  EXPECT_EQ(editor_.draft.substr(0, kDefaultScript.size()), kDefaultScript);
  EXPECT_GT(editor_.first_line_end, 0) << "the compiled source is the merged first line";
  EXPECT_EQ(editor_.status_top, 304);
}

TEST_F(AttachedEditor, RepaintShowsTheCaretOnlyWithFocus) {
  editor_.Reset("abc");
  editor_.Refresh();
  std::vector<uint8_t> unfocused = Surface().pixels;
  editor_.PointerEvent(Surface(), kPointerPress, 40, 30, 0);
  EXPECT_NE(Surface().pixels, unfocused) << "the caret is drawn";
  editor_.OnFocus(false);
  EXPECT_EQ(Surface().pixels, unfocused);
}

TEST_F(AttachedEditor, FaultsInSurfaceInputNeverReachTheWindowSystem) {
  editor_.Reset(std::string(kDefaultScript));
  Surface().faulty = true;
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(editor_.KeyDown(Surface(), kKeyF9, 0, "")) << "a faulty key is swallowed, not passed on";
  editor_.PointerEvent(Surface(), kPointerPress, 40, 30, 0);
  editor_.WheelEvent(Surface(), 1);
  editor_.SurfaceBlurred(Surface());
  editor_.SurfaceChangedWindow(Surface());
  std::string log = ::testing::internal::GetCapturedStderr();
  // One fault line per callback, each followed by its call stack.
  size_t faults = 0;
  const std::string line = "quirnel: panic in surface callback: present failed\n";
  for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++faults;
  EXPECT_EQ(faults, 5u) << log;
  EXPECT_EQ(log.rfind(line, 0), 0u) << log;
  Surface().faulty = false;
  EXPECT_NE(owner_.Active(), nullptr) << "the compile ran before the repaint failed";
}

TEST(SurfaceFaultGuard, TurnsAFaultIntoTheNeutralAnswer) {
  ::testing::internal::CaptureStderr();
  bool answer = GuardSurfaceCallback(false, []() -> bool { throw std::runtime_error("boom"); });
  int ran = 0;
  GuardSurfaceCallback([&] { ++ran; });
  std::string log = ::testing::internal::GetCapturedStderr();
  EXPECT_FALSE(answer);
  EXPECT_EQ(ran, 1);
  EXPECT_EQ(log.rfind("quirnel: panic in surface callback: boom\n", 0), 0u) << log;
}

}  // namespace
}  // namespace quirnel::editor
