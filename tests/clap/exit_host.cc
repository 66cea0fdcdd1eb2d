// Loads the CLAP plug-in, processes a block, and leaves the instance, the
// entry and the library to an exit handler, as hosts that tear down from
// atexit do.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "base/format.h"
#include "claphost/host.h"
#include "claphost/module.h"

namespace {

// Deliberately plain pointers: the handler decides when they go.
claphost::Module* module = nullptr;
claphost::Host* host = nullptr;
claphost::Instance* instance = nullptr;

void TearDown() {
  delete instance;
  delete host;
  delete module;
}

}  // namespace

int main() {
  auto opened = claphost::Module::Open(QUIRNEL_CLAP_BUNDLE);
  if (!opened.Ok()) {
    std::fputs(base::Sprintf("clap_exit_host: %v\n", opened.error()).c_str(), stderr);
    return 1;
  }
  module = opened.value().release();
  host = new claphost::Host();
  std::atexit(TearDown);
  auto created = claphost::Instance::Create(*module, *host, module->Descriptors().at(0)->id);
  if (!created.Ok()) {
    std::fputs(base::Sprintf("clap_exit_host: %v\n", created.error()).c_str(), stderr);
    return 1;
  }
  instance = created.value().release();
  if (!instance->Init() || !instance->Activate(48000, 256) || !instance->StartProcessing()) {
    std::fprintf(stderr, "clap_exit_host: could not start the plug-in\n");
    return 1;
  }
  std::vector<float> left(256, 0.5f), right(256, -0.5f);
  if (instance->Process(left, right) == 0) {
    std::fprintf(stderr, "clap_exit_host: process failed\n");
    return 1;
  }
  return 0;
}
