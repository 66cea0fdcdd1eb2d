#include "quirnel/editor/view/view_editor.h"

#include <cmath>
#include <cstdio>
#include <utility>

#include "base/fault_guard.h"
#include "base/format.h"
#include "quirnel/editor/view/script_files.h"
#include "quirnel/script_file.h"

namespace quirnel::editor {

std::vector<buttonOptions> toolbarButtons() {
  return {
      {.title = "Compile", .rect = {4, 2, 79, 24}},
      {.title = "Load Script...", .rect = {104, 2, 198, 24}},
      {.title = "Save Script...", .rect = {202, 2, 298, 24}},
  };
}

filePanelOptions loadPanelOptions() {
  return {.title = "Load VST Quirnel",
          .extensions = {"qnl"},
          .initialPath = "",
          .requireSheet = false,
          .useURLPath = true};
}

filePanelOptions savePanelOptions() {
  return {.title = "Save VST Quirnel",
          .extensions = {"qnl"},
          .initialPath = std::string(kDefaultScriptFileName),
          .requireSheet = false,
          .useURLPath = true};
}

cursorRegions editorCursorRegions(int64_t debugTop) {
  return {.text = {2, kTextPaneTop, kTextPaneRight, debugTop - kTextPaneBottomGap},
          .splitter = {0, debugTop - 3, kEditorWidth, debugTop}};
}

scriptCocoa::scriptCocoa(quirnel::processor* owner, std::shared_ptr<editorFrontend> frontend,
                         std::function<base::Error()> markDirty)
    : editorSession(owner),
      frontend_(std::move(frontend)),
      markDirty_(std::move(markDirty)),
      picker_(frontend_->makeFilePicker()) {}

scriptCocoa::~scriptCocoa() { Remove(); }

bool scriptCocoa::SupportsPlatform(std::string_view platform) const {
  return platform == frontend_->platform();
}

base::Error scriptCocoa::Attach(std::string_view platform, void* parent) {
  if (!SupportsPlatform(platform) || parent == nullptr || attached()) {
    return base::Error::New("invalid Quirnel Cocoa attachment");
  }
  auto view =
      frontend_->openHostView(parent, static_cast<int32_t>(kEditorWidth), static_cast<int32_t>(kEditorHeight),
                              kEditorTickInterval, [this] { tick(); });
  if (!view) return view.error();
  auto surface = frontend_->openSurface(**view, *this);
  if (!surface) {
    (*view)->close();
    return surface.error();
  }
  view_ = std::move(*view);
  surface_ = std::move(*surface);
  const uint64_t generation = ++generation_;

  const std::vector<buttonOptions> options = toolbarButtons();
  for (size_t index = 0; index < options.size(); ++index) {
    auto button = frontend_->openButton(*surface_, options[index], [this, generation, index] {
      if (generation_ == generation) toolbar(static_cast<int>(index));
    });
    // A button's creation may run the window system's event loop, and the
    // host may remove the editor meanwhile.
    if (generation_ != generation) {
      if (button) (*button)->close();
      return base::Error::New("Quirnel editor removed during attachment");
    }
    if (!button) {
      Remove();
      return button.error();
    }
    buttons_.push_back(std::move(*button));
  }

  attachSource();
  refresh();
  return {};
}

void scriptCocoa::Remove() {
  if (!attached()) return;
  // Clear first, so that callbacks arriving while things close find nothing.
  std::unique_ptr<hostView> view = std::move(view_);
  std::shared_ptr<editorSurface> surface = std::move(surface_);
  std::vector<std::unique_ptr<toolbarButton>> buttons = std::move(buttons_);
  view_.reset();
  surface_.reset();
  buttons_.clear();
  ++generation_;
  focused = false;
  gesture = gestureNone;

  for (auto& button : buttons) button->close();
  picker_->close();
  surface->close();
  view->close();
}

base::Error scriptCocoa::Resize(editorSize size) {
  if (size != InitialSize()) return base::Error::New("Quirnel has a fixed editor size in points");
  if (!view_) return {};
  return view_->resize(size.Width, size.Height);
}

void scriptCocoa::OnFocus(bool gained) {
  if (!attached() || gained) return;
  blur();
}

bool scriptCocoa::OnWheel(float distance) {
  if (!attached() || distance == 0 || std::isnan(distance)) return false;
  scrollBy(distance > 0 ? -3 : 3, 0);
  refresh();
  return true;
}

void scriptCocoa::blur() {
  focused = false;
  gesture = gestureNone;
  refresh();
}

void scriptCocoa::refresh() {
  if (!attached()) return;
  editorFrame shown = frame();
  paintScriptFrame(buffer_, draft, shown);
  surface_->present(buffer_.pixels, shown.status, shown.debugTop);
}

void scriptCocoa::tick() {
  if (!syncSource()) return;
  // A pending load or save would apply to the script that was just replaced.
  const uint64_t generation = generation_;
  picker_->close();
  if (generation_ == generation) refresh();
}

void scriptCocoa::compile() {
  const bool compiled = compileDraft();
  refresh();
  // The host's answer does not matter: the script is installed either way.
  if (compiled && markDirty_) (void)markDirty_();
}

void scriptCocoa::toolbar(int index) {
  if (!attached() || picker_->picking()) return;
  focused = false;
  if (index == kToolbarCompile) {
    compile();
    return;
  }
  const uint64_t generation = generation_;
  auto whileAttached = [this, generation](void (scriptCocoa::*action)(const std::string&)) {
    return [this, generation, action](const std::string& path) {
      if (generation_ == generation) (this->*action)(path);
    };
  };
  // Failing to show a panel leaves nothing to do.
  if (index == kToolbarLoad) {
    (void)picker_->open(*surface_, loadPanelOptions(), whileAttached(&scriptCocoa::loadDraft));
  } else if (index == kToolbarSave) {
    (void)picker_->save(*surface_, savePanelOptions(), whileAttached(&scriptCocoa::saveDraft));
  }
  if (generation_ == generation) refresh();
}

void scriptCocoa::loadDraft(const std::string& path) {
  base::Result<std::string> text = readScriptFile(path);
  if (text) replaceDraft(*text);
  finishFileAction(text ? base::Error() : text.error());
}

void scriptCocoa::saveDraft(const std::string& path) { finishFileAction(replaceScriptFile(path, draft)); }

void scriptCocoa::finishFileAction(const base::Error& error) {
  if (error) {
    status = error.Message();
    displayStatus = true;
  }
  refresh();
}

void logSurfaceFault(std::string_view fault) {
  base::LogFault("quirnel", "surface callback", fault);
}

}  // namespace quirnel::editor
