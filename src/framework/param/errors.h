// The faults a parameter definition, a text conversion or a registration can
// report. Callers test for them inside wrapped errors with Error::Is.
#pragma once

#include "base/error.h"

namespace tavrok::param {

extern const base::Error& err_invalid_number;      // "invalid number"
extern const base::Error& err_invalid_step_count;  // "invalid step count"
extern const base::Error& err_missing_name;        // "parameter name must not be empty"
extern const base::Error& err_invalid_range;       // "parameter max must be greater than min"
extern const base::Error& err_no_options;          // "choice parameter requires at least one option"
extern const base::Error& err_unknown_option;      // "unknown option"
extern const base::Error& err_duplicate_id;        // "parameter ID already registered"

}  // namespace tavrok::param
