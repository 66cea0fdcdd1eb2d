// The script editor as a Linux host sees it: an instance from the built
// bundle, its view from IEditController::createView("editor"), a frame that
// offers the test's poll() run loop, and the view attached to a top-level
// window of a private X server with "X11EmbedWindowID". Input goes through
// XTest and the host's onKeyDown; what the window shows is compared with the
// snapshot tool's picture of the same state, and what is compiled is heard
// through the processor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "png_file.h"
#include "quirnel/editor/x11/snapshot_picture.h"
#include "quirnel/processor.h"
#include "ui/x11/x11_test_host.h"
#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"
#include "ui/x11/xembed_embedder.h"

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
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keepLoaded = true});
    EXPECT_TRUE(opened.Ok()) << opened.error().Message();
    return opened.Ok() ? std::move(opened.value()) : nullptr;
  }();
  return *module;
}

// The picture the snapshot tool paints for a processor running `script`
// (the default script when empty), as a freshly attached editor shows it.
std::vector<uint8_t> PictureFor(const std::string& script) {
  quirnel::processor owner;
  if (!script.empty()) {
    EXPECT_FALSE(owner.setScript(script));
  }
  quirnel::editor::editorSession session(&owner);
  return SnapshotPicture(session);
}

// The picture after an open editor noticed that `script` replaced the
// default one (a host state load, seen on a tick).
std::vector<uint8_t> PictureAfterLoading(const std::string& script) {
  quirnel::processor owner;
  quirnel::editor::editorSession session(&owner);
  EXPECT_FALSE(owner.setScript(script));
  EXPECT_TRUE(session.syncSource());
  return SnapshotPicture(session);
}

const std::string kHalf =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nData := 0.5 * Data\nend;";

class X11PluginView : public ::testing::Test {
 protected:
  void SetUp() override {
    X11TEST_REQUIRE_SERVER();
    host = std::make_unique<HostWindow>();
    ASSERT_TRUE(host->ok());
    auto made = vsthost::Instance::Create(Bundle());
    ASSERT_TRUE(made.Ok()) << made.error().Message();
    instance = std::move(made.value());
    ASSERT_FALSE(instance->Initialize());
    view = instance->controller()->vtbl->createView(instance->controller(), "editor");
    ASSERT_NE(view, nullptr);
  }
  void TearDown() override {
    if (view != nullptr) {
      EXPECT_EQ(view->vtbl->release(view), 0u);
    }
    instance.reset();
    if (host) {
      EXPECT_EQ(loop.refs().count(), 1);
      EXPECT_EQ(frame.refs().count(), 1);
    }
  }

  Window editorWindow() const {
    const std::vector<Window> children = host->children();
    return children.size() == 1 ? children[0] : 0;
  }

  ::testing::AssertionResult Shows(const std::vector<uint8_t>& want) {
    std::vector<uint8_t> got;
    loop.RunUntil(
        [&] {
          const Window w = editorWindow();
          got = w != 0 ? host->Pixels(w, kWidth, kHeight) : std::vector<uint8_t>{};
          return got == want;
        },
        2000);
    if (got == want) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the window does not show the snapshot picture";
  }

