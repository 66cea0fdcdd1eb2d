// A window system made of fakes: it records what the editor shows and lets a
// test click buttons, complete file panels, fire the tick and fill the
// clipboard, so the editor runs end to end without a display.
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
struct fakeHostViewState {
  std::function<void()> tick;
  int64_t interval = 0;
  int32_t width = 0;
  int32_t height = 0;
  bool closed = false;
  base::Error resizeError;
  std::vector<std::string>* closings = nullptr;
};

struct fakeHostView final : hostView {
  std::shared_ptr<fakeHostViewState> state;

  base::Error resize(int32_t w, int32_t h) override {
    state->width = w;
    state->height = h;
    return state->resizeError;
  }
  void close() override {
    if (!state->closed) state->closings->push_back("view");
    state->closed = true;
  }
};

struct fakeSurface final : editorSurface {
  int presents = 0;
  std::string status;
  int64_t debugTop = -1;
  size_t pixelBytes = 0;
  std::vector<uint8_t> pixels;
  int keyFocusRequests = 0;
  bool closed = false;
  bool faulty = false;  // present throws
  std::vector<std::string>* closings = nullptr;

  void present(std::span<const uint8_t> shown, std::string_view text, int64_t top) override {
    ++presents;
    if (faulty) throw std::runtime_error("present failed");
    pixels.assign(shown.begin(), shown.end());
    pixelBytes = shown.size();
    status = std::string(text);
    debugTop = top;
  }
  void takeKeyFocus() override { ++keyFocusRequests; }
  void close() override {
    if (!closed) closings->push_back("surface");
    closed = true;
  }
};

struct fakeButton final : toolbarButton {
  std::shared_ptr<bool> closed = std::make_shared<bool>(false);
  std::vector<std::string>* closings = nullptr;
  std::string title;
  void close() override {
    if (!*closed) closings->push_back(title);
    *closed = true;
  }
};

struct fakePicker final : filePicker {
  enum class kind { none, open, save };
  kind shown = kind::none;
  filePanelOptions options;
  std::function<void(const std::string&)> done;
  int shows = 0;
  int closes = 0;
  base::Error showError;
  std::vector<std::string>* closings = nullptr;

  base::Error open(editorSurface&, const filePanelOptions& o,
                   std::function<void(const std::string&)> d) override {
    return show(kind::open, o, std::move(d));
  }
  base::Error save(editorSurface&, const filePanelOptions& o,
                   std::function<void(const std::string&)> d) override {
    return show(kind::save, o, std::move(d));
  }
  bool picking() const override { return static_cast<bool>(done); }
  void close() override {
    ++closes;
    if (done) closings->push_back("panel");
    done = nullptr;
  }
  // The user chose `path`: the panel closes, then the completion runs.
  void choose(const std::string& path) {
    ASSERT_TRUE(done) << "no panel is open";
    auto complete = std::move(done);
    done = nullptr;
    complete(path);
  }

 private:
  base::Error show(kind k, const filePanelOptions& o, std::function<void(const std::string&)> d) {
    ++shows;
    if (showError) return showError;
    shown = k;
    options = o;
    done = std::move(d);
    return {};
  }
};

struct fakeClipboard final : clipboard {
  std::optional<std::string> contents;
  bool refuse = false;
  int writes = 0;

  std::optional<std::string> text() override { return contents; }
  bool setText(std::string_view t) override {
    ++writes;
    if (refuse) return false;
    contents = std::string(t);
    return true;
  }
};

struct fakeFrontend final : editorFrontend {
  std::vector<std::shared_ptr<fakeSurface>> surfaces;
  std::vector<std::shared_ptr<fakeHostViewState>> views;
  std::vector<std::shared_ptr<bool>> buttonClosed;  // one per opened button
  std::vector<buttonOptions> buttonSpecs;
  std::vector<std::function<void()>> activations;
  fakePicker* picker = nullptr;
  fakeClipboard board;
  // What closed, in order: button titles, "panel", "surface", "view".
  std::vector<std::string> closings;
  base::Error viewError;
  base::Error surfaceError;
  int failButton = -1;                   // index of the button that fails to open
  std::function<void(int)> whileButton;  // runs inside openButton, with the button's index

