// The module's CLAP entry functions and its plug-in factory: one plug-in
// per registered class, described by the class's own information.
#pragma once

#include "clap/abi/clap.h"

namespace tavrok::component::clap {

// The entry record's functions. [thread-safe] as the entry's contract says:
// init and deinit never run together with any other call into the module.
bool EntryInit(const char* plugin_path);
void EntryDeinit();
const void* EntryGetFactory(const char* factory_id);

}  // namespace tavrok::component::clap
