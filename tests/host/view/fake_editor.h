// Fake editors for the view tests: one type per combination of the optional
// editor interfaces (the framework finds them by type), all recording into a
// script that the test keeps after the editor is gone.
#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/error.h"
#include "framework/plugin/editor.h"

namespace viewtest {

namespace plugin = tavrok::plugin;

// What a fake editor does and what it saw.
struct EditorScript {
  // Entries stand in call order with the arguments written into the text, and tests compare the
  // whole vector, so a new or reworded entry changes what they must expect.
  std::vector<std::string> calls;
  // MakeEditor fills this in. A test can go on calling its hooks after the bridge and the editor
  // are gone.
  plugin::EditorContext context;
  bool hasContext = false;

  // Read when InitialSize is called, so a test that wants another size sets it before the editor
  // is adopted.
  plugin::EditorSize size{400, 300};
  std::string platform = "X11EmbedWindowID";
  base::Error attachError;
  // Takes precedence over attachError, because Attach checks it first.
  bool attachThrows = false;
  bool removeThrows = false;
  bool resizeThrows = false;
  base::Error resizeError;
  base::Error scaleError;
  bool wheelHandled = true;
  bool keyHandled = true;
  plugin::EditorKey lastKey;
  bool lastKeyDown = false;
  float lastScale = 0;
  // The identity default keeps ConstrainSize callable in tests that set nothing; calling an empty
  // std::function would throw std::bad_function_call.
  std::function<plugin::EditorSize(plugin::EditorSize)> constrain = [](plugin::EditorSize s) { return s; };
  // Runs inside Attach (start timers, ask for a size, ...).
  std::function<void(plugin::EditorContext&)> duringAttach;
  std::function<void()> duringRemove;

  // Matches a whole entry, not a prefix: "Attach" does not find "Attach HWND parent".
  bool called(const std::string& name) const {
    for (const std::string& c : calls) {
      if (c == name) return true;
    }
    return false;
  }
};

class FakeEditor : public plugin::EditorView {
 public:
  explicit FakeEditor(std::shared_ptr<EditorScript> s) : script(std::move(s)) {}
  // The script is shared, so this last entry can still be read once the editor is gone.
  ~FakeEditor() override { script->calls.push_back("destroyed"); }

  base::Error Attach(plugin::EditorPlatform platform, void* parent) override {
    // Logged before the hook and the throw, so an attach that faults still leaves its entry.
    script->calls.push_back("Attach " + std::string(platform) + (parent != nullptr ? " parent" : " null"));
    if (script->duringAttach) script->duringAttach(script->context);
    if (script->attachThrows) throw std::runtime_error("attach fault");
    return script->attachError;
  }
  // Leaves no entry in calls, so exact comparisons of the log need not account for it.
  plugin::EditorSize InitialSize() override { return script->size; }
  void Remove() override {
    script->calls.push_back("Remove");
    if (script->duringRemove) script->duringRemove();
    if (script->removeThrows) throw std::runtime_error("remove fault");
  }
  base::Error Resize(plugin::EditorSize size) override {
    script->calls.push_back("Resize " + std::to_string(size.Width) + "x" + std::to_string(size.Height));
    if (script->resizeThrows) throw std::runtime_error("boom");
    return script->resizeError;
  }
  bool SupportsPlatform(plugin::EditorPlatform platform) override {
    script->calls.push_back("SupportsPlatform " + std::string(platform));
    return platform == script->platform;
  }

  std::shared_ptr<EditorScript> script;
};

class InputEditor : public FakeEditor, public plugin::EditorInput {
 public:
  using FakeEditor::FakeEditor;
  void OnFocus(bool focused) override { script->calls.push_back(focused ? "OnFocus 1" : "OnFocus 0"); }
  bool OnKey(plugin::EditorKey key, bool down) override {
    script->calls.push_back("OnKey");
    script->lastKey = key;
    script->lastKeyDown = down;
    return script->keyHandled;
  }
  bool OnWheel(float distance) override {
    // The cast drops the fraction: 1.9 is logged as "OnWheel 1" and -0.5 as "OnWheel 0".
    script->calls.push_back("OnWheel " + std::to_string(static_cast<int>(distance)));
    return script->wheelHandled;
  }
};

class FullEditor : public InputEditor, public plugin::ResizableEditor, public plugin::ScalableEditor {
 public:
  using InputEditor::InputEditor;
  plugin::EditorSize ConstrainSize(plugin::EditorSize size) override {
    script->calls.push_back("ConstrainSize");
    return script->constrain(size);
  }
  base::Error SetScaleFactor(float factor) override {
    // The entry omits the factor, which is kept in lastScale.
    script->calls.push_back("SetScaleFactor");
    script->lastScale = factor;
    return script->scaleError;
  }
};

enum class EditorKind { plain, input, full };

// A new editor of `kind` that keeps `context` in the script.
inline std::unique_ptr<plugin::EditorView> MakeEditor(EditorKind kind, const std::shared_ptr<EditorScript>& s,
                                                      plugin::EditorContext context) {
  // The editor's constructor is not given the context; the editor reaches it through the script,
  // which is how Attach hands it to duringAttach.
  s->context = std::move(context);
  s->hasContext = true;
  switch (kind) {
    case EditorKind::plain: return std::make_unique<FakeEditor>(s);
    case EditorKind::input: return std::make_unique<InputEditor>(s);
    case EditorKind::full: return std::make_unique<FullEditor>(s);
  }
  return nullptr;
}

}  // namespace viewtest
