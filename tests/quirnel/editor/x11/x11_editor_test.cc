// The script editor through its X11 frontend, inside a top-level window of a
// private X server, with a poll() run loop driven by the test and input
// through XTest. What the window shows is read back and compared with what
// the snapshot tool paints for the editor's state.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/x11/snapshot_picture.h"
#include "quirnel/editor/x11/x11_frontend.h"
#include "quirnel/processor.h"
#include "ui/x11/chooser.h"
#include "ui/x11/x11_test_host.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace quirnel::editor {
namespace {

namespace fs = std::filesystem;
using x11test::HostWindow;
using x11test::PollRunLoop;

constexpr int kWidth = static_cast<int>(kEditorWidth);
constexpr int kHeight = static_cast<int>(kEditorHeight);

// One editor with its processor and frontend, attached through `loop`.
struct EditorUnderTest {
  explicit EditorUnderTest(PollRunLoop* loop)
      : frontend(MakeX11Frontend([loop]() -> tavrok::vst3::abi::IRunLoop* {
          if (loop == nullptr) return nullptr;
          loop->RunLoop()->vtbl->addRef(loop->RunLoop());
          return loop->RunLoop();
        })),
        editor(&owner, frontend, [this] {
          ++dirty;
          return base::Error();
        }) {}

  Window NativeWindow() const { return static_cast<Window>(frontend->NativeWindow()); }

  quirnel::ScriptProcessor owner;
  std::shared_ptr<X11Frontend> frontend;
  int dirty = 0;
  ScriptEditor editor;
};

// A directory of fake file choosers put first on PATH for one test.
class FakeChooser {
 public:
  FakeChooser() {
    char pattern[] = "/tmp/quirnel-x11-XXXXXX";
    dir_ = mkdtemp(pattern);
    const char* old = std::getenv("PATH");
    old_path_ = old != nullptr ? old : "";
    setenv("PATH", (dir_ + ":" + old_path_).c_str(), 1);
  }
  ~FakeChooser() {
    setenv("PATH", old_path_.c_str(), 1);
    fs::remove_all(dir_);
  }
  // A zenity that runs `body` (a shell script) and records its arguments.
  void Zenity(const std::string& body) const {
    const std::string file = dir_ + "/zenity";
    std::ofstream(file) << "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" << dir_ << "/args\"\n"
                        << body;
    chmod(file.c_str(), 0755);
  }
  // PATH without any chooser at all.
  void NoTools() const { setenv("PATH", dir_.c_str(), 1); }
  std::string Read(const std::string& name) const {
    std::ifstream in(dir_ + "/" + name);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  const std::string& Dir() const { return dir_; }

 private:
  std::string dir_;
  std::string old_path_;
};

class X11Editor : public ::testing::Test {
 protected:
  void SetUp() override {
    X11TEST_REQUIRE_SERVER();
    host_ = std::make_unique<HostWindow>();
    ASSERT_TRUE(host_->Ok());
  }

  // An editor attached to `in`, once its window shows (a host that does
  // not speak XEmbed sees it a moment after the attachment).
  std::unique_ptr<EditorUnderTest> Attached(HostWindow& in) {
    auto made = AttachedUnmapped(in);
    EXPECT_TRUE(Settle([&] { return in.Viewable(made->NativeWindow()); }));
    return made;
  }
  std::unique_ptr<EditorUnderTest> AttachedUnmapped(HostWindow& in) {
    auto made = std::make_unique<EditorUnderTest>(&loop_);
    base::Error error = made->editor.Attach(kX11Platform, in.Parent());
    EXPECT_FALSE(error) << error.Message();
    return made;
  }

