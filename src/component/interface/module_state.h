// The module flag that the host's entry and exit calls set and clear. They
// neither create nor destroy anything: registration happens when the library
// is loaded and its class registry goes when it is unloaded (a host may call
// the factory again after an exit, without unloading), and objects live by
// their reference counts.
#pragma once

namespace tavrok::component {

// Sets the flag; answers true. [main-thread]
bool TavrokModuleEntry() noexcept;
// Clears the flag; answers true. [main-thread]
bool TavrokModuleExit() noexcept;
// [thread-safe]
bool ModuleInitialized() noexcept;

}  // namespace tavrok::component
