/*
 * Takes a one-time copy of a controller's parameter list and converts values against it. Read asks
 * the controller for each parameter's info and the plain values of 0 and 1. The conversions still
 * call the live controller but hold plain values inside the copied range, so the two can disagree
 * once the plug-in changes its ranges. The controller must therefore outlive the cache.
 */
#include "vsthost/cached_parameters.h"

#include <algorithm>

#include "base/format.h"
#include "vsthost/errors.h"
#include "vsthost/strings.h"

namespace vsthost {

base::Result<CachedParameters> CachedParameters::Read(abi::IEditController* controller) {
  CachedParameters cache(controller);
  const abi::int32 count = controller->vtbl->getParameterCount(controller);
  for (abi::int32 i = 0; i < count; ++i) {
    abi::ParameterInfo info{};
    // One refused query fails the whole read, so a partial cache is never returned.
    if (controller->vtbl->getParameterInfo(controller, i, &info) != abi::kResultOk)
      return base::Errorf("parameter info %d: %w", static_cast<int64_t>(i), kErrCallFailed);
    CachedParameter p;
    p.id = info.id;
    p.title = FromString128(info.title);
    p.units = FromString128(info.units);
    p.step_count = info.stepCount;
    p.lower = controller->vtbl->normalizedParamToPlain(controller, info.id, 0.0);
    p.upper = controller->vtbl->normalizedParamToPlain(controller, info.id, 1.0);
    cache.params_.push_back(std::move(p));
  }
  return cache;
}

const CachedParameter* CachedParameters::Find(abi::ParamID id) const {
  for (const CachedParameter& p : params_) {
    if (p.id == id) return &p;
  }
  return nullptr;
}

namespace {

// A plug-in may map 0 to the larger plain value, and std::clamp needs its bounds in order: with
// lower 10 and upper -10, 12 becomes 10.
double InRange(const CachedParameter& p, double plain) {
  return std::clamp(plain, std::min(p.lower, p.upper), std::max(p.lower, p.upper));
}

}  // namespace

base::Result<double> CachedParameters::PlainForText(abi::ParamID id, std::string_view text) const {
  const CachedParameter* p = Find(id);
  if (p == nullptr) return base::Errorf("parameter %d: %w", static_cast<int64_t>(id), kErrCallFailed);
  abi::String128 field{};
  ToString128(text, field);
  abi::ParamValue normalized = 0.0;
  if (controller_->vtbl->getParamValueByString(controller_, id, field, &normalized) != abi::kResultOk)
    return base::Errorf("parameter %d: text %q: %w", static_cast<int64_t>(id), text, kErrCallFailed);
  return InRange(*p, controller_->vtbl->normalizedParamToPlain(controller_, id, normalized));
}

double CachedParameters::NormalizedForPlain(abi::ParamID id, double plain) const {
  const CachedParameter* p = Find(id);
  // An unknown id is not an error here; its value goes to the controller unclamped.
  if (p != nullptr) plain = InRange(*p, plain);
  return controller_->vtbl->plainParamToNormalized(controller_, id, plain);
}

}  // namespace vsthost
