// The faults a parameter definition, a text conversion or a registration can
// report. Callers test for them inside wrapped errors with Error::Is.
#pragma once

#include "base/error.h"

namespace tavrok::param {

extern const base::Error& ErrInvalidNumber;     // "invalid number"
extern const base::Error& ErrInvalidStepCount;  // "invalid step count"
extern const base::Error& ErrMissingName;       // "parameter name must not be empty"
extern const base::Error& ErrInvalidRange;      // "parameter max must be greater than min"
extern const base::Error& ErrNoOptions;         // "choice parameter requires at least one option"
extern const base::Error& ErrUnknownOption;     // "unknown option"
extern const base::Error& ErrDuplicateID;       // "parameter ID already registered"

}  // namespace tavrok::param
