#include "quirnel/editor/host/host_editor.h"

#include <algorithm>
#include <cstdint>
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
class AbsentFrontend final : public EditorFrontend {
 public:
  std::string_view Platform() const override { return kEditorPlatform; }
  base::Result<std::unique_ptr<HostView>> OpenHostView(void*, int32_t, int32_t, int64_t,
                                                       std::function<void()>) override {
    return base::Error::New("Quirnel has no editor frontend on this platform");
  }
  base::Result<std::shared_ptr<EditorSurface>> OpenSurface(HostView&, ScriptEditor&) override {
    return base::Error::New("Quirnel has no editor frontend on this platform");
  }
  std::unique_ptr<FilePicker> MakeFilePicker() override { return std::make_unique<IdlePicker>(); }
  Clipboard& SystemClipboard() override { return board_; }

 private:
  class IdlePicker final : public FilePicker {
   public:
    base::Error Open(EditorSurface&, const FileDialogOptions&,
                     std::function<void(const std::string&)>) override {
      return base::Error::New("Quirnel has no editor frontend on this platform");
    }
    base::Error Save(EditorSurface&, const FileDialogOptions&,
                     std::function<void(const std::string&)>) override {
      return base::Error::New("Quirnel has no editor frontend on this platform");
    }
    bool Picking() const override { return false; }
    void Close() override {}
  };
  class EmptyClipboard final : public Clipboard {
   public:
    std::optional<std::string> Text() override { return std::nullopt; }
    bool SetText(std::string_view) override { return false; }
  };
  EmptyClipboard board_;
};

std::shared_ptr<EditorFrontend> FrontendOrAbsent(std::shared_ptr<EditorFrontend> frontend) {
  if (frontend) return frontend;
  return std::make_shared<AbsentFrontend>();
}

}  // namespace

HostEditor::HostEditor(quirnel::ScriptProcessor* owner, tavrok::plugin::EditorContext context,
                       std::shared_ptr<EditorFrontend> frontend)
    : context_(std::move(context)),
      frontend_(FrontendOrAbsent(std::move(frontend))),
      editor_(
          owner, frontend_, [this] { return context_.MarkDirty(); }, context_.parameters,
          [this](EditorSize size) { return context_.RequestResize(ToHost(size)); }) {}

tavrok::plugin::EditorSize HostEditor::ToHost(EditorSize points) {
  const int64_t unit = editor_.SizeUnit();
  return {static_cast<int32_t>(std::min<int64_t>(points.width * unit, INT32_MAX)),
          static_cast<int32_t>(std::min<int64_t>(points.height * unit, INT32_MAX))};
}

EditorSize HostEditor::FromHost(tavrok::plugin::EditorSize size) {
  const int32_t unit = editor_.SizeUnit();
  return {size.width / unit, size.height / unit};
}

base::Error HostEditor::SetScaleFactor(float factor) {
  return editor_.SetScaleFactor(static_cast<double>(factor));
}

base::Error HostEditor::Attach(tavrok::plugin::EditorPlatform platform, void* parent) {
  return editor_.Attach(platform, parent);
}

tavrok::plugin::EditorSize HostEditor::InitialSize() { return ToHost(editor_.InitialSize()); }

void HostEditor::Remove() { editor_.Remove(); }

base::Error HostEditor::Resize(tavrok::plugin::EditorSize size) {
  // A host that does not keep to whole points at the scale (an odd pixel at
  // 2) gets the whole points within its size; the last pixel row or column
  // is left to the host's background.
  return editor_.Resize(FromHost(size));
}

tavrok::plugin::EditorSize HostEditor::ConstrainSize(tavrok::plugin::EditorSize size) {
  return ToHost(editor_.ConstrainSize(FromHost(size)));
}

bool HostEditor::SupportsPlatform(tavrok::plugin::EditorPlatform platform) {
  return editor_.SupportsPlatform(platform);
}

void HostEditor::OnFocus(bool focused) { editor_.OnFocus(focused); }

bool HostEditor::OnKey(tavrok::plugin::EditorKey key, bool down) {
#if QUIRNEL_EDITOR_X11
  if (auto* x11 = dynamic_cast<X11Frontend*>(frontend_.get())) return x11->HostKey(editor_, key, down);
#endif
  return editor_.OnKey(EditorKey{key.character, key.code, key.modifiers}, down);
}

bool HostEditor::OnWheel(float distance) { return editor_.OnWheel(distance); }

std::shared_ptr<EditorFrontend> PlatformFrontend() {
  return PlatformFrontend(tavrok::plugin::EditorContext{});
}

std::shared_ptr<EditorFrontend> PlatformFrontend(
    [[maybe_unused]] const tavrok::plugin::EditorContext& context) {
#if QUIRNEL_EDITOR_X11
  // The X11 window and its events run on the host's run loop, reached
  // through the context each time the editor opens.
  return MakeX11Frontend([hook = context.host_run_loop]() -> tavrok::vst3::abi::IRunLoop* {
    return hook ? static_cast<tavrok::vst3::abi::IRunLoop*>(hook()) : nullptr;
  });
#elif QUIRNEL_EDITOR_WIN32
  // Windows has no host run loop: the window's own timer and messages.
  return MakeWin32Frontend();
#elif QUIRNEL_EDITOR_COCOA
  // AppKit is bound by name on the first attachment; without it the
  // attachment fails with the loader's error.
  return MakeCocoaFrontend();
#else
  // No window system frontend is built for this platform yet.
  return nullptr;
#endif
}

std::unique_ptr<tavrok::plugin::EditorView> NewHostEditor(quirnel::ScriptProcessor* owner,
                                                          tavrok::plugin::EditorContext context) {
  std::shared_ptr<EditorFrontend> frontend = PlatformFrontend(context);
  return std::make_unique<HostEditor>(owner, std::move(context), std::move(frontend));
}

}  // namespace quirnel::editor
