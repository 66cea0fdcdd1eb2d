// The built Quirnel.clap's editor as a Linux CLAP host embeds it: the gui
// extension in the host's order, the editor in a top-level window of a
// private X server, its connection and tick on the test host's main loop
// (posix-fd-support and timer-support), and the knob strip's edits heard as
// the plug-in's own parameter events, from process while it processes and
// from a flush the plug-in asks for while it does not. The block that
// carries the edits allocates nothing: this program counts the allocations
// made while a flag is set, which it is only around the plug-in's process.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "claphost/host.h"
#include "claphost/module.h"
#include "claphost/streams.h"
#include "ui/x11/x11_test_host.h"
#include "vsthost/state_image.h"

// After gtest: Xlib's macros would clash with its names.
#include <X11/Xlib.h>

namespace {

std::atomic<bool> counting{false};
std::atomic<long> allocations{0};

void* Allocate(std::size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}

}  // namespace

// Out of line, as the rest of the program (the plug-in's library too) calls
// them; the aligned forms are not used by the plug-in's processing path.
[[gnu::noinline]] void* operator new(std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new[](std::size_t size) { return Allocate(size); }
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return Allocate(size);
  } catch (...) {
    return nullptr;
  }
}
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace claphost {
namespace {

constexpr char kPluginId[] = "com.orvane.quirnel.effect";

constexpr char kGainScript[] =
    "parameters\n  Gain : 0 .. 2 = 1 'x';\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n  Data := Data * Gain;\nend;";

// One knob row below the code: 2 x 3 points of padding and a row of 20.
constexpr int kOneKnobStrip = 26;

Module& Clap() {
  static Module* module = [] {
    auto opened = Module::Open(QUIRNEL_CLAP_BUNDLE);
    EXPECT_TRUE(opened.Ok()) << (opened.Ok() ? "" : opened.error().Message());
    return opened.Ok() ? opened.value().release() : nullptr;
  }();
  return *module;
}

// One parameter event as the host keeps it.
struct Heard {
  uint16_t type;
  abi::Id id;
  double value;
};

// An output list of fixed room, as a host's audio thread keeps one: taking
// an event allocates nothing.
class FixedOutputEvents {
 public:
  FixedOutputEvents() : record_{this, Push} {}
  const abi::OutputEvents* Record() const { return &record_; }
  std::vector<const abi::EventHeader*> Events() const {
    std::vector<const abi::EventHeader*> events;
    for (size_t i = 0; i < count_; ++i)
      events.push_back(reinterpret_cast<const abi::EventHeader*>(&slots_[i]));
    return events;
  }

 private:
  static bool Push(const abi::OutputEvents* list, const abi::EventHeader* event) {
    auto* self = static_cast<FixedOutputEvents*>(list->ctx);
    if (self->count_ == self->slots_.size() || event->size > sizeof(self->slots_[0])) return false;
    std::memcpy(&self->slots_[self->count_++], event, event->size);
    return true;
  }
  std::array<std::array<uint64_t, 8>, 256> slots_{};
  size_t count_ = 0;
  abi::OutputEvents record_;
};

std::vector<Heard> HeardParamEvents(const std::vector<const abi::EventHeader*>& events) {
  std::vector<Heard> heard;
  for (const abi::EventHeader* e : events) {
    if (e->type == abi::kEventParamValue) {
      const auto& v = reinterpret_cast<const abi::EventParamValue&>(*e);
      heard.push_back({e->type, v.param_id, v.value});
    } else if (e->type == abi::kEventParamGestureBegin || e->type == abi::kEventParamGestureEnd) {
      heard.push_back({e->type, reinterpret_cast<const abi::EventParamGesture&>(*e).param_id, 0});
    }
  }
  return heard;
}

class ClapGui : public ::testing::Test {
 protected:
  void SetUp() override {
    X11TEST_REQUIRE_SERVER();
    window_ = std::make_unique<x11test::HostWindow>();
    ASSERT_TRUE(window_->Ok());
    auto created = Instance::Create(Clap(), host_, kPluginId);
    ASSERT_TRUE(created.Ok());
    instance_ = std::move(created.value());
    ASSERT_TRUE(instance_->Init());
    gui_ = instance_->Extension<abi::PluginGui>(abi::kExtGui);
    ASSERT_NE(gui_, nullptr);
  }
  void TearDown() override {
    instance_.reset();
    EXPECT_EQ(host_.FdCount(), 0u);
    EXPECT_EQ(host_.TimerPeriods(), std::vector<uint32_t>{});
    EXPECT_EQ(host_.Violations(), std::vector<std::string>{});
    EXPECT_EQ(host_.LogLines(), std::vector<std::string>{});
  }

  const abi::Plugin* Plugin() const { return instance_->Plugin(); }

  // create, get_size and set_parent, as an embedding host calls them; waits
  // until the editor's window is viewable.
  void Open() {
    ASSERT_TRUE(gui_->is_api_supported(Plugin(), "x11", false));
    ASSERT_TRUE(gui_->create(Plugin(), "x11", false));
    ASSERT_TRUE(gui_->get_size(Plugin(), &width_, &height_));
    abi::Window parent{};
    parent.api = "x11";
    parent.x11 = window_->NativeWindow();
    ASSERT_TRUE(gui_->set_parent(Plugin(), &parent));
    ASSERT_TRUE(gui_->show(Plugin()));
    ASSERT_TRUE(host_.RunUntil([&] { return EditorWindow() != 0 && window_->Viewable(EditorWindow()); }));
  }

  Window EditorWindow() const {
    const std::vector<Window> children = window_->Children();
    return children.size() == 1 ? children[0] : 0;
  }

  // Drags the one knob's slider by `points` to the right.
  void DragKnob(int points) {
    const Window editor = EditorWindow();
    const int y = static_cast<int>(height_) - kOneKnobStrip + 13;
    window_->Press(editor, 120, y);
    host_.RunFor(50);
    window_->MoveTo(editor, 120 + points / 2, y);
    host_.RunFor(50);
    window_->MoveTo(editor, 120 + points, y);
    host_.RunFor(50);
    window_->Release(editor, 120 + points, y);
    host_.RunFor(100);
  }

  // One stereo block on the audio thread, `left`/`right` in and written
  // over, with the allocations the plug-in's process makes counted.
  int32_t ProcessCounting(std::vector<float>& left, std::vector<float>& right, FixedOutputEvents& out,
                          long& counted) {
    const std::vector<float> in_left = left, in_right = right;
    float* ins[2] = {const_cast<float*>(in_left.data()), const_cast<float*>(in_right.data())};
    float* outs[2] = {left.data(), right.data()};
    abi::AudioBuffer input{ins, nullptr, 2, 0, 0};
    abi::AudioBuffer output{outs, nullptr, 2, 0, 0};
    InputEventList none;
    abi::Process process{};
    process.frames_count = static_cast<uint32_t>(left.size());
    process.audio_inputs = &input;
    process.audio_outputs = &output;
    process.audio_inputs_count = 1;
    process.audio_outputs_count = 1;
    process.in_events = none.Record();
    process.out_events = out.Record();
    int32_t status = abi::kProcessError;
    const abi::Plugin* plugin = Plugin();
    host_.Audio().Run([&] {
      allocations = 0;
      counting = true;
      status = plugin->process(plugin, &process);
      counting = false;
      counted = allocations.load();
    });
    return status;
  }

  Host host_;
  std::unique_ptr<x11test::HostWindow> window_;
  std::unique_ptr<Instance> instance_;
  const abi::PluginGui* gui_ = nullptr;
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

TEST_F(ClapGui, EmbedsInAnX11ParentOnTheHostsLoopAndGoesCleanly) {
  const char* api = nullptr;
  bool floating = true;
  ASSERT_TRUE(gui_->get_preferred_api(Plugin(), &api, &floating));
  EXPECT_STREQ(api, "x11");
  EXPECT_FALSE(floating);
  for (const char* other : {"win32", "cocoa", "wayland", "X11EmbedWindowID"}) {
    EXPECT_FALSE(gui_->is_api_supported(Plugin(), other, false)) << other;
  }
  EXPECT_FALSE(gui_->is_api_supported(Plugin(), "x11", true));
  EXPECT_FALSE(gui_->create(Plugin(), "x11", true));
  uint32_t w = 0;
  uint32_t h = 0;
  EXPECT_FALSE(gui_->get_size(Plugin(), &w, &h));  // nothing made yet

  Open();
  EXPECT_FALSE(gui_->create(Plugin(), "x11", false));  // one at a time
  EXPECT_EQ(width_, 568u);
  EXPECT_EQ(height_, 354u);
  // The connection's descriptor and the 33 ms tick, on the host's loop.
  EXPECT_EQ(host_.FdCount(), 1u);
  EXPECT_EQ(host_.TimerPeriods(), std::vector<uint32_t>{33});

  ASSERT_TRUE(gui_->can_resize(Plugin()));
  abi::GuiResizeHints hints{};
  ASSERT_TRUE(gui_->get_resize_hints(Plugin(), &hints));
  EXPECT_TRUE(hints.can_resize_horizontally && hints.can_resize_vertically);
  EXPECT_FALSE(hints.preserve_aspect_ratio);
  const struct {
    uint32_t width, height;
    uint32_t adjusted_width, adjusted_height;
  } sizes[] = {{600, 400, 600, 400}, {100, 120, 400, 240}, {9000, 354, 8192, 354}};
  for (const auto& s : sizes) {
    w = s.width;
    h = s.height;
    ASSERT_TRUE(gui_->adjust_size(Plugin(), &w, &h));
    EXPECT_EQ(w, s.adjusted_width);
    EXPECT_EQ(h, s.adjusted_height);
  }

  // A drag resize: adjust_size, then set_size; the window follows.
  ASSERT_TRUE(gui_->set_size(Plugin(), 700, 500));
  ASSERT_TRUE(gui_->get_size(Plugin(), &w, &h));
  EXPECT_EQ(w, 700u);
  EXPECT_EQ(h, 500u);
  EXPECT_FALSE(gui_->set_size(Plugin(), 0, 500));
  EXPECT_TRUE(host_.RunUntil([&] {
    XWindowAttributes attributes{};
    XGetWindowAttributes(window_->XDisplay(), EditorWindow(), &attributes);
    return attributes.width == 700 && attributes.height == 500;
  }));

  EXPECT_TRUE(gui_->hide(Plugin()));
  EXPECT_TRUE(gui_->show(Plugin()));
  EXPECT_FALSE(gui_->set_transient(Plugin(), nullptr));
  gui_->destroy(Plugin());
  XSync(window_->XDisplay(), False);
  EXPECT_TRUE(window_->Children().empty());
  EXPECT_EQ(host_.FdCount(), 0u);
  EXPECT_EQ(host_.TimerPeriods(), std::vector<uint32_t>{});

  // Made again after a destroy, and left for the plug-in's destroy to close.
  Open();
}

// A host on a dense screen gives its scale between create and get_size;
// the size it then reads is in pixels at that scale.
TEST_F(ClapGui, TheHostsScaleSetsTheSizeInPixels) {
  ASSERT_TRUE(gui_->create(Plugin(), "x11", false));
  const struct {
    double scale;
    bool accepted;
    uint32_t width, height;
  } cases[] = {{2, true, 1136, 708},
               {3, true, 1704, 1062},
               {0, false, 1704, 1062},
               {-1, false, 1704, 1062},
               {1, true, 568, 354}};
  for (const auto& c : cases) {
    EXPECT_EQ(gui_->set_scale(Plugin(), c.scale), c.accepted) << c.scale;
    uint32_t w = 0;
    uint32_t h = 0;
    ASSERT_TRUE(gui_->get_size(Plugin(), &w, &h));
    EXPECT_EQ(w, c.width) << c.scale;
    EXPECT_EQ(h, c.height) << c.scale;
  }
  gui_->destroy(Plugin());
}

TEST_F(ClapGui, KnobDragsReachTheProcessorAndTheHostFromProcess) {
  // The count sees allocations inside the plug-in's library, or the zero
  // below would prove nothing: loading a state allocates there (the host's
  // stream only copies into the plug-in's buffer).
  MemoryIStream stream(vsthost::ScriptState(kGainScript));
  const auto* state = instance_->Extension<abi::PluginState>(abi::kExtState);
  ASSERT_NE(state, nullptr);
  allocations = 0;
  counting = true;
  const bool loaded = state->load(Plugin(), stream.Record());
  counting = false;
  ASSERT_TRUE(loaded);
  EXPECT_GT(allocations.load(), 0);
  instance_->RunCallbacks();
  ASSERT_TRUE(instance_->Activate(48000, 64));
  ASSERT_TRUE(instance_->StartProcessing());
  Open();
  EXPECT_EQ(height_, 354u + kOneKnobStrip);
  (void)host_.TakeCalls();

  // Gain 1 (normalised 0.5); the slider's 110 points span the range.
  DragKnob(22);
  std::vector<float> left(64, 0.5f), right(64, 0.5f);
  FixedOutputEvents out;
  long counted = -1;
  ASSERT_EQ(ProcessCounting(left, right, out, counted), abi::kProcessContinue);
  EXPECT_EQ(counted, 0);
  const std::vector<Heard> heard = HeardParamEvents(out.Events());
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard.front().type, abi::kEventParamGestureBegin);
  EXPECT_EQ(heard.back().type, abi::kEventParamGestureEnd);
  for (const Heard& e : heard) EXPECT_EQ(e.id, 1u);
  for (size_t i = 1; i + 1 < heard.size(); ++i) EXPECT_EQ(heard[i].type, abi::kEventParamValue);
  const double value = heard[heard.size() - 2].value;
  EXPECT_NEAR(value, 0.7, 0.02);
  // The value the host heard is the one the block ran with and the one the
  // host reads back.
  EXPECT_NEAR(left[63], 0.5f * 2.0f * static_cast<float>(value), 1e-6f);
  EXPECT_DOUBLE_EQ(*instance_->ParamValue(1), value);
  // Processing carries the edits: no flush is asked for.
  EXPECT_EQ(host_.TakeCalls().request_flush, 0);
  OutputEventList later;
  ASSERT_EQ(instance_->Process(left, right, nullptr, &later), abi::kProcessContinue);
  EXPECT_TRUE(HeardParamEvents(later.Events()).empty());
}

TEST_F(ClapGui, KnobDragsWhileInactiveAskForAFlushThatCarriesThem) {
  ASSERT_TRUE(instance_->LoadState(vsthost::ScriptState(kGainScript)));
  instance_->RunCallbacks();
  Open();
  (void)host_.TakeCalls();
  DragKnob(-22);
  EXPECT_GE(host_.TakeCalls().request_flush, 1);
  InputEventList none;
  OutputEventList out;
  instance_->Flush(none, &out);
  const std::vector<Heard> heard = HeardParamEvents(out.Events());
  ASSERT_GE(heard.size(), 3u);
  EXPECT_EQ(heard.front().type, abi::kEventParamGestureBegin);
  EXPECT_EQ(heard.back().type, abi::kEventParamGestureEnd);
  EXPECT_NEAR(heard[heard.size() - 2].value, 0.3, 0.02);
  EXPECT_NEAR(*instance_->ParamValue(1), 0.3, 0.02);
}

// A new knob set grows the editor: the plug-in asks the host, which accepts
// without a set_size, and the size it answers is the new one.
TEST_F(ClapGui, ANewKnobSetAsksTheHostForTheEditorsNewSize) {
  Open();
  ASSERT_EQ(height_, 354u);
  (void)host_.TakeCalls();
  ASSERT_TRUE(instance_->LoadState(vsthost::ScriptState(kGainScript)));
  instance_->RunCallbacks();
  Host::Calls calls;
  ASSERT_TRUE(host_.RunUntil([&] {
    calls = host_.TakeCalls();
    return calls.request_resize > 0;
  }));
  EXPECT_EQ(calls.resize_width, 568u);
  EXPECT_EQ(calls.resize_height, 354u + kOneKnobStrip);
  uint32_t w = 0;
  uint32_t h = 0;
  ASSERT_TRUE(gui_->get_size(Plugin(), &w, &h));
  EXPECT_EQ(w, 568u);
  EXPECT_EQ(h, 354u + kOneKnobStrip);
}

// A host without descriptors and timers for plug-ins cannot run the X11
// editor: the API is not offered, and an embedding tried anyway fails with
// nothing left in the parent.
TEST_F(ClapGui, WithoutTheHostsLoopTheEmbeddingIsRefusedCleanly) {
  host_.SetOffersLoop(false);
  EXPECT_FALSE(gui_->is_api_supported(Plugin(), "x11", false));
  ASSERT_TRUE(gui_->create(Plugin(), "x11", false));
  abi::Window parent{};
  parent.api = "x11";
  parent.x11 = window_->NativeWindow();
  EXPECT_FALSE(gui_->set_parent(Plugin(), &parent));
  EXPECT_FALSE(gui_->show(Plugin()));
  XSync(window_->XDisplay(), False);
  EXPECT_TRUE(window_->Children().empty());
  gui_->destroy(Plugin());
  // The same instance embeds once the host offers its loop.
  host_.SetOffersLoop(true);
  Open();
}

// The X server dies under the open editor: the dead descriptor leaves the
// host's list from inside the host's own calls, the host goes on, and the
// editor goes with its gui.
TEST_F(ClapGui, AServerThatGoesAwayLeavesTheHostsLoopRunning) {
  x11test::PrivateServer gone;
  ASSERT_TRUE(gone.Ok());
  const std::string shared = std::getenv("DISPLAY");
  setenv("DISPLAY", gone.XDisplay().c_str(), 1);
  auto there = std::make_unique<x11test::HostWindow>();
  ASSERT_TRUE(there->Ok());
  ASSERT_TRUE(gui_->create(Plugin(), "x11", false));
  abi::Window parent{};
  parent.api = "x11";
  parent.x11 = there->NativeWindow();
  const bool attached = gui_->set_parent(Plugin(), &parent);
  setenv("DISPLAY", shared.c_str(), 1);
  ASSERT_TRUE(attached);
  ASSERT_TRUE(host_.RunUntil([&] { return there->Children().size() == 1; }));
  ASSERT_EQ(host_.FdCount(), 1u);

  there.reset();
  ::testing::internal::CaptureStderr();
  gone.Kill();
  const bool unwatched = host_.RunUntil([&] { return host_.FdCount() == 0; });
  host_.RunFor(100);
  const std::string logged = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(unwatched);
  EXPECT_NE(logged.find("x11: the connection to the X server was lost"), std::string::npos) << logged;
  gui_->destroy(Plugin());
  EXPECT_EQ(host_.TimerPeriods(), std::vector<uint32_t>{});
}

}  // namespace
}  // namespace claphost
