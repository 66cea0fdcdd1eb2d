// A host that tears the plug-in down from its exit handlers, as hosts do
// whose application object is a static or is destroyed by atexit: by then
// the bundle's own static objects are gone (the bundle was loaded after the
// handler was registered, so its statics are destroyed first).
//
//   exit_host atexit            the handler removes the views, releases the
//                               instances, then exits the module
//   exit_host after-module-exit the handler exits the module first, then
//                               removes the views and releases the instances
//
// One view is attached to an X11 window of a private Xvfb (skipped when
// there is none), another is created and never attached. The program exits
// 0; a crash, a sanitizer report or a log line of the plug-in's fails it.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "ui/x11/x11_test_host.h"
#include "vsthost/instance.h"
#include "vsthost/module.h"

namespace {

namespace abi = tavrok::vst3::abi;

// Everything the handler tears down. Plain pointers, made with new and
// never destroyed by the C++ runtime: the handler decides when.
struct HostState {
  bool module_exit_first = false;
  x11test::PollRunLoop* loop = nullptr;
  x11test::TestFrame* frame = nullptr;
  x11test::HostWindow* window = nullptr;
  vsthost::Module* module = nullptr;
  vsthost::Instance* shown = nullptr;  // its view attached to the window
  vsthost::Instance* headless = nullptr;
  abi::IPlugView* shown_view = nullptr;
  abi::IPlugView* headless_view = nullptr;
};
HostState* state = nullptr;

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "exit_host: %s\n", what);
  std::_Exit(2);
}

void ReleaseViews() {
  if (state->shown_view != nullptr) {
    state->shown_view->vtbl->removed(state->shown_view);
    state->shown_view->vtbl->release(state->shown_view);
  }
  if (state->headless_view != nullptr) state->headless_view->vtbl->release(state->headless_view);
  // The host's loop goes on for a moment, as it would while quitting.
  if (state->loop != nullptr) state->loop->RunFor(50);
  delete state->shown;
  delete state->headless;
}

void ExitModule() {
  auto exit_fn = reinterpret_cast<abi::ModuleExitFn>(state->module->FindSymbol(abi::kModuleExitName));
  if (exit_fn == nullptr || !exit_fn()) Fail("ModuleExit failed");
}

void Teardown() {
  if (state->module_exit_first) {
    ExitModule();
    ReleaseViews();
    // The Module object would call ModuleExit again: a host that already
    // called it lets the library go without.
    state->module->Factory()->vtbl->release(state->module->Factory());
  } else {
    ReleaseViews();
    delete state->module;  // releases the factory, calls ModuleExit
  }
  if (state->loop != nullptr && (state->loop->TimerCount() != 0 || state->loop->HandlerCount() != 0))
    Fail("the plug-in left handlers on the host's run loop");
  delete state->window;
}

vsthost::Instance* Instance(const vsthost::Module& module) {
  auto made = vsthost::Instance::Create(module);
  if (!made.Ok()) Fail(made.error().Message().c_str());
  if (made.value()->Initialize()) Fail("initialize failed");
  return made.value().release();
}

abi::IPlugView* EditorOf(vsthost::Instance* of) {
  abi::IPlugView* view = of->Controller()->vtbl->createView(of->Controller(), "editor");
  if (view == nullptr) Fail("no editor view");
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "atexit") != 0 && std::strcmp(argv[1], "after-module-exit") != 0))
    Fail("usage: exit_host atexit|after-module-exit");
  state = new HostState;
  state->module_exit_first = std::strcmp(argv[1], "after-module-exit") == 0;
  // The server first: its own exit handler must run after the teardown.
  const bool x11 = x11test::Xvfb::Start();
  if (!x11 && !x11test::Xvfb::Missing()) Fail(x11test::Xvfb::Why().c_str());
  std::atexit(Teardown);

  auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
  if (!opened.Ok()) Fail(opened.error().Message().c_str());
  state->module = opened.value().release();
  state->shown = Instance(*state->module);
  state->headless = Instance(*state->module);
  state->headless_view = EditorOf(state->headless);
  if (x11) {
    state->loop = new x11test::PollRunLoop;
    state->frame = new x11test::TestFrame(state->loop);
    state->window = new x11test::HostWindow;
    if (!state->window->Ok()) Fail("no host window");
    state->shown_view = EditorOf(state->shown);
    if (state->shown_view->vtbl->setFrame(state->shown_view, state->frame->Frame()) != abi::kResultOk ||
        state->shown_view->vtbl->attached(state->shown_view, state->window->Parent(), "X11EmbedWindowID") !=
            abi::kResultOk) {
      Fail("the editor did not attach");
    }
    // Shown, with a paste's worth of clipboard and a glyph atlas in use.
    if (!state->loop->RunUntil([] { return state->window->Viewable(state->window->Children().at(0)); }))
      Fail("the editor did not show");
    state->loop->RunFor(100);
  }
  return 0;
}
