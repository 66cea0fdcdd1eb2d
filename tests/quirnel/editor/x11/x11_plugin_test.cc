// The script editor as a Linux host sees it: an instance from the built
// bundle, its view from IEditController::createView("editor"), a frame that
// offers the test's poll() run loop, and the view attached to a top-level
// window of a private X server with "X11EmbedWindowID". Input goes through
// XTest and the host's onKeyDown; what the window shows is compared with the
// snapshot tool's picture of the same state, and what is compiled is heard
// through the processor.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "png_file.h"
#include "quirnel/editor/x11/snapshot_picture.h"
#include "quirnel/processor.h"
#include "ui/x11/x11_test_host.h"
#include "ui/x11/xembed_embedder.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/keysym.h>

namespace x11test {
namespace {

constexpr int kWidth = 568;
constexpr int kHeight = 354;
constexpr const char* kPlatform = "X11EmbedWindowID";

vsthost::Module& Bundle() {
  static std::unique_ptr<vsthost::Module> module = [] {
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
    EXPECT_TRUE(opened.Ok()) << opened.error().Message();
    return opened.Ok() ? std::move(opened.value()) : nullptr;
  }();
  return *module;
}

// The picture the snapshot tool paints for a processor running `script`
// (the default script when empty), as a freshly attached editor shows it.
std::vector<uint8_t> PictureFor(const std::string& script) {
  quirnel::ScriptProcessor owner;
  if (!script.empty()) {
    EXPECT_FALSE(owner.SetScript(script));
  }
  quirnel::editor::EditorSession session(&owner);
  return SnapshotPicture(session);
}

// The picture after an open editor noticed that `script` replaced the
// default one (a host state load, seen on a tick).
std::vector<uint8_t> PictureAfterLoading(const std::string& script) {
  quirnel::ScriptProcessor owner;
  quirnel::editor::EditorSession session(&owner);
  EXPECT_FALSE(owner.SetScript(script));
  EXPECT_TRUE(session.SyncSource());
  return SnapshotPicture(session);
}

const std::string kHalf =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nData := 0.5 * Data\nend;";

class X11PluginView : public ::testing::Test {
 protected:
  void SetUp() override {
    X11TEST_REQUIRE_SERVER();
    host_ = std::make_unique<HostWindow>();
    ASSERT_TRUE(host_->Ok());
    auto made = vsthost::Instance::Create(Bundle());
    ASSERT_TRUE(made.Ok()) << made.error().Message();
    instance_ = std::move(made.value());
    ASSERT_FALSE(instance_->Initialize());
    view_ = instance_->Controller()->vtbl->createView(instance_->Controller(), "editor");
    ASSERT_NE(view_, nullptr);
  }
  void TearDown() override {
    if (view_ != nullptr) {
      EXPECT_EQ(view_->vtbl->release(view_), 0u);
    }
    instance_.reset();
    if (host_) {
      EXPECT_EQ(loop_.Refs().Count(), 1);
      EXPECT_EQ(frame_.Refs().Count(), 1);
    }
  }

  Window EditorWindow() const {
    const std::vector<Window> children = host_->Children();
    return children.size() == 1 ? children[0] : 0;
  }

  ::testing::AssertionResult Shows(const std::vector<uint8_t>& want) {
    std::vector<uint8_t> got;
    loop_.RunUntil(
        [&] {
          const Window w = EditorWindow();
          got = w != 0 ? host_->Pixels(w, kWidth, kHeight) : std::vector<uint8_t>{};
          return got == want;
        },
        2000);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window does not show the snapshot picture";
  }

  // Clicks into the text pane of `editor` and waits until the editor took
  // the keyboard focus, so that the keys that follow go to it.
  bool ClickToType(Window editor) {
    host_->Click(editor, 40, 32);
    return loop_.RunUntil([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(host_->XDisplay(), &focus, &revert);
      return focus == editor;
    });
  }

  // The processor's output for one block of a constant input.
  float Output(vsthost::Processing& processing, float input) {
    std::vector<float> in(64, input);
    std::vector<float> left(64, 0.0f);
    std::vector<float> right(64, 0.0f);
    const std::span<const float> ins[] = {in, in};
    const std::span<float> outs[] = {left, right};
    EXPECT_FALSE(processing.Process(64, ins, outs));
    return left[63];
  }