  // Runs the loop until the window shows the snapshot of the editor's state
  // (with a held button, when given).
  ::testing::AssertionResult ShowsSnapshot(EditorUnderTest& e, HostWindow& in, int held = -1) {
    std::vector<uint8_t> want;
    std::vector<uint8_t> got;
    loop_.RunUntil(
        [&] {
          want = x11test::SnapshotPicture(e.editor, held);
          got = in.Pixels(e.NativeWindow(), kWidth, kHeight);
          return got == want;
        },
        2000);
    if (got == want) return ::testing::AssertionSuccess();
    size_t differing = 0;
    size_t first = want.size();
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
      if (want[i] != got[i]) {
        ++differing;
        if (first == want.size()) first = i;
      }
    }
    return ::testing::AssertionFailure() << differing << " bytes differ, the first at pixel ("
                                         << (first / 4) % kWidth << ", " << (first / 4) / kWidth << ")";
  }

  bool Settle(const std::function<bool()>& done) { return loop_.RunUntil(done, 2000); }

  // A press in the text pane of `e` at (x, y), then a wait until the editor
  // holds the keyboard, so that the keys that follow go to it.
  bool ClickToType(EditorUnderTest& e, HostWindow& in, int x, int y) {
    in.Click(e.NativeWindow(), x, y);
    return Settle([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(in.XDisplay(), &focus, &revert);
      return e.editor.focused && focus == e.NativeWindow();
    });
  }

  PollRunLoop loop_;
  std::unique_ptr<HostWindow> host_;
};

TEST_F(X11Editor, OpensOneChildWindowThatShowsTheSnapshotPicture) {
  auto e = AttachedUnmapped(*host_);
  ASSERT_NE(e->NativeWindow(), 0u);
  EXPECT_EQ(host_->Children(), std::vector<Window>{e->NativeWindow()});
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(host_->XDisplay(), e->NativeWindow(), &attributes), 0);
  EXPECT_EQ(attributes.width, kWidth);
  EXPECT_EQ(attributes.height, kHeight);
  // Unmapped until an embedder says so; this host never speaks XEmbed, and
  // the window shows by itself a moment later.
  EXPECT_EQ(attributes.map_state, IsUnmapped);
  EXPECT_TRUE(Settle([&] { return host_->Viewable(e->NativeWindow()); }));
  // The tick and the connection's events run on the host's loop.
  EXPECT_EQ(loop_.TimerCount(), 1u);
  EXPECT_EQ(loop_.HandlerCount(), 1u);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

TEST_F(X11Editor, SupportsOnlyTheX11PlatformAndNeedsTheHostsRunLoop) {
  EditorUnderTest e(nullptr);
  EXPECT_TRUE(e.editor.SupportsPlatform("X11EmbedWindowID"));
  EXPECT_FALSE(e.editor.SupportsPlatform("NSView"));
  base::Error error = e.editor.Attach(kX11Platform, host_->Parent());
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Message(), kX11NoRunLoop);
  EXPECT_FALSE(e.editor.Attached());
  EXPECT_TRUE(host_->Children().empty());
}

TEST_F(X11Editor, AParentThatIsNoWindowFailsTheAttachment) {
  EditorUnderTest e(&loop_);
  ::testing::internal::CaptureStderr();
  base::Error error = e.editor.Attach(kX11Platform, reinterpret_cast<void*>(uintptr_t{0x1fffffff}));
  const std::string logged = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(error);
  EXPECT_EQ(error.Message(), "x11: cannot open the editor window in parent window 0x1FFFFFFF");
  EXPECT_NE(logged.find("x11: X error"), std::string::npos) << logged;
  EXPECT_FALSE(e.editor.Attached());
  EXPECT_EQ(loop_.HandlerCount(), 0u);
  EXPECT_EQ(loop_.TimerCount(), 0u);
  EXPECT_EQ(loop_.Refs().Count(), 1);
}

TEST_F(X11Editor, APressInTheTextPaneTakesTheKeyboardAndTypingEdits) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e, *host_));
  const std::string before = e->editor.draft;
  // Without focus nothing is typed.
  host_->Type("q");
  loop_.RunFor(50);
  EXPECT_EQ(e->editor.draft, before);

  ASSERT_TRUE(ClickToType(*e, *host_, 34, 30));
  Window focus = 0;
  int revert = 0;
  XGetInputFocus(host_->XDisplay(), &focus, &revert);
  EXPECT_EQ(focus, e->NativeWindow());
  host_->Type("x:=1;");
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "x:=1;" + before; })) << e->editor.draft;
  host_->Key(XK_BackSpace);
  host_->Key(XK_End, ShiftMask);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "x:=1" + before; }));
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

