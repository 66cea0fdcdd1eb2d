// Opens the CLAP plug-in's editor in a window of a private X server and
// leaves the open editor, the instance, the entry and the library to an exit
// handler, as hosts that tear down from atexit do: the plug-in's destroy
// closes the editor and ends its registrations on the host's loop after the
// library's static objects would be gone. The library stays mapped, as the
// VST3 exit host keeps its bundle: the editor's never-destroyed objects
// would otherwise read as leaks once the memory pointing at them is gone.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "base/format.h"
#include "claphost/host.h"
#include "claphost/module.h"
#include "ui/x11/x11_test_host.h"

namespace {

// Deliberately plain pointers: the handler decides when they go.
claphost::Module* module = nullptr;
claphost::Host* host = nullptr;
claphost::Instance* instance = nullptr;
x11test::HostWindow* window = nullptr;

void TearDown() {
  delete instance;
  if (host != nullptr) {
    for (const std::string& violation : host->Violations()) {
      std::fprintf(stderr, "clap_exit_host: %s\n", violation.c_str());
    }
    if (host->FdCount() != 0 || !host->TimerPeriods().empty()) {
      std::fprintf(stderr, "clap_exit_host: registrations left after destroy\n");
    }
  }
  delete host;
  delete window;
  delete module;
}

int Fail(const std::string& why) {
  std::fprintf(stderr, "clap_exit_host: %s\n", why.c_str());
  return 1;
}

}  // namespace

int main() {
  if (!x11test::Xvfb::Start()) {
    if (x11test::Xvfb::Missing()) return 77;  // skipped
    return Fail(x11test::Xvfb::Why());
  }
  auto opened = claphost::Module::Open(QUIRNEL_CLAP_BUNDLE, true);
  if (!opened.Ok()) return Fail(base::Sprintf("%v", opened.error()));
  module = opened.value().release();
  host = new claphost::Host();
  window = new x11test::HostWindow();
  std::atexit(TearDown);
  if (!window->Ok()) return Fail("no host window");
  auto created = claphost::Instance::Create(*module, *host, module->Descriptors().at(0)->id);
  if (!created.Ok()) return Fail(base::Sprintf("%v", created.error()));
  instance = created.value().release();
  if (!instance->Init()) return Fail("init failed");
  const auto* gui = instance->Extension<tavrok::clap::abi::PluginGui>(tavrok::clap::abi::kExtGui);
  if (gui == nullptr || !gui->create(instance->Plugin(), "x11", false)) return Fail("no editor");
  tavrok::clap::abi::Window parent{};
  parent.api = "x11";
  parent.x11 = window->NativeWindow();
  if (!gui->set_parent(instance->Plugin(), &parent) || !gui->show(instance->Plugin())) {
    return Fail("the editor did not open");
  }
  if (!host->RunUntil(
          [] { return window->Children().size() == 1 && window->Viewable(window->Children()[0]); })) {
    return Fail("the editor's window did not show");
  }
  return 0;
}