  // Clicks into the text pane of `editor` and waits until the editor took
  // the keyboard focus, so that the keys that follow go to it.
  bool ClickToType(Window editor) {
    host->Click(editor, 40, 32);
    return loop.RunUntil([&] {
      Window focus = 0;
      int revert = 0;
      XGetInputFocus(host->display(), &focus, &revert);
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

  PollRunLoop loop;
  TestFrame frame{&loop};
  std::unique_ptr<HostWindow> host;
  std::unique_ptr<vsthost::Instance> instance;
  abi::IPlugView* view = nullptr;
};

TEST_F(X11PluginView, AttachesToTheX11ParentAndShowsTheSnapshotPicture) {
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, kPlatform), abi::kResultOk);
  EXPECT_EQ(view->vtbl->isPlatformTypeSupported(view, "NSView"), abi::kResultFalse);
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_NE(editorWindow(), 0u);
  // The 33 ms tick and the connection's descriptor, on the host's loop.
  EXPECT_EQ(loop.timerIntervals(), std::vector<uint64_t>{33});
  EXPECT_EQ(loop.handlerCount(), 1u);
  EXPECT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

// A host that embeds through XEmbed, strictly by the protocol: the editor's
// window carries its info from the start, waits unmapped to be greeted,
// shows the snapshot picture once mapped, and takes the keys the embedder
// forwards while it has the embedder's focus.
TEST_F(X11PluginView, AStrictXEmbedEmbedderShowsItAndForwardsKeys) {
  StrictEmbedder embedder(*host);
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(loop.RunUntil([&] {
    embedder.Poll();
    return embedder.client() != 0 || !embedder.failure().empty();
  }));
  ASSERT_EQ(embedder.failure(), "");
  EXPECT_EQ(embedder.client(), editorWindow());
  EXPECT_TRUE(Shows(PictureFor("")));

  embedder.Activate(true);
  embedder.Focus(true);
  embedder.Key(XK_a, ControlMask);
  embedder.Type(kHalf);
  embedder.Key(XK_F9);
  EXPECT_TRUE(loop.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000));
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
  XSync(host->display(), False);
  EXPECT_TRUE(host->children().empty());
}

TEST_F(X11PluginView, WithoutARunLoopTheAttachmentFailsCleanly) {
  TestFrame bare(nullptr);
  ASSERT_EQ(view->vtbl->setFrame(view, bare.frame()), abi::kResultOk);
  EXPECT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultFalse);
  XSync(host->display(), False);
  EXPECT_TRUE(host->children().empty());
  // A frame with a run loop afterwards works.
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  EXPECT_EQ(bare.refs().count(), 1);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  EXPECT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

TEST_F(X11PluginView, TypingAndF9CompileIntoTheRunningProcessor) {
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  const float before = Output(processing, 1.0f);

  ASSERT_TRUE(ClickToType(editorWindow()));
  host->Key(XK_a, ControlMask);
  host->Type(kHalf);
  host->Key(XK_F9);
  // The compiled script runs from the next block on.
  ASSERT_TRUE(loop.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000))
      << "before: " << before;
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

TEST_F(X11PluginView, KeysTheHostForwardsReachTheEditor) {
  vsthost::Processing processing(*instance);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  // Without the text pane's focus typing is not taken.
  EXPECT_EQ(view->vtbl->onKeyDown(view, u'x', 0, 0), abi::kResultFalse);
  ASSERT_TRUE(ClickToType(editorWindow()));
  ASSERT_EQ(view->vtbl->onKeyDown(view, u'a', 0, 4 /* command */), abi::kResultOk);
  for (char16_t ch : std::u16string(u"procedure VSTProcessSample(Channel : Integer; var Data : Double); "
                                    u"begin Data := 0.5 * Data end;")) {
    ASSERT_EQ(view->vtbl->onKeyDown(view, ch, 0, 0), abi::kResultOk);
  }
  EXPECT_EQ(view->vtbl->onKeyUp(view, u'x', 0, 0), abi::kResultFalse);
  EXPECT_EQ(view->vtbl->onKeyDown(view, 0, 48 /* F9 */, 0), abi::kResultOk);
  EXPECT_LT(std::fabs(Output(processing, 1.0f) - 0.5f), 1e-6f);
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

TEST_F(X11PluginView, CopyInOneInstancePastesInAnother) {
  // The first instance's editor, with a script typed and copied.
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  ASSERT_TRUE(ClickToType(editorWindow()));
  host->Key(XK_a, ControlMask);
  host->Type(kHalf);
  host->Key(XK_a, ControlMask);
  host->Key(XK_c, ControlMask);
  const Atom clipboard = XInternAtom(host->display(), "CLIPBOARD", False);
  ASSERT_TRUE(
      loop.RunUntil([&] { return XGetSelectionOwner(host->display(), clipboard) == editorWindow(); }));

  // A second instance in another window pastes it over its draft and
  // compiles it.
  auto made = vsthost::Instance::Create(Bundle());
  ASSERT_TRUE(made.Ok());
  std::unique_ptr<vsthost::Instance> second = std::move(made.value());
  ASSERT_FALSE(second->Initialize());
  abi::IPlugView* other = second->controller()->vtbl->createView(second->controller(), "editor");
  ASSERT_NE(other, nullptr);
  HostWindow otherWindow(0, 400);
  ASSERT_TRUE(otherWindow.ok());
  ASSERT_EQ(other->vtbl->setFrame(other, frame.frame()), abi::kResultOk);
  ASSERT_EQ(other->vtbl->attached(other, otherWindow.parent(), kPlatform), abi::kResultOk);
  const Window pasteInto = otherWindow.children().at(0);
  ASSERT_TRUE(loop.RunUntil([&] { return otherWindow.Viewable(pasteInto); }));
  vsthost::Processing processing(*second);
  ASSERT_FALSE(processing.Start(44100, 64));
  ASSERT_TRUE(ClickToType(pasteInto));
  host->Key(XK_a, ControlMask);
  host->Key(XK_v, ControlMask);
  host->Key(XK_F9);
  EXPECT_TRUE(loop.RunUntil([&] { return std::fabs(Output(processing, 1.0f) - 0.5f) < 1e-6f; }, 3000));
  EXPECT_EQ(other->vtbl->removed(other), abi::kResultOk);
  EXPECT_EQ(other->vtbl->release(other), 0u);
  ASSERT_FALSE(processing.Stop());
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

TEST_F(X11PluginView, AStateLoadReplacesTheDraftOnTheNextTick) {
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  vsthost::MemoryStream state(vsthost::ScriptState(kHalf));
  ASSERT_EQ(instance->component()->vtbl->setState(instance->component(), state.stream()), abi::kResultOk);
  EXPECT_TRUE(Shows(PictureAfterLoading(kHalf)));
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

TEST_F(X11PluginView, RemovedAndAttachedAgain) {
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk) << round;
    EXPECT_TRUE(Shows(PictureFor(""))) << round;
    EXPECT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultFalse) << round;
    ASSERT_EQ(view->vtbl->removed(view), abi::kResultOk) << round;
    EXPECT_EQ(loop.timerCount(), 0u) << round;
    EXPECT_EQ(loop.handlerCount(), 0u) << round;
    EXPECT_EQ(loop.refs().count(), 1) << round;
    XSync(host->display(), False);
    EXPECT_TRUE(host->children().empty()) << round;
  }
}

TEST_F(X11PluginView, ReleasingTheAttachedViewClosesTheWindow) {
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  EXPECT_EQ(view->vtbl->release(view), 0u);
  view = nullptr;
  EXPECT_EQ(loop.timerCount(), 0u);
  EXPECT_EQ(loop.handlerCount(), 0u);
  XSync(host->display(), False);
  EXPECT_TRUE(host->children().empty());
}

// Writes the host window with the editor in it, after some editing, as a
// PNG file named by QUIRNEL_X11_SCREENSHOT (the picture in the README).
TEST_F(X11PluginView, Screenshot) {
  const char* path = std::getenv("QUIRNEL_X11_SCREENSHOT");
  if (path == nullptr) {
    GTEST_SKIP() << "set QUIRNEL_X11_SCREENSHOT to a PNG file name to write the screenshot";
  }
  ASSERT_EQ(view->vtbl->setFrame(view, frame.frame()), abi::kResultOk);
  ASSERT_EQ(view->vtbl->attached(view, host->parent(), kPlatform), abi::kResultOk);
  ASSERT_TRUE(Shows(PictureFor("")));
  ASSERT_TRUE(ClickToType(editorWindow()));
  host->Key(XK_a, ControlMask);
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
      host->Key(XK_Return);
      // Return indents like the line above; each line brings its own.
      if (script[i - 1][0] == ' ') {
        host->Key(XK_Home, ShiftMask);
        host->Key(XK_BackSpace);
      }
    }
    host->Type(script[i]);
  }
  host->Key(XK_F9);
  host->Key(XK_Up);
  host->Key(XK_End);
  host->Key(XK_Home, ShiftMask);
  loop.RunFor(200);
  const std::vector<uint8_t> pixels = host->Pixels(editorWindow(), kWidth, kHeight);
  ASSERT_EQ(pixels.size(), size_t{kWidth} * kHeight * 4);
  ASSERT_FALSE(quirnel::cli::writePngFile(path, pixels.data(), kWidth, kHeight));
  EXPECT_EQ(view->vtbl->removed(view), abi::kResultOk);
}

}  // namespace
}  // namespace x11test
