#include "vsthost/errors.h"

#include "base/format.h"

namespace vsthost {

const base::Error ErrModuleNotFound = base::Error::New("module not found");
const base::Error ErrModuleLoad = base::Error::New("module load failed");
const base::Error ErrMissingEntryPoint = base::Error::New("missing entry point");
const base::Error ErrModuleEntryFailed = base::Error::New("module entry failed");
const base::Error ErrNoFactory = base::Error::New("no plug-in factory");
const base::Error ErrNoInterface = base::Error::New("interface not offered");
const base::Error ErrCallFailed = base::Error::New("plug-in call failed");
const base::Error ErrMisuse = base::Error::New("test host misuse");

base::Error CallError(std::string_view call, tavrok::vst3::abi::tresult result) {
  if (result == tavrok::vst3::abi::kResultOk) return {};
  return base::Error::Wrap(base::Sprintf("%s answered %d", call, result), ErrCallFailed);
}

}  // namespace vsthost
