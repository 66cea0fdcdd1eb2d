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
struct hostState {
  bool moduleExitFirst = false;
  x11test::PollRunLoop* loop = nullptr;
  x11test::TestFrame* frame = nullptr;
  x11test::HostWindow* window = nullptr;
  vsthost::Module* module = nullptr;
  vsthost::Instance* shown = nullptr;  // its view attached to the window
  vsthost::Instance* headless = nullptr;
  abi::IPlugView* shownView = nullptr;
  abi::IPlugView* headlessView = nullptr;
};
hostState* state = nullptr;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "exit_host: %s\n", what);
  std::_Exit(2);
}

void releaseViews() {
  if (state->shownView != nullptr) {
    state->shownView->vtbl->removed(state->shownView);
    state->shownView->vtbl->release(state->shownView);
  }
  if (state->headlessView != nullptr) state->headlessView->vtbl->release(state->headlessView);
  // The host's loop goes on for a moment, as it would while quitting.
  if (state->loop != nullptr) state->loop->RunFor(50);
  delete state->shown;
  delete state->headless;
}

void exitModule() {
  auto exitFn = reinterpret_cast<abi::ModuleExitFn>(state->module->FindSymbol(abi::kModuleExitName));
  if (exitFn == nullptr || !exitFn()) fail("ModuleExit failed");
}

void teardown() {
  if (state->moduleExitFirst) {
    exitModule();
    releaseViews();
    // The Module object would call ModuleExit again: a host that already
    // called it lets the library go without.
    state->module->factory()->vtbl->release(state->module->factory());
  } else {
    releaseViews();
    delete state->module;  // releases the factory, calls ModuleExit
  }
  if (state->loop != nullptr && (state->loop->timerCount() != 0 || state->loop->handlerCount() != 0))
    fail("the plug-in left handlers on the host's run loop");
  delete state->window;
}

vsthost::Instance* instance(const vsthost::Module& module) {
  auto made = vsthost::Instance::Create(module);
  if (!made.Ok()) fail(made.error().Message().c_str());
  if (made.value()->Initialize()) fail("initialize failed");
  return made.value().release();
}

abi::IPlugView* editorOf(vsthost::Instance* of) {
  abi::IPlugView* view = of->controller()->vtbl->createView(of->controller(), "editor");
  if (view == nullptr) fail("no editor view");
  return view;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || (std::strcmp(argv[1], "atexit") != 0 && std::strcmp(argv[1], "after-module-exit") != 0))
    fail("usage: exit_host atexit|after-module-exit");
  state = new hostState;
  state->moduleExitFirst = std::strcmp(argv[1], "after-module-exit") == 0;
  // The server first: its own exit handler must run after the teardown.
  const bool x11 = x11test::Xvfb::Start();
  if (!x11 && !x11test::Xvfb::missing()) fail(x11test::Xvfb::why().c_str());
  std::atexit(teardown);

  auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keepLoaded = true});
  if (!opened.Ok()) fail(opened.error().Message().c_str());
  state->module = opened.value().release();
  state->shown = instance(*state->module);
  state->headless = instance(*state->module);
  state->headlessView = editorOf(state->headless);
  if (x11) {
    state->loop = new x11test::PollRunLoop;
    state->frame = new x11test::TestFrame(state->loop);
    state->window = new x11test::HostWindow;
    if (!state->window->ok()) fail("no host window");
    state->shownView = editorOf(state->shown);
    if (state->shownView->vtbl->setFrame(state->shownView, state->frame->frame()) != abi::kResultOk ||
        state->shownView->vtbl->attached(state->shownView, state->window->parent(), "X11EmbedWindowID") !=
            abi::kResultOk) {
      fail("the editor did not attach");
    }
    // Shown, with a paste's worth of clipboard and a glyph atlas in use.
    if (!state->loop->RunUntil([] { return state->window->Viewable(state->window->children().at(0)); }))
      fail("the editor did not show");
    state->loop->RunFor(100);
  }
  return 0;
}
