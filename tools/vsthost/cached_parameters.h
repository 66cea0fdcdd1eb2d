// A host's picture of the plug-in's parameters taken once, when it makes the
// instance, and never refreshed: the titles, steps and the range
// normalizedParamToPlain gives for 0 and 1 at that moment. Many hosts keep
// parameter info this way and ignore restartComponent(kParamTitlesChanged);
// they keep automation as plain values inside the cached range and turn them
// back into normalised values with plainParamToNormalized when they play.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "vst3/abi/edit_controller.h"

namespace vsthost {

namespace abi = tavrok::vst3::abi;

struct CachedParameter {
  abi::ParamID id = 0;
  std::string title;
  std::string units;
  int32_t step_count = 0;
  double lower = 0.0;  // normalizedParamToPlain(id, 0) when cached
  double upper = 1.0;  // normalizedParamToPlain(id, 1) when cached
};

// [main-thread]
class CachedParameters {
 public:
  // Reads every parameter's info and range from `controller` now.
  // Fails with kErrCallFailed when an info query is refused.
  static base::Result<CachedParameters> Read(abi::IEditController* controller);

  const std::vector<CachedParameter>& All() const { return params_; }
  // Null when the parameter was not there when the cache was taken.
  const CachedParameter* Find(abi::ParamID id) const;

  // The plain value the host stores for what its user typed: the
  // plug-in's value for the text, made plain and kept inside the cached
  // range. Fails when the plug-in refuses the text or the id is unknown.
  base::Result<double> PlainForText(abi::ParamID id, std::string_view text) const;
  // The normalised value the host sends for an automation point holding
  // `plain` (kept inside the cached range first).
  double NormalizedForPlain(abi::ParamID id, double plain) const;

 private:
  explicit CachedParameters(abi::IEditController* controller) : controller_(controller) {}

  abi::IEditController* controller_;
  std::vector<CachedParameter> params_;
};

}  // namespace vsthost
