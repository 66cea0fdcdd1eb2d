#include "framework/param/errors.h"

namespace tavrok::param {

const base::Error& ErrInvalidNumber = base::Sentinel("invalid number");
const base::Error& ErrInvalidStepCount = base::Sentinel("invalid step count");
const base::Error& ErrMissingName = base::Sentinel("parameter name must not be empty");
const base::Error& ErrInvalidRange = base::Sentinel("parameter max must be greater than min");
const base::Error& ErrNoOptions = base::Sentinel("choice parameter requires at least one option");
const base::Error& ErrUnknownOption = base::Sentinel("unknown option");
const base::Error& ErrDuplicateID = base::Sentinel("parameter ID already registered");

}  // namespace tavrok::param
