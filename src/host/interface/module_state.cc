/*
 * Keeps one atomic flag, set on module entry and cleared on exit; entries are not counted, so one
 * exit clears it.
 */
#include "host/interface/module_state.h"

#include <atomic>

namespace tavrok::host {
namespace {

std::atomic<bool> moduleFlag{false};

}  // namespace

bool tavrokModuleEntry() noexcept {
  moduleFlag.store(true);
  return true;
}

bool tavrokModuleExit() noexcept {
  moduleFlag.store(false);
  return true;
}

bool moduleInitialized() noexcept { return moduleFlag.load(); }

}  // namespace tavrok::host
