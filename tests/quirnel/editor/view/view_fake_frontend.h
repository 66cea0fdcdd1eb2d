// A window system made of fakes: it records what the editor shows and lets a
// test click buttons, complete file panels, fire the tick and fill the
// clipboard, so the editor runs end to end without a display. It shows the
// toolbar with native buttons unless told to leave the drawing to the
// editor.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/io.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/processor.h"

namespace quirnel::editor::testing {

// What a host view was asked to do; it outlives the view, which the editor
// destroys on removal.
struct FakeHostViewState {
  std::function<void()> tick;
  int64_t interval = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool closed = false;
  base::Error resize_error;
  std::vector<std::string>* closings = nullptr;
};

struct FakeHostView final : HostView {
  std::shared_ptr<FakeHostViewState> state;

  base::Error Resize(int32_t w, int32_t h) override {
    state->width = w;
    state->height = h;
    return state->resize_error;
  }
  void Close() override {
    if (!state->closed) state->closings->push_back("view");
    state->closed = true;
  }
};

struct FakeSurface final : EditorSurface {
  int presents = 0;
  std::string status;
  int64_t status_top = -1;
  size_t pixel_bytes = 0;
  int64_t width = 0;
  int64_t height = 0;
  std::vector<uint8_t> pixels;
  int key_focus_requests = 0;
  bool closed = false;
  bool faulty = false;  // present throws
  int scale = 1;        // as the editor last rescaled it
  double native_scale = 0;
  std::vector<std::string>* closings = nullptr;

  void Present(std::span<const uint8_t> shown, int64_t w, int64_t h, std::string_view text,
               int64_t top) override {
    ++presents;
    if (faulty) throw std::runtime_error("present failed");
    pixels.assign(shown.begin(), shown.end());
    pixel_bytes = shown.size();
    width = w;
    height = h;
    status = std::string(text);
    status_top = top;
  }
  void TakeKeyFocus() override { ++key_focus_requests; }
  void Rescale(int s) override { scale = s; }
  double NativeScale() const override { return native_scale; }
  void Close() override {
    if (!closed) closings->push_back("surface");
    closed = true;
  }
};

struct FakeButton final : NativeButton {
  std::shared_ptr<bool> closed = std::make_shared<bool>(false);
  std::vector<std::string>* closings = nullptr;
  std::string title;
  void Close() override {
    if (!*closed) closings->push_back(title);
    *closed = true;
  }
};

struct FakePicker final : FilePicker {
  enum class Kind { kNone, kOpen, kSave };
  Kind shown = Kind::kNone;
  FileDialogOptions options;
  std::function<void(const std::string&)> done;
  int shows = 0;
  int closes = 0;
  base::Error show_error;
  std::function<void()> while_showing;  // runs inside Open and Save, as a modal panel's loop would
  std::vector<std::string>* closings = nullptr;

  base::Error Open(EditorSurface&, const FileDialogOptions& o,
                   std::function<void(const std::string&)> d) override {
    return Show(Kind::kOpen, o, std::move(d));
  }
  base::Error Save(EditorSurface&, const FileDialogOptions& o,
                   std::function<void(const std::string&)> d) override {
    return Show(Kind::kSave, o, std::move(d));
  }
  bool Picking() const override { return static_cast<bool>(done); }
  void Close() override {
    ++closes;
    if (done) closings->push_back("panel");
    done = nullptr;
  }
  // The user chose `path`: the panel closes, then the completion runs.
  void Choose(const std::string& path) {
    ASSERT_TRUE(done) << "no panel is open";
    auto complete = std::move(done);
    done = nullptr;
    complete(path);
  }

 private:
  base::Error Show(Kind k, const FileDialogOptions& o, std::function<void(const std::string&)> d) {
    ++shows;
    if (while_showing) {
      // The hook may destroy this picker along with its editor.
      const std::function<void()> hook = while_showing;
      const base::Error error = show_error;
      hook();
      return error;
    }
    if (show_error) return show_error;
    shown = k;
    options = o;
    done = std::move(d);
    return {};
  }
};

struct FakeClipboard final : Clipboard {
  std::optional<std::string> contents;
  bool refuse = false;
  int writes = 0;
  ClipboardRefusal refusal = ClipboardRefusal::kNone;  // why an empty clipboard gave nothing

