#include "framework/state/errors.h"

namespace tavrok::state {

const base::Error ErrNullRegistry = base::Error::New("state manager requires a parameter registry");
const base::Error ErrInvalidFormat = base::Error::New("invalid state format");
const base::Error ErrUnsupportedVersion = base::Error::New("unsupported state version");
const base::Error ErrNoCustomLoader =
    base::Error::New("state contains custom data but no custom load function is registered");

}  // namespace tavrok::state
