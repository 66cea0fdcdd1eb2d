/*
 * Defines the fixed errors that Builder and Registry report, bare or wrapped with the offending
 * name, number or identifier.
 */
#include "framework/param/errors.h"

namespace tavrok::param {

const base::Error& err_invalid_number = base::Sentinel("invalid number");
// Builder reports it for a negative count, a range that does not span the steps, and steps
// combined with a logarithmic curve.
const base::Error& err_invalid_step_count = base::Sentinel("invalid step count");
const base::Error& err_missing_name = base::Sentinel("parameter name must not be empty");
const base::Error& err_invalid_range = base::Sentinel("parameter max must be greater than min");
const base::Error& err_no_options = base::Sentinel("choice parameter requires at least one option");
const base::Error& err_unknown_option = base::Sentinel("unknown option");
const base::Error& err_duplicate_id = base::Sentinel("parameter ID already registered");

}  // namespace tavrok::param