TEST_F(X11Editor, F9AndTheCompileButtonCompileIntoTheProcessor) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ClickToType(*e, *host_, 40, 32));
  host_->Key(XK_a, ControlMask);
  host_->Type(
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nData := 0.5 * Data\nend;");
  const std::string typed =
      "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nData := 0.5 * Data\nend;";
  ASSERT_TRUE(Settle([&] { return e->editor.draft == typed; })) << e->editor.draft;
  host_->Key(XK_F9);
  ASSERT_TRUE(Settle([&] { return e->owner.Active() && e->owner.Active()->source == typed; }));
  EXPECT_EQ(e->editor.status, kCompiledStatus);
  EXPECT_EQ(e->dirty, 1);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));

  // A broken draft, then the Compile button: held while pressed, nothing on a
  // release outside, a compile on a release inside.
  host_->Type(" oops");
  ASSERT_TRUE(Settle([&] { return e->editor.draft == typed + " oops"; }));
  host_->Press(e->NativeWindow(), 20, 12);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_, kToolbarCompile));
  host_->MoveTo(e->NativeWindow(), 90, 12);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
  host_->Release(e->NativeWindow(), 90, 12);
  loop_.RunFor(50);
  EXPECT_EQ(e->editor.status, kCompiledStatus);
  host_->Press(e->NativeWindow(), 20, 12);
  host_->MoveTo(e->NativeWindow(), 95, 12);
  host_->MoveTo(e->NativeWindow(), 30, 14);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_, kToolbarCompile));
  host_->Release(e->NativeWindow(), 30, 14);
  ASSERT_TRUE(Settle([&] { return e->editor.status != kCompiledStatus; }));
  EXPECT_NE(e->editor.status.find("[Error]"), std::string::npos) << e->editor.status;
  EXPECT_EQ(e->owner.Active()->source, typed);
  EXPECT_EQ(e->dirty, 1);
  EXPECT_FALSE(e->editor.focused);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

// The geometry of a window relative to its parent.
EditorRect GeometryOf(Display* display, Window window) {
  Window root = 0;
  int x = 0;
  int y = 0;
  unsigned int w = 0;
  unsigned int h = 0;
  unsigned int border = 0;
  unsigned int depth = 0;
  XGetGeometry(display, window, &root, &x, &y, &w, &h, &border, &depth);
  return {x, y, x + static_cast<int64_t>(w), y + static_cast<int64_t>(h)};
}

std::vector<Window> ChildrenOf(Display* display, Window window) {
  Window root = 0;
  Window parent = 0;
  Window* list = nullptr;
  unsigned int count = 0;
  std::vector<Window> found;
  if (XQueryTree(display, window, &root, &parent, &list, &count) != 0 && list != nullptr) {
    found.assign(list, list + count);
    XFree(list);
  }
  return found;
}

TEST_F(X11Editor, DraggingTheSplitterMovesTheStatusPaneAndTheCursorRegions) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e, *host_));
  host_->Press(e->NativeWindow(), 200, 302);
  host_->MoveTo(e->NativeWindow(), 200, 250);
  host_->MoveTo(e->NativeWindow(), 220, 200);
  host_->Release(e->NativeWindow(), 220, 200);
  ASSERT_TRUE(Settle([&] { return e->editor.status_top == 202 && e->editor.gesture == kGestureNone; }))
      << e->editor.status_top;
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
  // The I-beam region covers the text pane and the resize region the
  // splitter, both where the splitter now is; the corner's region the grip.
  const CursorRegions want = EditorCursorRegions(202);
  std::vector<EditorRect> regions;
  for (Window child : ChildrenOf(host_->XDisplay(), e->NativeWindow()))
    regions.push_back(GeometryOf(host_->XDisplay(), child));
  EXPECT_EQ(regions, (std::vector<EditorRect>{want.text, want.splitter, want.grip}));
  EXPECT_EQ(want.grip, (EditorRect{556, 342, 568, 354}));
}

