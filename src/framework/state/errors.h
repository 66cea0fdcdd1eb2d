// The sentinels a state save or load can report. Callers test for them inside
// wrapped errors with Error::Is.
#pragma once

#include "base/error.h"

namespace tavrok::state {

extern const base::Error& err_null_registry;        // "state manager requires a parameter registry"
extern const base::Error& err_invalid_format;       // "invalid state format"
extern const base::Error& err_unsupported_version;  // "unsupported state version"
// The stream carried custom data and nobody could read it; the parameter
// values were still applied.
extern const base::Error& err_no_custom_loader;

}  // namespace tavrok::state