  std::optional<std::string> Text() override { return contents; }
  ClipboardRefusal LastRefusal() const override { return contents ? ClipboardRefusal::kNone : refusal; }
  bool SetText(std::string_view t) override {
    ++writes;
    if (refuse) return false;
    contents = std::string(t);
    return true;
  }
};

struct FakeFrontend final : EditorFrontend {
  std::vector<std::shared_ptr<FakeSurface>> surfaces;
  std::vector<std::shared_ptr<FakeHostViewState>> views;
  std::vector<std::shared_ptr<bool>> button_closed;  // one per opened button
  std::vector<ButtonOptions> button_specs;
  std::vector<std::function<void()>> activations;
  FakePicker* picker = nullptr;
  FakeClipboard board;
  // What closed, in order: button titles, "panel", "surface", "view".
  std::vector<std::string> closings;
  base::Error view_error;
  base::Error surface_error;
  int fail_button = -1;                   // index of the button that fails to open
  std::function<void(int)> while_button;  // runs inside OpenButton, with the button's index
  bool native_widgets = true;
  bool sizes_in_pixels = true;
  double native_scale = 0;  // what the next surface's window system tells

  std::string_view Platform() const override { return "NSView"; }
  bool NativeWidgets() const override { return native_widgets; }
  bool SizesInPixels() const override { return sizes_in_pixels; }
  base::Result<std::unique_ptr<HostView>> OpenHostView(void*, int32_t w, int32_t h, int64_t interval,
                                                       std::function<void()> tick) override {
    if (view_error) return view_error;
    auto view = std::make_unique<FakeHostView>();
    view->state = std::make_shared<FakeHostViewState>();
    view->state->width = w;
    view->state->height = h;
    view->state->interval = interval;
    view->state->tick = std::move(tick);
    view->state->closings = &closings;
    views.push_back(view->state);
    return std::unique_ptr<HostView>(std::move(view));
  }
  base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView&, ScriptEditor&) override {
    if (surface_error) return surface_error;
    surfaces.push_back(std::make_shared<FakeSurface>());
    surfaces.back()->closings = &closings;
    surfaces.back()->native_scale = native_scale;
    return std::shared_ptr<EditorSurface>(surfaces.back());
  }
  base::Result<std::unique_ptr<NativeButton>> OpenButton(EditorSurface&, const ButtonOptions& options,
                                                         std::function<void()> activate) override {
    int index = static_cast<int>(button_specs.size());
    button_specs.push_back(options);
    if (while_button) while_button(index);
    if (index == fail_button) return base::Error::New("button failed");
    activations.push_back(std::move(activate));
    auto button = std::make_unique<FakeButton>();
    button->closings = &closings;
    button->title = options.title;
    button_closed.push_back(button->closed);
    return std::unique_ptr<NativeButton>(std::move(button));
  }
  std::unique_ptr<FilePicker> MakeFilePicker() override {
    auto made = std::make_unique<FakePicker>();
    made->closings = &closings;
    picker = made.get();
    return made;
  }
  Clipboard& SystemClipboard() override { return board; }

  FakeSurface& Surface() { return *surfaces.back(); }
  void Click(int index) { activations.at(static_cast<size_t>(index))(); }
  void Tick() { views.back()->tick(); }
  bool AllButtonsClosed() const {
    for (const auto& closed : button_closed) {
      if (!*closed) return false;
    }
    return true;
  }
};

// A script chunk of the plug-in state, as a host would hand it back.
inline std::vector<uint8_t> SourceChunk(std::string_view source) {
  std::vector<uint8_t> bytes = {'Q', 'N', 'L', '1', 0, 0, 0, 0};
  base::PutU32(bytes.data() + 4, static_cast<uint32_t>(source.size()));
  bytes.insert(bytes.end(), source.begin(), source.end());
  return bytes;
}

// An attached editor on a fresh processor with a fake window system.
class AttachedEditor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(editor_.Attach("NSView", &parent_)) << "attach"; }

  FakeSurface& Surface() { return frontend_->Surface(); }
  FakePicker& Picker() { return *frontend_->picker; }
  // Puts the caret (and the anchor) at `offset` of a fresh draft and focuses.
  void Edit(std::string_view text, int64_t offset) {
    editor_.Reset(text);
    editor_.caret = editor_.anchor = offset;
    editor_.focused = true;
  }
  // Loads a state chunk into the processor, as the host's setState does.
  void LoadState(std::string_view source) {
    std::vector<uint8_t> chunk = SourceChunk(source);
    base::MemoryReader reader(chunk);
    ASSERT_FALSE(owner_.LoadCustomState(reader));
  }

  quirnel::ScriptProcessor owner_;
  std::shared_ptr<FakeFrontend> frontend_ = std::make_shared<FakeFrontend>();
  int dirty_marks_ = 0;
  ScriptEditor editor_{&owner_, frontend_, [this] {
                         ++dirty_marks_;
                         return base::Error::New("no component handler");
                       }};
  int parent_ = 0;
};

}  // namespace quirnel::editor::testing
