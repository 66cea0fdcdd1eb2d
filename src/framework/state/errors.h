// The sentinels a state save or load can report. Callers test for them inside
// wrapped errors with Error::Is.
#pragma once

#include "base/error.h"

namespace tavrok::state {

extern const base::Error& ErrNullRegistry;        // "state manager requires a parameter registry"
extern const base::Error& ErrInvalidFormat;       // "invalid state format"
extern const base::Error& ErrUnsupportedVersion;  // "unsupported state version"
// The stream carried custom data and nobody could read it; the parameter
// values were still applied.
extern const base::Error& ErrNoCustomLoader;

}  // namespace tavrok::state
