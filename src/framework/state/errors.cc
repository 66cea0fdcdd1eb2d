/*
 * Gives each state failure its fixed text; Manager returns two of them bare and wraps the format
 * and version ones in more detailed messages.
 */
#include "framework/state/errors.h"

namespace tavrok::state {

const base::Error& err_null_registry = base::Sentinel("state manager requires a parameter registry");
const base::Error& err_invalid_format = base::Sentinel("invalid state format");
const base::Error& err_unsupported_version = base::Sentinel("unsupported state version");
const base::Error& err_no_custom_loader =
    base::Sentinel("state contains custom data but no custom load function is registered");

}  // namespace tavrok::state
