#include "component/interface/module_state.h"

#include <atomic>

namespace tavrok::component {
namespace {

std::atomic<bool> module_flag{false};

}  // namespace

bool TavrokModuleEntry() noexcept {
  module_flag.store(true);
  return true;
}

bool TavrokModuleExit() noexcept {
  module_flag.store(false);
  return true;
}

bool ModuleInitialized() noexcept { return module_flag.load(); }

}  // namespace tavrok::component