TEST_F(X11Editor, DraggingAScrollThumbScrolls) {
  // The running script's procedure line is wider than the pane: the
  // horizontal thumb has room to move.
  EditorUnderTest e(&loop_);
  std::string text = "var\n";
  for (int i = 0; i < 40; ++i) text += "  V" + std::to_string(i) + " : Double;\n";
  text += "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  ASSERT_FALSE(e.owner.SetScript(text));
  base::Error attached = e.editor.Attach(kX11Platform, host_->Parent());
  ASSERT_FALSE(attached) << attached.Message();
  ASSERT_TRUE(ShowsSnapshot(e, *host_));
  const int thumb = static_cast<int>(e.editor.Frame().horizontal_thumb_left);
  const int y = static_cast<int>(e.editor.status_top) - 22 + 8;
  host_->Press(e.NativeWindow(), thumb + 5, y);
  host_->MoveTo(e.NativeWindow(), thumb + 60, y);
  host_->MoveTo(e.NativeWindow(), thumb + 200, y);
  host_->Release(e.NativeWindow(), thumb + 200, y);
  ASSERT_TRUE(Settle([&] { return e.editor.column > 0 && e.editor.gesture == kGestureNone; }))
      << e.editor.column;
  EXPECT_TRUE(ShowsSnapshot(e, *host_));
  // The arrow box at the left steps back one column.
  const int64_t column = e.editor.column;
  host_->Click(e.NativeWindow(), 8, y);
  ASSERT_TRUE(Settle([&] { return e.editor.column == column - 1; })) << e.editor.column;
  EXPECT_TRUE(ShowsSnapshot(e, *host_));
}

TEST_F(X11Editor, CopyInOneEditorPastesInAnother) {
  HostWindow second(0, 400);
  ASSERT_TRUE(second.Ok());
  auto a = Attached(*host_);
  auto b = Attached(second);
  ASSERT_TRUE(ShowsSnapshot(*a, *host_));
  ASSERT_TRUE(ShowsSnapshot(*b, second));

  ASSERT_TRUE(ClickToType(*a, *host_, 40, 32));
  host_->Key(XK_a, ControlMask);
  host_->Type("Data := -Data;");
  ASSERT_TRUE(Settle([&] { return a->editor.draft == "Data := -Data;"; }));
  host_->Key(XK_a, ControlMask);
  ASSERT_TRUE(Settle([&] { return a->editor.anchor == 0 && a->editor.caret == 14; }));
  host_->Key(XK_c, ControlMask);
  ASSERT_TRUE(Settle([&] {
    return XGetSelectionOwner(host_->XDisplay(), XInternAtom(host_->XDisplay(), "CLIPBOARD", False)) ==
           a->NativeWindow();
  }));

  ASSERT_TRUE(ClickToType(*b, *host_, 34, 32));
  ASSERT_TRUE(Settle([&] { return !a->editor.focused; }));
  const std::string before = b->editor.draft;
  host_->Key(XK_v, ControlMask);
  ASSERT_TRUE(Settle([&] { return b->editor.draft == "Data := -Data;" + before; })) << b->editor.draft;
  EXPECT_TRUE(ShowsSnapshot(*b, second));

  // Another program asks the owner for the text as UTF-8.
  Display* d = host_->XDisplay();
  const Atom clipboard = XInternAtom(d, "CLIPBOARD", False);
  const Atom utf8 = XInternAtom(d, "UTF8_STRING", False);
  const Atom into = XInternAtom(d, "X11TEST_PASTE", False);
  XConvertSelection(d, clipboard, utf8, into, host_->NativeWindow(), CurrentTime);
  XFlush(d);
  XEvent answer{};
  ASSERT_TRUE(Settle(
      [&] { return XCheckTypedWindowEvent(d, host_->NativeWindow(), SelectionNotify, &answer) == True; }));
  ASSERT_EQ(answer.xselection.property, into);
  Atom type = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long after = 0;
  unsigned char* data = nullptr;
  ASSERT_EQ(XGetWindowProperty(d, host_->NativeWindow(), into, 0, 1024, True, AnyPropertyType, &type, &format,
                               &count, &after, &data),
            Success);
  EXPECT_EQ(type, utf8);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(data), count), "Data := -Data;");
  XFree(data);

  // Cut: copies, then deletes the selection.
  host_->Key(XK_a, ControlMask);
  host_->Key(XK_x, ControlMask);
  ASSERT_TRUE(Settle([&] { return b->editor.draft.empty(); }));
  host_->Key(XK_v, ControlMask);
  ASSERT_TRUE(Settle([&] { return b->editor.draft == "Data := -Data;" + before; }));
}

