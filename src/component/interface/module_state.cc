/*
 * Both entry points succeed unconditionally, so repeated or unpaired calls change nothing.
 */
#include "component/interface/module_state.h"

namespace tavrok::component {

bool TavrokModuleEntry() noexcept { return true; }

bool TavrokModuleExit() noexcept { return true; }

}  // namespace tavrok::component
