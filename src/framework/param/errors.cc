#include "framework/param/errors.h"

namespace tavrok::param {

const base::Error ErrInvalidNumber = base::Error::New("invalid number");
const base::Error ErrInvalidStepCount = base::Error::New("invalid step count");
const base::Error ErrMissingName = base::Error::New("parameter name must not be empty");
const base::Error ErrInvalidRange = base::Error::New("parameter max must be greater than min");
const base::Error ErrNoOptions = base::Error::New("choice parameter requires at least one option");
const base::Error ErrUnknownOption = base::Error::New("unknown option");
const base::Error ErrDuplicateID = base::Error::New("parameter ID already registered");

}  // namespace tavrok::param
