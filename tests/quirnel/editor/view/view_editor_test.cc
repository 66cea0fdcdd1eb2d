// The editor view: attaching and removing through the frontend, the toolbar,
// compiling with the dirty hook, and the tick that picks up scripts
// installed elsewhere.
#include <stdexcept>
#include <string>

#include "base/format.h"
#include "quirnel/editor/paint/paint_script.h"
#include "quirnel/editor/paint/paint_snapshot.h"
#include "view_fake_frontend.h"

namespace quirnel::editor {
namespace {

using testing::AttachedEditor;
using testing::FakeFrontend;

// The fixture's SetUp has already attached the editor, so this test only reads what the fake
// frontend recorded during that one call.
TEST_F(AttachedEditor, AttachOpensTheViewSurfaceAndToolbarAndShowsTheDraft) {
  ASSERT_EQ(frontend_->views.size(), 1u);
  EXPECT_EQ(frontend_->views[0]->width, 568);
  EXPECT_EQ(frontend_->views[0]->height, 354);
  EXPECT_EQ(frontend_->views[0]->interval, 33'000'000);
  ASSERT_EQ(frontend_->button_specs.size(), 4u);
  // Titles and rectangles share the order in which the buttons are opened. FakeFrontend::Click
  // picks a callback by that same position, so moving a button here also changes what the kToolbar
  // indices reach in the other tests.
  const char* titles[] = {"Compile", "Load Script...", "Save Script...", "Watch"};
  const EditorRect rects[] = {{4, 2, 79, 24}, {104, 2, 198, 24}, {202, 2, 298, 24}, {322, 2, 382, 24}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frontend_->button_specs[i].title, titles[i]);
    EXPECT_EQ(frontend_->button_specs[i].rect, rects[i]);
    EXPECT_EQ(frontend_->button_specs[i].font_name, "Tahoma");
    EXPECT_EQ(frontend_->button_specs[i].font_size, 11);
    EXPECT_TRUE(frontend_->button_specs[i].square);
  }
  EXPECT_EQ(editor_.draft, kDefaultScript);
  // Attaching paints exactly once, although it opens four buttons and loads the draft. Later tests
  // compare against this count to tell a repaint from an idle tick.
  EXPECT_EQ(Surface().presents, 1);
  EXPECT_EQ(Surface().pixel_bytes, kEditorPixelBytes);
  // In a view 354 high this leaves 50 rows below the split for the status pane.
  EXPECT_EQ(Surface().status_top, 304);
  EXPECT_EQ(Surface().status, "");
  EXPECT_TRUE(editor_.SupportsPlatform("NSView"));
  EXPECT_FALSE(editor_.SupportsPlatform("HWND"));
  EXPECT_EQ(editor_.InitialSize(), (EditorSize{568, 354}));
}

TEST_F(AttachedEditor, AttachTwiceFailsAndRemoveClosesEverythingInOrder) {
  // A base::Error tests true when it holds a failure, so ASSERT_TRUE expects the refusal here, and
  // EXPECT_FALSE around Attach or Resize elsewhere expects success.
  base::Error again = editor_.Attach("NSView", &parent_);
  ASSERT_TRUE(again);
  EXPECT_EQ(again.Message(), "invalid Quirnel Cocoa attachment");
  EXPECT_EQ(frontend_->views.size(), 1u);

  // Opens a panel so that the removal has one to end. The fake picker notes "panel" only if a
  // completion is still pending when it is closed.
  frontend_->Click(kToolbarLoad);
  editor_.Remove();
  EXPECT_FALSE(editor_.Attached());
  // Each fake adds its name on its first Close, so the list is the order of teardown: the buttons
  // and the panel go before the surface they were opened on, and the surface before its view.
  EXPECT_EQ(frontend_->closings, (std::vector<std::string>{"Compile", "Load Script...", "Save Script...",
                                                           "Watch", "panel", "surface", "view"}));
  EXPECT_FALSE(editor_.Picking()) << "an open panel ends without a result";
  EXPECT_FALSE(editor_.focused);
  editor_.Remove();  // a second removal does nothing

  // Late callbacks of the old attachment find nothing to do.
  frontend_->Click(kToolbarCompile);
  // The frontend keeps the button callbacks after the removal, so the click above really runs the
  // old one. A compile would have left an active script.
  EXPECT_EQ(owner_.Active(), nullptr);
}

// Attach opens the view, then the surface, then the buttons. Each block stops it at a later stage
// and checks that whatever was opened before is closed again, with the error passed on unchanged.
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
    // Buttons 0 and 1 open and the third fails. The fake records a closed flag only for a button
    // it really made, hence two flags below.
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
    // The fake numbers buttons by all the requests it has seen, so this attempt starts at index 3.
    // With fail_button at -1 no index can match.
    EXPECT_FALSE(editor.Attach("NSView", &parent));
  }
  {
    auto frontend = std::make_shared<FakeFrontend>();
    ScriptEditor editor(&owner, frontend, nullptr);
    // The hook runs inside OpenButton before button 1 exists, so Remove can close only button 0.
    // Button 1 is handed back to an attachment that is already gone, and Attach has to notice
    // this, close it and open no more.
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

TEST_F(AttachedEditor, ResizeTakesTheSizesTheConstraintGives) {
  struct SizeCase {
    EditorSize asked;
    EditorSize constrained;
  };
  // The limits are 400 x 240 and 8192 x 8192, applied to each side alone: 399 x 354 becomes 400 x
  // 354, and 0 x -5 becomes 400 x 240.
  const SizeCase cases[] = {
      {{568, 354}, {568, 354}},     {{600, 400}, {600, 400}}, {{399, 354}, {400, 354}},
      {{568, 239}, {568, 240}},     {{0, -5}, {400, 240}},    {{9000, 9000}, {8192, 8192}},
      {{1704, 1062}, {1704, 1062}},
  };
  for (const SizeCase& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.asked.width << " x " << c.asked.height);
    EXPECT_EQ(editor_.ConstrainSize(c.asked), c.constrained);
    if (c.asked == c.constrained) {
      EXPECT_FALSE(editor_.Resize(c.asked));
      EXPECT_EQ(frontend_->views[0]->width, c.asked.width);
      EXPECT_EQ(Surface().width, c.asked.width) << "the picture follows";
      EXPECT_EQ(Surface().height, c.asked.height);
    } else {
      // Resize does not clamp. A size that ConstrainSize would change is refused with an error
      // naming the size asked for, so a caller must constrain first.
      EXPECT_EQ(
          editor_.Resize(c.asked).Message(),
          base::Sprintf("Quirnel's editor takes no size of %d x %d points", c.asked.width, c.asked.height));
    }
  }
  EXPECT_FALSE(editor_.Resize({568, 354}));
  EXPECT_EQ(frontend_->views[0]->width, 568);
  frontend_->views[0]->resize_error = base::Error::New("refused");
  // The size is the one the view already has, yet the view's error comes back: Resize asks the
  // view even when nothing changes.
  EXPECT_EQ(editor_.Resize({568, 354}).Message(), "refused");
  editor_.Remove();
  // The view's resize_error is still set, so success here shows that a detached editor no longer
  // asks the old view.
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
  // The unknown name foo stands on the third line of this source, which is the 3 in the expected
  // message. The column is left open, as rfind at position 0 only tests the prefix.
  editor_.Reset(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n  Data := foo;\nend;");
  frontend_->Click(kToolbarCompile);
  // Compares pointers, not sources: the failed compile must leave the same script object running,
  // not an equal copy.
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
  // shown says why on the status line.
  Picker().Close();
  // With show_error set the fake returns before it stores the completion, so Picking stays false
  // and the next toolbar click is not blocked.
  Picker().show_error = base::Error::New("no panel");
  frontend_->Click(kToolbarSave);
  EXPECT_FALSE(editor_.Picking());
  EXPECT_EQ(Surface().status, "no panel");
  frontend_->Click(kToolbarCompile);
  EXPECT_NE(owner_.Active(), nullptr);
}

TEST(ScriptEditorPanels, AHostDestroyingTheEditorWhileAPanelRunsIsSurvived) {
  // The panel call returns success in one pass and an error in the other. The error is the harder
  // case, since it would normally be written to the status line of an editor that no longer
  // exists.
  for (const bool failing : {false, true}) {
    quirnel::ScriptProcessor owner;
    // The test shares ownership of the frontend, so the callbacks and the recorded surface outlive
    // the editor that the hook destroys.
    auto frontend = std::make_shared<FakeFrontend>();
    auto editor = std::make_unique<ScriptEditor>(&owner, frontend, [] { return base::Error(); });
    int parent = 0;
    ASSERT_FALSE(editor->Attach("NSView", &parent));
    if (failing) frontend->picker->show_error = base::Error::New("no panel");
    // The picker goes with the editor; the panel's loop returns afterwards.
    frontend->picker->while_showing = [&] { editor.reset(); };
    frontend->Click(kToolbarSave);
    EXPECT_EQ(editor, nullptr);
    EXPECT_EQ(frontend->Surface().closed, true) << "removed on the way out";
  }
}

TEST_F(AttachedEditor, PanelCompletionAfterReattachingIsDropped) {
  frontend_->Click(kToolbarLoad);
  // Copied because the removal closes the picker, which drops its own completion. The copy stands
  // for a panel that answers late.
  auto stale = Picker().done;
  editor_.Remove();
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  editor_.Reset("kept");
  stale("/nonexistent/file.qnl");
  EXPECT_EQ(editor_.draft, "kept");
  // The path cannot be read, so an unchanged draft alone would prove little. The flag also shows
  // that no load was tried and reported as failed.
  EXPECT_FALSE(editor_.display_status);
}

TEST_F(AttachedEditor, ExternalStateLoadReplacesTheDraftOnTheNextTick) {
  editor_.Reset("my unsaved edits");
  // Caret, row and status get values other than their defaults, so that the checks after the tick
  // can tell a reset from fields nobody touched.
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
  // This goes straight to the processor and does not tell the editor, which finds out by itself on
  // its next tick.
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
  // The processor already holds this very text, so comparing sources would miss the load and leave
  // "edited again" in place.
  LoadState(restored);
  frontend_->Tick();
  EXPECT_EQ(editor_.draft, restored);
}

TEST_F(AttachedEditor, ReattachingStartsFromTheProcessorsScript) {
  ASSERT_FALSE(owner_.SetScript(std::string(kDefaultScript)));
  editor_.Reset("unsaved");
  // Moves the split away from its default, to show below that attaching puts it back to 304.
  editor_.status_top = 200;
  editor_.Remove();
  EXPECT_EQ(editor_.draft, "unsaved") << "the draft survives the removal";
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  EXPECT_EQ(editor_.draft, kDefaultScript) << "the compiled source, line by line";
  EXPECT_EQ(editor_.status_top, 304);
}

// A reopened session: the editor opens on the running multi-line script as
// it was compiled, one row per line with the caret at its start, and
// compiling it again installs the very same text.
TEST_F(AttachedEditor, OpensOnTheRunningScriptAsSavedAndCompilesItUnchanged) {
  const std::string script =
      "var\n  Gain : Double;\n\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
      "begin\n  Gain := 0.5;\n  Data := Data * Gain;\nend;\n";
  ASSERT_FALSE(owner_.SetScript(script));
  editor_.Remove();
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  EXPECT_EQ(editor_.draft, script);
  EXPECT_EQ(editor_.caret, 0);
  EXPECT_EQ(editor_.anchor, 0);
  EXPECT_EQ(editor_.ScrollLimits().max_row, 0) << "nine rows fit the pane";
  // Lines count from zero and a line's end lies before its newline, so the text cut out below
  // carries no line break.
  const LineRange second = editor_.LineBounds(1);
  EXPECT_EQ(
      editor_.draft.substr(static_cast<size_t>(second.start), static_cast<size_t>(second.end - second.start)),
      "  Gain : Double;");
  // The script has eight lines and ends in a newline, so the end of the text is on an empty ninth
  // row, which is row 8 counted from zero.
  EXPECT_EQ(editor_.VisualPosition(editor_.size()).row, 8);

  EXPECT_TRUE(editor_.KeyDown(Surface(), kKeyF9, 0, {}));
  EXPECT_EQ(Surface().status, "Succesfully compiled");
  ASSERT_NE(owner_.Active(), nullptr);
  EXPECT_EQ(owner_.Active()->source, script);
  EXPECT_EQ(editor_.draft, script);
}

TEST_F(AttachedEditor, RepaintShowsTheCaretOnlyWithFocus) {
  editor_.Reset("abc");
  editor_.Refresh();
  // A copy, since the next present overwrites the surface's pixels.
  std::vector<uint8_t> unfocused = Surface().pixels;
  editor_.PointerEvent(Surface(), kPointerPress, 40, 30, 0);
  EXPECT_NE(Surface().pixels, unfocused) << "the caret is drawn";
  editor_.OnFocus(false);
  // Equal pixels mean that the caret was the only thing the press added, with no selection or
  // other mark left behind.
  EXPECT_EQ(Surface().pixels, unfocused);
}

TEST_F(AttachedEditor, FaultsInSurfaceInputNeverReachTheWindowSystem) {
  editor_.Reset(std::string(kDefaultScript));
  // From here on Present throws, so a callback that repaints ends in an exception unless the
  // editor catches it at its boundary.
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
  // One each for the key, the press, the wheel, the blur and the window change. A callback that
  // stopped repainting would lower the count.
  EXPECT_EQ(faults, 5u) << log;
  EXPECT_EQ(log.rfind(line, 0), 0u) << log;
  Surface().faulty = false;
  EXPECT_NE(owner_.Active(), nullptr) << "the compile ran before the repaint failed";
}

TEST(FilePanels, TheSavePanelProposesTheLastComponentOfTheInitialPath) {
  // Both slash and backslash separate components, whatever the platform. A path ending in a
  // separator has an empty last component, so no name is proposed.
  const std::pair<std::string, std::string> cases[] = {
      {"Script.qnl", "Script.qnl"},
      {"/home/user/scripts/Delay.qnl", "Delay.qnl"},
      {"C:\\Users\\user\\Delay.qnl", "Delay.qnl"},
      {"scripts/", ""},
      {"", ""},
  };
  for (const auto& [path, name] : cases) {
    EXPECT_EQ(ProposedFileName({.title = "", .extensions = {}, .initial_path = path}), name) << path;
  }
  EXPECT_EQ(ProposedFileName(SavePanelOptions()), "Script.qnl");
}

// A frontend without native widgets: the editor draws the toolbar and the
// status line into its picture, and presses on the drawn buttons act like
// clicks on native ones.
class DrawnToolbar : public ::testing::Test {
 protected:
  void SetUp() override {
    // Has to come before Attach, which is where the native buttons would be opened.
    frontend_->native_widgets = false;
    ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  }

  // The picture the snapshot tool paints for the editor's state.
  std::vector<uint8_t> Snapshot(int held = -1) {
    // Painted afresh from the editor's draft and frame, then compared byte for byte with what was
    // presented. The resize grip is part of the editor's picture, so leaving it out would fail
    // each comparison. A held value of -1 means no button is drawn pressed.
    RgbaImage picture;
    PaintEditorSnapshot(picture, editor_.draft, editor_.Frame(), held);
    PaintResizeGrip(picture);
    return picture.pixels;
  }
  testing::FakeSurface& Surface() { return frontend_->Surface(); }
  void Pointer(ScriptPointerKind kind, double x, double y) { editor_.PointerEvent(Surface(), kind, x, y, 0); }

  quirnel::ScriptProcessor owner_;
  std::shared_ptr<FakeFrontend> frontend_ = std::make_shared<FakeFrontend>();
  // Declared after owner_ and frontend_ because it is built from both, and so that it is destroyed
  // before the processor it points to.
  ScriptEditor editor_{&owner_, frontend_, [] { return base::Error(); }};
  int parent_ = 0;
};

TEST_F(DrawnToolbar, TheEditorDrawsTheToolbarAndTheStatusLineAndOpensNoButtons) {
  EXPECT_TRUE(frontend_->button_specs.empty());
  EXPECT_EQ(Surface().pixels, Snapshot());
  // The test only needs some status text to be drawn, so it does not check what the compile
  // reported.
  editor_.Reset("begin");
  Pointer(kPointerPress, 10, 10);  // Compile
  Pointer(kPointerRelease, 10, 10);
  ASSERT_FALSE(Surface().status.empty());
  EXPECT_EQ(Surface().pixels, Snapshot()) << "the status line is in the picture";
}

TEST_F(DrawnToolbar, AButtonIsHeldWhileThePointerIsOnItAndActsWhenReleasedThere) {
  struct Step {
    ScriptPointerKind kind;
    double x, y;
    int held;  // the button drawn held afterwards
  };
  // Load: press, slide off (released look), back on, off again and release
  // outside: nothing happens.
  const Step missed[] = {{kPointerPress, 150, 12, kToolbarLoad},
                         {kPointerDrag, 150, 40, -1},
                         {kPointerDrag, 197.5, 23.5, kToolbarLoad},
                         {kPointerDrag, 198, 12, -1},
                         {kPointerRelease, 198, 12, -1}};
  for (const Step& step : missed) {
    Pointer(step.kind, step.x, step.y);
    EXPECT_EQ(editor_.HeldButton(), step.held) << step.x << "," << step.y;
    EXPECT_EQ(Surface().pixels, Snapshot(step.held)) << step.x << "," << step.y;
  }
  EXPECT_FALSE(editor_.Picking());
  // Released on the button: the load panel opens, and presses on the
  // toolbar act no more while it is open.
  Pointer(kPointerPress, 150, 12);
  Pointer(kPointerRelease, 150, 12);
  ASSERT_TRUE(editor_.Picking());
  EXPECT_EQ(frontend_->picker->shown, testing::FakePicker::Kind::kOpen);
  Pointer(kPointerPress, 250, 12);
  Pointer(kPointerRelease, 250, 12);
  EXPECT_EQ(frontend_->picker->shows, 1);
  EXPECT_EQ(editor_.HeldButton(), -1);
}

TEST_F(DrawnToolbar, APressOnAButtonIsNoTextGestureAndLeavesTheFocus) {
  editor_.Reset(std::string(kDefaultScript));
  Pointer(kPointerPress, 40, 30);
  Pointer(kPointerRelease, 40, 30);
  ASSERT_TRUE(editor_.focused);
  Pointer(kPointerPress, 5, 5);
  EXPECT_EQ(editor_.gesture, kGestureNone);
  EXPECT_TRUE(editor_.focused) << "only the button's action takes the focus";
  Pointer(kPointerDrag, 40, 30);
  EXPECT_EQ(editor_.anchor, editor_.caret) << "dragging a button's press selects nothing";
  Pointer(kPointerRelease, 5, 5);
  EXPECT_FALSE(editor_.focused);
  EXPECT_NE(owner_.Active(), nullptr) << "Compile ran";
  // Between the buttons is the toolbar's background.
  Pointer(kPointerPress, 90, 12);
  Pointer(kPointerRelease, 90, 12);
  EXPECT_EQ(editor_.HeldButton(), -1);
  EXPECT_FALSE(editor_.Picking());
}

TEST_F(DrawnToolbar, RemovingTheEditorWhileAButtonIsHeldForgetsIt) {
  Pointer(kPointerPress, 250, 12);
  ASSERT_EQ(editor_.HeldButton(), kToolbarSave);
  editor_.Remove();
  EXPECT_EQ(editor_.HeldButton(), -1);
  ASSERT_FALSE(editor_.Attach("NSView", &parent_));
  Pointer(kPointerRelease, 250, 12);
  EXPECT_FALSE(editor_.Picking()) << "the release of a press from the last attachment does nothing";
}

}  // namespace
}  // namespace quirnel::editor
