// The plug-in factory the host obtains from GetPluginFactory: one
// reference-counted object shared by every caller while it lives. It speaks
// all three factory interfaces through one table (each extends the one
// before), so hosts see the class's sub-categories, vendor and version.
#pragma once

#include <atomic>
#include <cstdint>

#include "vst3/abi/abi.h"

namespace tavrok::component {

struct FactoryObject {
  vst3::abi::IPluginFactory factory;  // first: the object's address is its interface pointer
  std::atomic<std::int32_t> count;
};

extern const vst3::abi::IPluginFactory3Vtbl kFactoryVtbl;

// The shared factory with one more reference for the caller; a new one with
// count 1 when none lives; null when allocation fails. [thread-safe]
vst3::abi::IPluginFactory* TavrokGetPluginFactory() noexcept;

}  // namespace tavrok::component
