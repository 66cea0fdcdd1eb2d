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
  // Entries are appended in call order, and tests compare the whole list, its tail or its last
  // entry. The spelling of the strings is therefore part of what the tests check.
  std::vector<std::string> calls;
  plugin::EditorContext context;
  bool has_context = false;

  // Handed out by InitialSize when the editor is adopted, so a test that wants another size sets
  // it before it creates the view.
  plugin::EditorSize size{400, 300};
  std::string platform = "X11EmbedWindowID";
  // A default base::Error means success. Tests assign base::Error() again to let the next Attach
  // through.
  base::Error attach_error;
  bool attach_throws = false;
  bool remove_throws = false;
  bool resize_throws = false;
  base::Error resize_error;
  base::Error scale_error;
  bool wheel_handled = true;
  bool key_handled = true;
  plugin::EditorKey last_key;
  bool last_key_down = false;
  float last_scale = 0;
  // The default hands the proposed size back unchanged.
  std::function<plugin::EditorSize(plugin::EditorSize)> constrain = [](plugin::EditorSize s) { return s; };
  // Runs inside Attach (start timers, ask for a size, ...).
  std::function<void(plugin::EditorContext&)> during_attach;
  std::function<void()> during_remove;

  // Compares whole entries, so the arguments belong to the name: Called("Remove") finds a removal,
  // while Called("Attach") does not match "Attach X11EmbedWindowID parent".
  bool Called(const std::string& name) const {
    for (const std::string& c : calls) {
      if (c == name) return true;
    }
    return false;
  }
};

// Where an override records its call, it does so before it runs a hook or throws, so a faulting
// call still shows in the script. InitialSize records nothing.
class FakeEditor : public plugin::EditorView {
 public:
  explicit FakeEditor(std::shared_ptr<EditorScript> s) : script(std::move(s)) {}
  ~FakeEditor() override { script->calls.push_back("destroyed"); }

  // The hook runs before either failure, so timers it starts already exist when the attach then
  // throws or answers an error. The tests of failed attaches rely on this order.
  base::Error Attach(plugin::EditorPlatform platform, void* parent) override {
    script->calls.push_back("Attach " + std::string(platform) + (parent != nullptr ? " parent" : " null"));
    if (script->during_attach) script->during_attach(script->context);
    if (script->attach_throws) throw std::runtime_error("attach fault");
    return script->attach_error;
  }
  plugin::EditorSize InitialSize() override { return script->size; }
  void Remove() override {
    script->calls.push_back("Remove");
    if (script->during_remove) script->during_remove();
    if (script->remove_throws) throw std::runtime_error("remove fault");
  }
  base::Error Resize(plugin::EditorSize size) override {
    script->calls.push_back("Resize " + std::to_string(size.width) + "x" + std::to_string(size.height));
    if (script->resize_throws) throw std::runtime_error("boom");
    return script->resize_error;
  }
  bool SupportsPlatform(plugin::EditorPlatform platform) override {
    script->calls.push_back("SupportsPlatform " + std::string(platform));
    return platform == script->platform;
  }

  std::shared_ptr<EditorScript> script;
};

// The entries of the input calls all begin with "On", and the view test counts input calls by that
// prefix.
class InputEditor : public FakeEditor, public plugin::EditorInput {
 public:
  using FakeEditor::FakeEditor;
  void OnFocus(bool focused) override { script->calls.push_back(focused ? "OnFocus 1" : "OnFocus 0"); }
  bool OnKey(plugin::EditorKey key, bool down) override {
    script->calls.push_back("OnKey");
    script->last_key = key;
    script->last_key_down = down;
    return script->key_handled;
  }
  bool OnWheel(float distance) override {
    // The distance is cut to a whole number: 2.0f is recorded as "OnWheel 2".
    script->calls.push_back("OnWheel " + std::to_string(static_cast<int>(distance)));
    return script->wheel_handled;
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
    script->calls.push_back("SetScaleFactor");
    // Stored before the answer is chosen, so it holds the last factor that reached the editor,
    // even a refused one.
    script->last_scale = factor;
    return script->scale_error;
  }
};

enum class EditorKind { kPlain, kInput, kFull };

// A new editor of `kind` that keeps `context` in the script.
inline std::unique_ptr<plugin::EditorView> MakeEditor(EditorKind kind, const std::shared_ptr<EditorScript>& s,
                                                      plugin::EditorContext context) {
  // The script holds the context of the latest editor made with it. Tests and the attach hook call
  // the host through this copy, also after the editor is gone.
  s->context = std::move(context);
  s->has_context = true;
  switch (kind) {
    case EditorKind::kPlain: return std::make_unique<FakeEditor>(s);
    case EditorKind::kInput: return std::make_unique<InputEditor>(s);
    case EditorKind::kFull: return std::make_unique<FullEditor>(s);
  }
  return nullptr;
}

}  // namespace viewtest
