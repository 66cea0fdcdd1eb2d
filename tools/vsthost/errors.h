// Sentinel errors of the test host; every error it returns wraps one of
// them, so a test can ask what went wrong without matching text.
#pragma once

#include <string_view>

#include "base/error.h"
#include "vst3/abi/types.h"

namespace vsthost {

extern const base::Error kErrModuleNotFound;     // "module not found"
extern const base::Error kErrModuleLoad;         // "module load failed"
extern const base::Error kErrMissingEntryPoint;  // "missing entry point"
extern const base::Error kErrModuleEntryFailed;  // "module entry failed"
extern const base::Error kErrNoFactory;          // "no plug-in factory"
extern const base::Error kErrNoInterface;        // "interface not offered"
extern const base::Error kErrCallFailed;         // "plug-in call failed"
extern const base::Error kErrMisuse;             // "test host misuse"

// [thread-safe] "<call> answered <result>", wrapping kErrCallFailed; no
// error for kResultOk.
base::Error CallError(std::string_view call, tavrok::vst3::abi::tresult result);

}  // namespace vsthost
