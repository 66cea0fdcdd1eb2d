/*
 * Gives every kind of failure its own error object and turns a plug-in's result code into an error
 * that wraps kErrCallFailed.
 */
#include "vsthost/errors.h"

#include "base/format.h"

namespace vsthost {

const base::Error kErrModuleNotFound = base::Error::New("module not found");
const base::Error kErrModuleLoad = base::Error::New("module load failed");
const base::Error kErrMissingEntryPoint = base::Error::New("missing entry point");
const base::Error kErrModuleEntryFailed = base::Error::New("module entry failed");
const base::Error kErrNoFactory = base::Error::New("no plug-in factory");
const base::Error kErrNoInterface = base::Error::New("interface not offered");
const base::Error kErrCallFailed = base::Error::New("plug-in call failed");
const base::Error kErrMisuse = base::Error::New("test host misuse");

base::Error CallError(std::string_view call, tavrok::vst3::abi::tresult result) {
  // Any code other than kResultOk counts as a failure, kResultFalse included: "terminate" with
  // code 5 gives "terminate answered 5".
  if (result == tavrok::vst3::abi::kResultOk) return {};
  return base::Error::Wrap(base::Sprintf("%s answered %d", call, result), kErrCallFailed);
}

}  // namespace vsthost
