// The host's module entry and exit calls. They neither create nor destroy
// anything: registration happens when the library is loaded and its class
// registry goes when it is unloaded (a host may call the factory again after
// an exit, without unloading), and objects live by their reference counts.
#pragma once

namespace tavrok::component {

// Answers true. [main-thread]
bool TavrokModuleEntry() noexcept;
// Answers true. [main-thread]
bool TavrokModuleExit() noexcept;

}  // namespace tavrok::component
