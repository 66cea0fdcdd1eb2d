// The script editor as the framework's editor interfaces see it: an
// EditorView and EditorInput over ScriptEditor, which holds every behaviour
// apart from the window system. The window system comes in as an
// EditorFrontend; where this build has none for the platform, the editor
// still answers its size and platform but every Attach fails with "Quirnel
// has no editor frontend on this platform".
//
// Threads: every operation runs on the host's user-interface thread.
// [main-thread]
#pragma once

#include <memory>

#include "framework/plugin/editor.h"
#include "quirnel/editor/view/view_editor.h"
#include "quirnel/editor/view/view_frontend.h"

namespace quirnel {
class ScriptProcessor;
}

namespace quirnel::editor {

// The window system type the script editor embeds in.
inline constexpr std::string_view kEditorPlatform = "NSView";

class HostEditor final : public tavrok::plugin::EditorView,
                         public tavrok::plugin::EditorInput,
                         public tavrok::plugin::ResizableEditor,
                         public tavrok::plugin::ScalableEditor {
 public:
  // `owner` outlives the editor; `frontend` may be null (no window system).
  HostEditor(quirnel::ScriptProcessor* owner, tavrok::plugin::EditorContext context,
             std::shared_ptr<EditorFrontend> frontend);
  HostEditor(const HostEditor&) = delete;
  HostEditor& operator=(const HostEditor&) = delete;

  // Sizes toward the host are in the window system's units: pixels on X11
  // and Win32 (points times the paint scale), points on AppKit.
  // EditorView.
  base::Error Attach(tavrok::plugin::EditorPlatform platform, void* parent) override;
  tavrok::plugin::EditorSize InitialSize() override;
  void Remove() override;
  // Any size ConstrainSize gives: the editor reflows into it.
  base::Error Resize(tavrok::plugin::EditorSize size) override;
  // True for the frontend's platform: "X11EmbedWindowID" on Linux, else
  // "NSView".
  bool SupportsPlatform(tavrok::plugin::EditorPlatform platform) override;

  // EditorInput. On most window systems keys are never taken here: the
  // editor reads them from its own surface. The X11 frontend also takes the
  // keys a host forwards instead.
  void OnFocus(bool focused) override;
  bool OnKey(tavrok::plugin::EditorKey key, bool down) override;
  bool OnWheel(float distance) override;

  // ResizableEditor: at least 400 x 240 points for the code, plus the knob
  // strip at that width.
  tavrok::plugin::EditorSize ConstrainSize(tavrok::plugin::EditorSize size) override;

  // ScalableEditor: the host's content scale (IPlugViewContentScaleSupport);
  // the editor paints at the nearest of 1, 2 and 3.
  base::Error SetScaleFactor(float factor) override;

  ScriptEditor& Editor() { return editor_; }

 private:
  // Sizes between the host's units and the editor's points.
  tavrok::plugin::EditorSize ToHost(EditorSize points);
  EditorSize FromHost(tavrok::plugin::EditorSize size);

  // Declared before the editor, whose dirty hook calls it.
  tavrok::plugin::EditorContext context_;
  std::shared_ptr<EditorFrontend> frontend_;
  ScriptEditor editor_;
};

// The frontend of this build's window system for kEditorPlatform; null when
// there is none.
std::shared_ptr<EditorFrontend> PlatformFrontend();
// The same for an editor bound to `context` (a frontend may need the host's
// run loop).
std::shared_ptr<EditorFrontend> PlatformFrontend(const tavrok::plugin::EditorContext& context);

// The editor the processor's CreateEditor answers.
std::unique_ptr<tavrok::plugin::EditorView> NewHostEditor(quirnel::ScriptProcessor* owner,
                                                          tavrok::plugin::EditorContext context);

}  // namespace quirnel::editor