TEST_F(X11Editor, AHostStateLoadReplacesTheDraftOnTheNextTick) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e, *host_));
  const std::string loaded = "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;";
  ASSERT_FALSE(e->owner.SetScript(loaded));
  EXPECT_NE(e->editor.draft, loaded);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == loaded; }));
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

TEST_F(X11Editor, RemoveClosesEverythingAndTheEditorAttachesAgain) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ShowsSnapshot(*e, *host_));
  e->editor.Remove();
  EXPECT_FALSE(e->editor.Attached());
  EXPECT_EQ(loop_.TimerCount(), 0u);
  EXPECT_EQ(loop_.HandlerCount(), 0u);
  EXPECT_EQ(loop_.Refs().Count(), 1);
  XSync(host_->XDisplay(), False);
  EXPECT_TRUE(host_->Children().empty());
  ASSERT_FALSE(e->editor.Attach(kX11Platform, host_->Parent()));
  EXPECT_EQ(host_->Children().size(), 1u);
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
  EXPECT_TRUE(e->editor.Attach(kX11Platform, host_->Parent()));
  e->editor.Remove();
  EXPECT_EQ(loop_.Refs().Count(), 1);
}

TEST_F(X11Editor, LoadAndSaveGoThroughTheDesktopsChooser) {
  FakeChooser tools;
  const std::string script = tools.Dir() + "/in.qnl";
  std::ofstream(script) << "var\r\n  X : Double;";
  tools.Zenity("echo '" + script + "'\n");
  auto e = Attached(*host_);
  host_->Click(e->NativeWindow(), 150, 12);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "var\n  X : Double;"; })) << e->editor.draft;
  EXPECT_EQ(tools.Read("args"), "--file-selection\n--title=Load VST Quirnel\n--file-filter=*.qnl\n");

  const std::string saved = tools.Dir() + "/out.qnl";
  tools.Zenity("echo '" + saved + "'\n");
  host_->Click(e->NativeWindow(), 250, 12);
  ASSERT_TRUE(Settle([&] { return fs::exists(saved) && !e->editor.Picking(); }));
  std::ifstream in(saved);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "var\n  X : Double;");
  EXPECT_EQ(tools.Read("args"),
            "--file-selection\n--title=Save VST Quirnel\n--save\n--confirm-overwrite\n--filename=Script.qnl\n"
            "--file-filter=*.qnl\n");
}