  std::string_view platform() const override { return "NSView"; }
  base::Result<std::unique_ptr<hostView>> openHostView(void*, int32_t w, int32_t h, int64_t interval,
                                                       std::function<void()> tick) override {
    if (viewError) return viewError;
    auto view = std::make_unique<fakeHostView>();
    view->state = std::make_shared<fakeHostViewState>();
    view->state->width = w;
    view->state->height = h;
    view->state->interval = interval;
    view->state->tick = std::move(tick);
    view->state->closings = &closings;
    views.push_back(view->state);
    return std::unique_ptr<hostView>(std::move(view));
  }
  base::Result<std::shared_ptr<editorSurface>> openSurface(hostView&, scriptCocoa&) override {
    if (surfaceError) return surfaceError;
    surfaces.push_back(std::make_shared<fakeSurface>());
    surfaces.back()->closings = &closings;
    return std::shared_ptr<editorSurface>(surfaces.back());
  }
  base::Result<std::unique_ptr<toolbarButton>> openButton(editorSurface&, const buttonOptions& options,
                                                          std::function<void()> activate) override {
    int index = static_cast<int>(buttonSpecs.size());
    buttonSpecs.push_back(options);
    if (whileButton) whileButton(index);
    if (index == failButton) return base::Error::New("button failed");
    activations.push_back(std::move(activate));
    auto button = std::make_unique<fakeButton>();
    button->closings = &closings;
    button->title = options.title;
    buttonClosed.push_back(button->closed);
    return std::unique_ptr<toolbarButton>(std::move(button));
  }
  std::unique_ptr<filePicker> makeFilePicker() override {
    auto made = std::make_unique<fakePicker>();
    made->closings = &closings;
    picker = made.get();
    return made;
  }
  clipboard& systemClipboard() override { return board; }

  fakeSurface& surface() { return *surfaces.back(); }
  void click(int index) { activations.at(static_cast<size_t>(index))(); }
  void tick() { views.back()->tick(); }
  bool allButtonsClosed() const {
    for (const auto& closed : buttonClosed) {
      if (!*closed) return false;
    }
    return true;
  }
};

// A script chunk of the plug-in state, as a host would hand it back.
inline std::vector<uint8_t> sourceChunk(std::string_view source) {
  std::vector<uint8_t> bytes = {'Q', 'N', 'L', '1', 0, 0, 0, 0};
  base::PutU32(bytes.data() + 4, static_cast<uint32_t>(source.size()));
  bytes.insert(bytes.end(), source.begin(), source.end());
  return bytes;
}

// An attached editor on a fresh processor with a fake window system.
class attachedEditor : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_FALSE(editor.Attach("NSView", &parent)) << "attach"; }

  fakeSurface& surface() { return frontend->surface(); }
  fakePicker& picker() { return *frontend->picker; }
  // Puts the caret (and the anchor) at `offset` of a fresh draft and focuses.
  void edit(std::string_view text, int64_t offset) {
    editor.reset(text);
    editor.caret = editor.anchor = offset;
    editor.focused = true;
  }
  // Loads a state chunk into the processor, as the host's setState does.
  void loadState(std::string_view source) {
    std::vector<uint8_t> chunk = sourceChunk(source);
    base::MemoryReader reader(chunk);
    ASSERT_FALSE(owner.LoadCustomState(reader));
  }

  quirnel::processor owner;
  std::shared_ptr<fakeFrontend> frontend = std::make_shared<fakeFrontend>();
  int dirtyMarks = 0;
  scriptCocoa editor{&owner, frontend, [this] {
                       ++dirtyMarks;
                       return base::Error::New("no component handler");
                     }};
  int parent = 0;
};

}  // namespace quirnel::editor::testing