  PollRunLoop loop_;
  TestFrame frame_{&loop_};
  std::unique_ptr<HostWindow> host_;
  std::unique_ptr<vsthost::Instance> instance_;
  abi::IPlugView* view_ = nullptr;
};

TEST_F(X11PluginView, AttachesToTheX11ParentAndShowsTheSnapshotPicture) {
  EXPECT_EQ(view_->vtbl->isPlatformTypeSupported(view_, kPlatform), abi::kResultOk);
  EXPECT_EQ(view_->vtbl->isPlatformTypeSupported(view_, "NSView"), abi::kResultFalse);
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_NE(EditorWindow(), 0u);
  // The 33 ms tick and the connection's descriptor, on the host's loop.
  EXPECT_EQ(loop_.TimerIntervals(), std::vector<uint64_t>{33});
  EXPECT_EQ(loop_.HandlerCount(), 1u);
  EXPECT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

// A host that embeds through XEmbed, strictly by the protocol: the editor's
// window carries its info from the start, waits unmapped to be greeted,
// shows the snapshot picture once mapped, and takes the keys the embedder
// forwards while it has the embedder's focus.
TEST_F(X11PluginView, AStrictXEmbedEmbedderShowsItAndForwardsKeys) {
  StrictEmbedder embedder(*host_);
  vsthost::Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(loop_.RunUntil([&] {
    embedder.Poll();
    return embedder.Client() != 0 || !embedder.Failure().empty();
  }));
  ASSERT_EQ(embedder.Failure(), "");
  EXPECT_EQ(embedder.Client(), EditorWindow());
  EXPECT_TRUE(Shows(PictureFor("")));

  embedder.Activate(true);
  embedder.Focus(true);
  embedder.Key(XK_a, ControlMask);
  embedder.Type(kHalf);
  embedder.Key(XK_F9);
  EXPECT_TRUE(loop_.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000));
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
  XSync(host_->XDisplay(), False);
  EXPECT_TRUE(host_->Children().empty());
}

TEST_F(X11PluginView, WithoutARunLoopTheAttachmentFailsCleanly) {
  TestFrame bare(nullptr);
  ASSERT_EQ(view_->vtbl->setFrame(view_, bare.Frame()), abi::kResultOk);
  EXPECT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultFalse);
  XSync(host_->XDisplay(), False);
  EXPECT_TRUE(host_->Children().empty());
  // A frame with a run loop afterwards works.
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  EXPECT_EQ(bare.Refs().Count(), 1);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  EXPECT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

TEST_F(X11PluginView, TypingAndF9CompileIntoTheRunningProcessor) {
  vsthost::Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  const float before = Output(processing, 1.0f);

  ASSERT_TRUE(ClickToType(EditorWindow()));
  host_->Key(XK_a, ControlMask);
  host_->Type(kHalf);
  host_->Key(XK_F9);
  // The compiled script runs from the next block on.
  ASSERT_TRUE(loop_.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000))
      << "before: " << before;
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

TEST_F(X11PluginView, KeysTheHostForwardsReachTheEditor) {
  vsthost::Processing processing(*instance_);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  // Without the text pane's focus typing is not taken.
  EXPECT_EQ(view_->vtbl->onKeyDown(view_, u'x', 0, 0), abi::kResultFalse);
  ASSERT_TRUE(ClickToType(EditorWindow()));
  ASSERT_EQ(view_->vtbl->onKeyDown(view_, u'a', 0, 4 /* command */), abi::kResultOk);
  for (char16_t ch : std::u16string(u"procedure VSTProcessSample(Channel : Integer; var Data : Double); "
                                    u"begin Data := 0.5 * Data end;")) {
    ASSERT_EQ(view_->vtbl->onKeyDown(view_, ch, 0, 0), abi::kResultOk);
  }
  EXPECT_EQ(view_->vtbl->onKeyUp(view_, u'x', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view_->vtbl->onKeyDown(view_, 0, 48 /* F9 */, 0), abi::kResultOk);
  EXPECT_LT(std::fabs(Output(processing, 1.0f) - 0.5f), 1e-6f);
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

TEST_F(X11PluginView, CopyInOneInstancePastesInAnother) {
  // The first instance's editor, with a script typed and copied.
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  ASSERT_TRUE(ClickToType(EditorWindow()));
  host_->Key(XK_a, ControlMask);
  host_->Type(kHalf);
  host_->Key(XK_a, ControlMask);
  host_->Key(XK_c, ControlMask);
  const Atom clipboard = XInternAtom(host_->XDisplay(), "CLIPBOARD", False);
  ASSERT_TRUE(
      loop_.RunUntil([&] { return XGetSelectionOwner(host_->XDisplay(), clipboard) == EditorWindow(); }));

  // A second instance in another window pastes it over its draft and
  // compiles it.
  auto made = vsthost::Instance::Create(Bundle());
  ASSERT_TRUE(made.Ok());
  std::unique_ptr<vsthost::Instance> second = std::move(made.value());
  ASSERT_FALSE(second->Initialize());
  abi::IPlugView* other = second->Controller()->vtbl->createView(second->Controller(), "editor");
  ASSERT_NE(other, nullptr);
  HostWindow other_window(0, 400);
  ASSERT_TRUE(other_window.Ok());
  ASSERT_EQ(other->vtbl->setFrame(other, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(other->vtbl->attached(other, other_window.Parent(), kPlatform), abi::kResultOk);
  const Window paste_into = other_window.Children().at(0);
  ASSERT_TRUE(loop_.RunUntil([&] { return other_window.Viewable(paste_into); }));
  vsthost::Processing processing(*second);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_TRUE(ClickToType(paste_into));
  host_->Key(XK_a, ControlMask);
  host_->Key(XK_v, ControlMask);
  host_->Key(XK_F9);
  EXPECT_TRUE(loop_.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000));
  EXPECT_EQ(other->vtbl->removed(other), abi::kResultOk);
  EXPECT_EQ(other->vtbl->release(other), 0u);
  ASSERT_FALSE(processing.Stop());
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

TEST_F(X11PluginView, AStateLoadReplacesTheDraftOnTheNextTick) {
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  vsthost::MemoryStream state(vsthost::ScriptState(kHalf));
  ASSERT_EQ(instance_->Component()->vtbl->setState(instance_->Component(), state.Stream()), abi::kResultOk);
  EXPECT_TRUE(Shows(PictureAfterLoading(kHalf)));
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

TEST_F(X11PluginView, RemovedAndAttachedAgain) {
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk) << round;
    EXPECT_TRUE(Shows(PictureFor(""))) << round;
    EXPECT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultFalse) << round;
    ASSERT_EQ(view_->vtbl->removed(view_), abi::kResultOk) << round;
    EXPECT_EQ(loop_.TimerCount(), 0u) << round;
    EXPECT_EQ(loop_.HandlerCount(), 0u) << round;
    EXPECT_EQ(loop_.Refs().Count(), 1) << round;
    XSync(host_->XDisplay(), False);
    EXPECT_TRUE(host_->Children().empty()) << round;
  }
}

TEST_F(X11PluginView, ReleasingTheAttachedViewClosesTheWindow) {
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view_->vtbl->release(view_), 0u);
  view_ = nullptr;
  EXPECT_EQ(loop_.TimerCount(), 0u);
  EXPECT_EQ(loop_.HandlerCount(), 0u);
  XSync(host_->XDisplay(), False);
  EXPECT_TRUE(host_->Children().empty());
}

// The code editor's tools through the window: lines typed with the Linefeed
// key (as typing tools send them), a failed compile marking its line in the
// gutter, and the find field opened with Control+F. With QUIRNEL_X11_PICTURES
// naming a directory, the two states are written there as
// editor-error.png and editor-find.png (the pictures in the guide).
TEST_F(X11PluginView, LinefeedErrorMarkAndFindField) {
  ASSERT_NE(XKeysymToKeycode(host_->XDisplay(), XK_Linefeed), 0) << "the server's keymap has a Linefeed key";
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  ASSERT_TRUE(ClickToType(EditorWindow()));
  host_->Key(XK_a, ControlMask);
  const char* const script[] = {
      "var",   "  Gain : Double;",       "procedure VSTProcessSample(Channel : Integer; var Data : Double);",
      "begin", "  Data := Data * Gian;", "end;"};
  for (size_t i = 0; i < std::size(script); ++i) {
    if (i > 0) {
      host_->Key(XK_Linefeed);
      if (script[i - 1][0] == ' ') {
        host_->Key(XK_Home, ShiftMask);
        host_->Key(XK_BackSpace);
      }
    }
    host_->Type(script[i]);
  }
  host_->Key(XK_F9);
  const char* pictures = std::getenv("QUIRNEL_X11_PICTURES");
  auto snap = [&](const char* name) {
    if (pictures == nullptr) return;
    const std::vector<uint8_t> pixels = host_->Pixels(EditorWindow(), kWidth, kHeight);
    EXPECT_FALSE(
        quirnel::cli::WritePngFile(std::string(pictures) + "/" + name, pixels.data(), kWidth, kHeight));
  };

  auto at = [](const std::vector<uint8_t>& pixels, int x, int y) {
    const uint8_t* p = pixels.data() + (static_cast<size_t>(y) * kWidth + static_cast<size_t>(x)) * 4;
    return std::array<int, 3>{p[0], p[1], p[2]};
  };
  // Line 5 (row 4) holds the error: its gutter row turns red.
  const int error_y = 28 + 15 * 4 + 1;
  ASSERT_TRUE(loop_.RunUntil(
      [&] {
        return at(host_->Pixels(EditorWindow(), kWidth, kHeight), 3, error_y) ==
               std::array<int, 3>{255, 208, 208};
      },
      3000))
      << "six typed lines, one per Linefeed, the fifth marked";
  snap("editor-error.png");

  host_->Key(XK_f, ControlMask);
  host_->Type("data");
  host_->Key(XK_Return);
  // The find box is drawn in the toolbar. Typing found "Data" of line 3
  // (searching on from the error at the end of line 5, round the end);
  // Enter selects the next, at the start of line 5.
  EXPECT_TRUE(loop_.RunUntil(
      [&] {
        const std::vector<uint8_t> pixels = host_->Pixels(EditorWindow(), kWidth, kHeight);
        return at(pixels, 416, 4) == std::array<int, 3>{166, 166, 166} &&
               at(pixels, 33 + 11 * 2 + 1, 28 + 15 * 4) == std::array<int, 3>{51, 153, 255};
      },
      3000));
  snap("editor-find.png");
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

// The host's content scale, as a Linux host sets it before attaching: the
// view asks for twice the pixels, the window has them and shows the editor
// painted at 2 (the snapshot at 2, not the 1x one enlarged), and the
// pointer's pixels are halved into the editor's points. Back at 1 the
// window takes its first size again.
TEST_F(X11PluginView, AContentScaleOfTwoPaintsTheEditorAtTwo) {
  host_ = std::make_unique<HostWindow>(0, 0, 2 * kWidth + 40, 2 * kHeight + 40);
  ASSERT_TRUE(host_->Ok());
  void* obj = nullptr;
  ASSERT_EQ(view_->vtbl->queryInterface(view_, abi::iid::IPlugViewContentScaleSupport.data(), &obj),
            abi::kResultOk);
  auto* scale = static_cast<abi::IPlugViewContentScaleSupport*>(obj);
  ASSERT_EQ(scale->vtbl->setContentScaleFactor(scale, 2.0f), abi::kResultOk);
  abi::ViewRect size{};
  ASSERT_EQ(view_->vtbl->getSize(view_, &size), abi::kResultOk);
  EXPECT_EQ(size.right - size.left, 2 * kWidth);
  EXPECT_EQ(size.bottom - size.top, 2 * kHeight);
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  const Window editor = EditorWindow();
  ASSERT_NE(editor, 0u);
  XWindowAttributes attributes{};
  ASSERT_NE(XGetWindowAttributes(host_->XDisplay(), editor, &attributes), 0);
  EXPECT_EQ(attributes.width, 2 * kWidth);
  EXPECT_EQ(attributes.height, 2 * kHeight);
  quirnel::ScriptProcessor owner;
  quirnel::editor::EditorSession session(&owner);
  const std::vector<uint8_t> want = SnapshotPicture(session, -1, 2);
  std::vector<uint8_t> got;
  EXPECT_TRUE(loop_.RunUntil(
      [&] {
        got = host_->Pixels(editor, 2 * kWidth, 2 * kHeight);
        return got == want;
      },
      3000))
      << "the window shows the snapshot at 2 (" << got.size() << " bytes read)";
  // A click at pixel (80, 64) is in the text pane at point (40, 32).
  host_->Click(editor, 80, 64);
  EXPECT_TRUE(loop_.RunUntil([&] {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(host_->XDisplay(), &focus, &revert);
    return focus == editor;
  }));

  ASSERT_EQ(scale->vtbl->setContentScaleFactor(scale, 1.0f), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->getSize(view_, &size), abi::kResultOk);
  EXPECT_EQ(size.right - size.left, kWidth);
  EXPECT_TRUE(loop_.RunUntil([&] {
    XGetWindowAttributes(host_->XDisplay(), editor, &attributes);
    return attributes.width == kWidth && attributes.height == kHeight;
  }));
  EXPECT_EQ(scale->vtbl->release(scale), 1u);
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

// The resize grip through a host that takes resizeView as the SDK's editor
// host does (its window follows, then onSize): a drag of the bottom-right
// corner asks for the size the travel gives, and the editor's window takes
// it with the grip drawn in the new corner.
TEST_F(X11PluginView, TheResizeGripResizesThroughTheHost) {
  host_ = std::make_unique<HostWindow>(0, 0, 800, 600);
  ASSERT_TRUE(host_->Ok());
  frame_.TakeResizes();
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  const Window editor = EditorWindow();
  host_->Press(editor, kWidth - 6, kHeight - 6);
  loop_.RunFor(50);
  host_->MoveTo(editor, kWidth + 44, kHeight + 19);
  loop_.RunFor(50);
  host_->MoveTo(editor, kWidth + 94, kHeight + 44);
  loop_.RunFor(50);
  host_->Release(editor, kWidth + 94, kHeight + 44);
  loop_.RunFor(50);
  ASSERT_FALSE(frame_.Resizes().empty()) << "the host was asked";
  const abi::ViewRect last = frame_.Resizes().back();
  EXPECT_EQ(last.right - last.left, kWidth + 100);
  EXPECT_EQ(last.bottom - last.top, kHeight + 50);
  abi::ViewRect size{};
  ASSERT_EQ(view_->vtbl->getSize(view_, &size), abi::kResultOk);
  EXPECT_EQ(size.right - size.left, kWidth + 100) << "onSize took it";
  XWindowAttributes attributes{};
  EXPECT_TRUE(loop_.RunUntil([&] {
    XGetWindowAttributes(host_->XDisplay(), editor, &attributes);
    return attributes.width == kWidth + 100 && attributes.height == kHeight + 50;
  }));
  const int w = kWidth + 100, h = kHeight + 50;
  EXPECT_TRUE(loop_.RunUntil([&] {
    const std::vector<uint8_t> pixels = host_->Pixels(editor, w, h);
    if (pixels.empty()) return false;
    const uint8_t* p = pixels.data() + (static_cast<size_t>(h - 1) * w + (w - 3)) * 4;
    return p[0] == 128 && p[1] == 128 && p[2] == 128;
  })) << "the grip's stroke in the new corner";
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

// Writes the host window with the editor in it, after some editing, as a
// PNG file named by QUIRNEL_X11_SCREENSHOT (the picture in the README).
TEST_F(X11PluginView, Screenshot) {
  const char* path = std::getenv("QUIRNEL_X11_SCREENSHOT");
  if (path == nullptr) {
    GTEST_SKIP() << "set QUIRNEL_X11_SCREENSHOT to a PNG file name to write the screenshot";
  }
  ASSERT_EQ(view_->vtbl->setFrame(view_, frame_.Frame()), abi::kResultOk);
  ASSERT_EQ(view_->vtbl->attached(view_, host_->Parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  ASSERT_TRUE(ClickToType(EditorWindow()));
  host_->Key(XK_a, ControlMask);
  const char* const script[] = {"var",
                                "  Temp : Array [0..1] of Double;",
                                "",
                                "procedure VSTProcessSample(Channel : Integer; var Data : Double);",
                                "begin",
                                " // gentle saturation",
                                " Data := 1.5 * Data - 0.5 * Data * Data * Data;",
                                " Temp[Channel] := Data;",
                                "end;"};
  for (size_t i = 0; i < std::size(script); ++i) {
    if (i > 0) {
      host_->Key(XK_Return);
      // Return indents like the line above; each line brings its own.
      if (script[i - 1][0] == ' ') {
        host_->Key(XK_Home, ShiftMask);
        host_->Key(XK_BackSpace);
      }
    }
    host_->Type(script[i]);
  }
  host_->Key(XK_F9);
  host_->Key(XK_Up);
  host_->Key(XK_End);
  host_->Key(XK_Home, ShiftMask);
  loop_.RunFor(200);
  const std::vector<uint8_t> pixels = host_->Pixels(EditorWindow(), kWidth, kHeight);
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  ASSERT_FALSE(quirnel::cli::WritePngFile(path, pixels.data(), kWidth, kHeight));
  EXPECT_EQ(view_->vtbl->removed(view_), abi::kResultOk);
}

}  // namespace
}  // namespace x11test
