#include "quirnel/editor/host/host_editor.h"

#include <optional>
#include <string>
#include <utility>

#if QUIRNEL_EDITOR_X11
#include "quirnel/editor/x11/x11_frontend.h"
#endif
#if QUIRNEL_EDITOR_COCOA
#include "quirnel/editor/cocoa/cocoa_frontend.h"
#endif
#if QUIRNEL_EDITOR_WIN32
#include "quirnel/editor/win32/win32_frontend.h"
#endif

namespace quirnel::editor {
namespace {

// Stands in for a window system where the build has none: every view fails
// to open, so Attach fails before anything was made.
class absentFrontend final : public editorFrontend {
 public:
  std::string_view platform() const override { return kEditorPlatform; }
  base::Result<std::unique_ptr<hostView>> openHostView(void*, int32_t, int32_t, int64_t,
                                                       std::function<void()>) override {
    return base::Error::New("Quirnel has no editor frontend on this platform");
  }
  base::Result<std::shared_ptr<editorSurface>> openSurface(hostView&, scriptCocoa&) override {
    return base::Error::New("Quirnel has no editor frontend on this platform");
  }
  base::Result<std::unique_ptr<toolbarButton>> openButton(editorSurface&, const buttonOptions&,
                                                          std::function<void()>) override {
    return base::Error::New("Quirnel has no editor frontend on this platform");
  }
  std::unique_ptr<filePicker> makeFilePicker() override { return std::make_unique<idlePicker>(); }
  clipboard& systemClipboard() override { return board_; }

 private:
  class idlePicker final : public filePicker {
   public:
    base::Error open(editorSurface&, const filePanelOptions&,
                     std::function<void(const std::string&)>) override {
      return base::Error::New("Quirnel has no editor frontend on this platform");
    }
    base::Error save(editorSurface&, const filePanelOptions&,
                     std::function<void(const std::string&)>) override {
      return base::Error::New("Quirnel has no editor frontend on this platform");
    }
    bool picking() const override { return false; }
    void close() override {}
  };
  class emptyClipboard final : public clipboard {
   public:
    std::optional<std::string> text() override { return std::nullopt; }
    bool setText(std::string_view) override { return false; }
  };
  emptyClipboard board_;
};

std::shared_ptr<editorFrontend> frontendOrAbsent(std::shared_ptr<editorFrontend> frontend) {
  if (frontend) return frontend;
  return std::make_shared<absentFrontend>();
}

}  // namespace

hostEditor::hostEditor(quirnel::processor* owner, tavrok::plugin::EditorContext context,
                       std::shared_ptr<editorFrontend> frontend)
    : context_(std::move(context)),
      frontend_(frontendOrAbsent(std::move(frontend))),
      editor_(owner, frontend_, [this] { return context_.MarkDirty(); }) {}

base::Error hostEditor::Attach(tavrok::plugin::EditorPlatform platform, void* parent) {
  return editor_.Attach(platform, parent);
}

tavrok::plugin::EditorSize hostEditor::InitialSize() {
  const editorSize size = editor_.InitialSize();
  return {size.Width, size.Height};
}

void hostEditor::Remove() { editor_.Remove(); }

base::Error hostEditor::Resize(tavrok::plugin::EditorSize size) {
  return editor_.Resize(editorSize{size.Width, size.Height});
}

bool hostEditor::SupportsPlatform(tavrok::plugin::EditorPlatform platform) {
  return editor_.SupportsPlatform(platform);
}

void hostEditor::OnFocus(bool focused) { editor_.OnFocus(focused); }

bool hostEditor::OnKey(tavrok::plugin::EditorKey key, bool down) {
#if QUIRNEL_EDITOR_X11
  if (auto* x11 = dynamic_cast<x11Frontend*>(frontend_.get())) return x11->hostKey(editor_, key, down);
#endif
  return editor_.OnKey(editorKey{key.Character, key.Code, key.Modifiers}, down);
}

bool hostEditor::OnWheel(float distance) { return editor_.OnWheel(distance); }

std::shared_ptr<editorFrontend> platformFrontend() {
  return platformFrontend(tavrok::plugin::EditorContext{});
}

std::shared_ptr<editorFrontend> platformFrontend(
    [[maybe_unused]] const tavrok::plugin::EditorContext& context) {
#if QUIRNEL_EDITOR_X11
  // The X11 window and its events run on the host's run loop, reached
  // through the context each time the editor opens.
  return makeX11Frontend([hook = context.hostRunLoop]() -> tavrok::vst3::abi::IRunLoop* {
    return hook ? static_cast<tavrok::vst3::abi::IRunLoop*>(hook()) : nullptr;
  });
#elif QUIRNEL_EDITOR_WIN32
  // Windows has no host run loop: the window's own timer and messages.
  return makeWin32Frontend();
#elif QUIRNEL_EDITOR_COCOA
  // AppKit is bound by name on the first attachment; without it the
  // attachment fails with the loader's error.
  return makeCocoaFrontend();
#else
  // No window system frontend is built for this platform yet.
  return nullptr;
#endif
}

std::unique_ptr<tavrok::plugin::EditorView> newHostEditor(quirnel::processor* owner,
                                                          tavrok::plugin::EditorContext context) {
  std::shared_ptr<editorFrontend> frontend = platformFrontend(context);
  return std::make_unique<hostEditor>(owner, std::move(context), std::move(frontend));
}

}  // namespace quirnel::editor
