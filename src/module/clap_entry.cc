// The CLAP module's one export: the entry record, a constant the host reads
// after loading the library.
//
// The product is registered by product.cc's static initialiser, which the
// loader finishes before the host can read the record.
#include "clap/abi/clap.h"
#include "component/clap/entry_object.h"

#if defined(_WIN32)
// The DLL's export list is src/module/clap_exports.def; nothing is marked here.
#define TAVROK_EXPORT
#else
#define TAVROK_EXPORT __attribute__((visibility("default")))
#endif

namespace clap_abi = tavrok::clap::abi;

extern "C" {
// NOLINTNEXTLINE(readability-identifier-naming): the name hosts look up
TAVROK_EXPORT extern const clap_abi::PluginEntry clap_entry;
}

const clap_abi::PluginEntry clap_entry = {
    clap_abi::kVersion,
    tavrok::component::clap::EntryInit,
    tavrok::component::clap::EntryDeinit,
    tavrok::component::clap::EntryGetFactory,
};
