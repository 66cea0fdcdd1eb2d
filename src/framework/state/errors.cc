#include "framework/state/errors.h"

namespace tavrok::state {

const base::Error& ErrNullRegistry = base::Sentinel("state manager requires a parameter registry");
const base::Error& ErrInvalidFormat = base::Sentinel("invalid state format");
const base::Error& ErrUnsupportedVersion = base::Sentinel("unsupported state version");
const base::Error& ErrNoCustomLoader =
    base::Sentinel("state contains custom data but no custom load function is registered");

}  // namespace tavrok::state