TEST_F(X11Editor, RemovingTheEditorEndsARunningChooserWithoutAResult) {
  FakeChooser tools;
  tools.Zenity("exec sleep 30\n");
  auto e = Attached(*host_);
  const std::string before = e->editor.draft;
  host_->Click(e->NativeWindow(), 150, 12);
  ASSERT_TRUE(Settle([&] { return e->editor.Picking(); }));
  const pid_t chooser = e->frontend->ChooserProcess();
  ASSERT_GT(chooser, 0);
  // While the chooser runs, the toolbar and the text pane take nothing.
  host_->Click(e->NativeWindow(), 20, 12);
  loop_.RunFor(50);
  EXPECT_EQ(e->editor.status, "");
  e->editor.Remove();
  EXPECT_FALSE(e->editor.Picking());
  EXPECT_EQ(kill(chooser, 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(loop_.HandlerCount(), 0u);
  EXPECT_EQ(e->editor.draft, before);
}

TEST_F(X11Editor, MovingTheEditorToAnotherWindowEndsTheChooserAndTheFocus) {
  FakeChooser tools;
  tools.Zenity("exec sleep 30\n");
  HostWindow other(0, 400);
  ASSERT_TRUE(other.Ok());
  auto e = Attached(*host_);
  ASSERT_TRUE(ClickToType(*e, *host_, 34, 30));
  host_->Click(e->NativeWindow(), 150, 12);
  ASSERT_TRUE(Settle([&] { return e->editor.Picking(); }));
  const pid_t chooser = e->frontend->ChooserProcess();
  // The host moves the editor's window into another of its windows.
  XReparentWindow(host_->XDisplay(), e->NativeWindow(), other.NativeWindow(), 0, 0);
  XSync(host_->XDisplay(), False);
  ASSERT_TRUE(Settle([&] { return !e->editor.Picking(); }));
  EXPECT_EQ(kill(chooser, 0), -1);
  EXPECT_FALSE(e->editor.focused);
  EXPECT_TRUE(e->editor.Attached());
}

TEST_F(X11Editor, LosingTheKeyboardFocusBlursTheTextPane) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ClickToType(*e, *host_, 34, 30));
  XSetInputFocus(host_->XDisplay(), host_->NativeWindow(), RevertToParent, CurrentTime);
  XSync(host_->XDisplay(), False);
  ASSERT_TRUE(Settle([&] { return !e->editor.focused; }));
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
  // A press that starts outside a button and ends on it is no click.
  const std::string status = e->editor.status;
  host_->Press(e->NativeWindow(), 20, 100);
  host_->MoveTo(e->NativeWindow(), 20, 12);
  host_->Release(e->NativeWindow(), 20, 12);
  loop_.RunFor(50);
  EXPECT_EQ(e->editor.status, status);
}

TEST_F(X11Editor, AServerThatGoesAwayLeavesTheHostRunning) {
  x11test::PrivateServer gone;
  ASSERT_TRUE(gone.Ok());
  const std::string shared = std::getenv("DISPLAY");
  setenv("DISPLAY", gone.XDisplay().c_str(), 1);
  auto there = std::make_unique<HostWindow>();
  ASSERT_TRUE(there->Ok());
  auto e = Attached(*there);
  setenv("DISPLAY", shared.c_str(), 1);
  ASSERT_TRUE(ShowsSnapshot(*e, *there));
  // The test's own connection goes first; then the server dies.
  there.reset();
  ::testing::internal::CaptureStderr();
  gone.Kill();
  // The dead descriptor is no longer watched; the silent timer leaves the
  // host's list with the editor.
  const bool stopped = Settle([&] { return loop_.HandlerCount() == 0; });
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(stopped);
  EXPECT_NE(logged.find("x11: the connection to the X server was lost"), std::string::npos) << logged;
  EXPECT_TRUE(e->editor.Attached());
  e->editor.Remove();
  EXPECT_EQ(loop_.TimerCount(), 0u);
  EXPECT_EQ(loop_.Refs().Count(), 1);
}

TEST_F(X11Editor, AHostWindowDestroyedUnderTheEditorIsNoError) {
  auto other = std::make_unique<HostWindow>(0, 400);
  ASSERT_TRUE(other->Ok());
  auto e = Attached(*other);
  ASSERT_TRUE(ShowsSnapshot(*e, *other));
  other.reset();
  loop_.RunFor(60);
  // Once the editor heard of it, later refreshes draw nowhere, quietly.
  ::testing::internal::CaptureStderr();
  e->editor.OnWheel(-1.0f);
  e->editor.Remove();
  loop_.RunFor(20);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(logged.find("X error"), std::string::npos) << logged;
  EXPECT_EQ(loop_.HandlerCount(), 0u);
}

// The host closes its window under the editor and removes the editor at
// once, before the editor heard of it, with an X error handler of its own
// installed after the editor's connection opened (any error that reached it
// would end a real host): the editor's window is not destroyed a second
// time, and no error reaches the host's handler or the editor's log.
int host_errors = 0;
int CountingHostHandler(Display*, XErrorEvent*) {
  ++host_errors;
  return 0;
}

TEST_F(X11Editor, AHostWindowClosedJustBeforeTheRemovalRaisesNoError) {
  for (bool heard_of_it : {false, true}) {
    auto other = std::make_unique<HostWindow>(0, 400);
    ASSERT_TRUE(other->Ok());
    auto e = Attached(*other);
    ASSERT_TRUE(ShowsSnapshot(*e, *other));
    host_errors = 0;
    XErrorHandler before = XSetErrorHandler(CountingHostHandler);
    ::testing::internal::CaptureStderr();
    other.reset();  // destroys the window and closes its connection
    if (heard_of_it) loop_.RunFor(60);
    e->editor.OnWheel(-1.0f);
    e->editor.Remove();
    e.reset();
    const std::string logged = ::testing::internal::GetCapturedStderr();
    XSetErrorHandler(before);
    EXPECT_EQ(host_errors, 0) << heard_of_it;
    EXPECT_EQ(logged, "") << heard_of_it;
    EXPECT_EQ(loop_.HandlerCount(), 0u) << heard_of_it;
    EXPECT_EQ(loop_.TimerCount(), 0u) << heard_of_it;
  }
}

TEST_F(X11Editor, WithoutAChooserTheStatusLineSaysHowToGetOne) {
  FakeChooser tools;
  tools.NoTools();
  auto e = Attached(*host_);
  host_->Click(e->NativeWindow(), 150, 12);
  ASSERT_TRUE(Settle([&] { return e->editor.status == tavrok::ui::x11::kNoChooserMessage; }))
      << e->editor.status;
  EXPECT_FALSE(e->editor.Picking());
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

TEST_F(X11Editor, KeysTheHostForwardsEditLikeTheWindowsOwn) {
  auto e = Attached(*host_);
  using tavrok::plugin::EditorKey;
  // Without the text pane's focus only F9 is taken.
  EXPECT_FALSE(e->frontend->HostKey(e->editor, EditorKey{u'x', 0, 0}, true));
  ASSERT_TRUE(ClickToType(*e, *host_, 34, 30));
  const std::string before = e->editor.draft;
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{u'y', 0, 0}, true));
  EXPECT_FALSE(e->frontend->HostKey(e->editor, EditorKey{u'y', 0, 0}, false));
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{0, 1 /* back */, 0}, true));
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{u'z', 0, 0}, true));
  EXPECT_EQ(e->editor.draft, "z" + before);
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{u'a', 0, 4 /* command */}, true));
  EXPECT_EQ(e->editor.caret, static_cast<int64_t>(e->editor.draft.size()));
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{0, 48 /* F9 */, 0}, true));
  EXPECT_NE(e->editor.status, "");
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

TEST_F(X11Editor, ControlZUndoesAndShiftControlZOrControlYRedo) {
  auto e = Attached(*host_);
  ASSERT_TRUE(ClickToType(*e, *host_, 34, 30));
  const std::string before = e->editor.draft;
  host_->Type("gain ");
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "gain " + before; })) << e->editor.draft;
  host_->Key(XK_z, ControlMask);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == before; })) << e->editor.draft;
  host_->Key(XK_z, ControlMask | ShiftMask);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "gain " + before; })) << e->editor.draft;
  host_->Key(XK_z, ControlMask);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == before; })) << e->editor.draft;
  host_->Key(XK_y, ControlMask);
  ASSERT_TRUE(Settle([&] { return e->editor.draft == "gain " + before; })) << e->editor.draft;
  EXPECT_EQ(e->editor.caret, 5);

  // The same keys forwarded by a host that keeps the keyboard.
  using tavrok::plugin::EditorKey;
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{u'z', 0, 8 /* control */}, true));
  EXPECT_EQ(e->editor.draft, before);
  EXPECT_TRUE(e->frontend->HostKey(e->editor, EditorKey{u'y', 0, 4 /* command */}, true));
  EXPECT_EQ(e->editor.draft, "gain " + before);
  EXPECT_EQ(e->editor.status, "");
  EXPECT_TRUE(ShowsSnapshot(*e, *host_));
}

}  // namespace
}  // namespace quirnel::editor
