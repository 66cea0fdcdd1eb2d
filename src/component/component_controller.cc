// The controller side of the core: parameter descriptions, text and range
// conversions and the controller's parameter sets.
#include <algorithm>
#include <cmath>

#include "component/core.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "vst3/errors.h"

namespace tavrok::component {

int32_t Core::GetParameterCount() {
  Report("IEditController.getParameterCount");
  const param::Registry* registry = processor_->GetParameters();
  return registry != nullptr ? registry->Count() : 0;
}

namespace {

// What describes parameter `registered` now: the processor's current
// description when it gives one, else the registered parameter itself.
std::shared_ptr<const param::Parameter> Describe(plugin::Processor& processor,
                                                 std::shared_ptr<const param::Parameter> registered) {
  // This must come first, because the id is read from the registered parameter below.
  if (registered == nullptr) return nullptr;
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(&processor)) {
    // A null description is no failure: control falls through to the registered parameter.
    if (std::shared_ptr<const param::Parameter> d = describer->DescribeParameter(registered->id)) return d;
  }
  return registered;
}

}  // namespace

// The index follows the registry's order even when the processor describes the parameter, since
// Describe looks the description up by the registered id.
std::shared_ptr<const param::Parameter> Core::GetParameterInfo(int32_t index) {
  Report("IEditController.getParameterInfo", index);
  const param::Registry* registry = processor_->GetParameters();
  return Describe(*processor_, registry != nullptr ? registry->GetByIndex(index) : nullptr);
}

namespace {

// The host's plain value of a parameter whose plain value is its normalised
// one: the value itself inside 0..1, clamped outside and not-a-number as 0,
// as the curves' conversions treat them.
double HostPlain(double value) { return std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0); }

// The lookup shared by the text and conversion calls, so these follow the processor's current
// description. An id the registry does not know gives null, and each caller decides what that
// means.
std::shared_ptr<const param::Parameter> FindParameter(plugin::Processor& processor, uint32_t id) {
  const param::Registry* registry = processor.GetParameters();
  return Describe(processor, registry != nullptr ? registry->GetOk(id) : nullptr);
}

}  // namespace

base::Result<std::string> Core::GetParamStringByValue(uint32_t id, double value) {
  Report("IEditController.getParamStringByValue", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = FindParameter(*processor_, id);
  if (p == nullptr) return vst3::err_invalid_argument;
  return p->FormatValue(value);
}

// The record carries only the id, not the text being parsed.
base::Result<double> Core::GetParamValueByString(uint32_t id, std::string_view text) {
  Report("IEditController.getParamValueByString", id);
  const std::shared_ptr<const param::Parameter> p = FindParameter(*processor_, id);
  if (p == nullptr) return vst3::err_invalid_argument;
  return p->ParseValue(text);
}

// Has no way to return an error, so an unknown id hands the value back unchanged. A parameter
// flagged host_plain_is_normalized skips its own curve: 0.25 stays 0.25 and 1.5 becomes 1.0.
double Core::NormalizedParamToPlain(uint32_t id, double value) {
  Report("IEditController.normalizedParamToPlain", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = FindParameter(*processor_, id);
  if (p != nullptr && p->host_plain_is_normalized) return HostPlain(value);
  return p != nullptr ? p->Denormalize(value) : value;
}

double Core::PlainParamToNormalized(uint32_t id, double value) {
  Report("IEditController.plainParamToNormalized", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = FindParameter(*processor_, id);
  // The same mapping as in NormalizedParamToPlain, so a value inside 0..1 survives the round trip
  // between the two calls unchanged.
  if (p != nullptr && p->host_plain_is_normalized) return HostPlain(value);
  return p != nullptr ? p->Normalize(value) : value;
}

double Core::GetParamNormalized(uint32_t id) {
  const param::Registry* registry = processor_->GetParameters();
  // Reads the registry's stored value, not a description. A missing registry or a lookup without a
  // value reads as 0.0.
  const double value = registry != nullptr ? registry->GetNormalized(id).value_or(0.0) : 0.0;
  // Reported after the read, so the record carries the answer.
  Report("IEditController.getParamNormalized", id, 0, 0, value);
  return value;
}

base::Error Core::SetParamNormalized(uint32_t id, double value) {
  Report("IEditController.setParamNormalized", id, 0, 0, value);
  // The program parameter goes to the program list before the checks below, so it receives the
  // host's value neither clamped nor tested for being finite.
  if (programs_ != nullptr && id == programs_->ParameterId()) return programs_->SelectFromController(value);
  const param::Registry* registry = processor_->GetParameters();
  // Writes go to the registered parameter, not to a description from Describe, because
  // GetParamNormalized reads back from the registry.
  const std::shared_ptr<param::Parameter> p = registry != nullptr ? registry->GetOk(id) : nullptr;
  if (p == nullptr) return vst3::err_invalid_argument;
  // Infinity and not-a-number leave the parameter as it was, yet the host is told the call
  // succeeded. The test must precede the clamp, which would let not-a-number through. An unknown
  // id has already failed by now.
  if (!std::isfinite(value)) return base::Error();
  const double v = std::clamp(value, 0.0, 1.0);
  p->SetNormalized(v);
  // The observer hears of the change after the parameter has been set, and gets the same clamped
  // value: a host value of 1.7 reaches both as 1.0.
  if (auto* observer = dynamic_cast<plugin::ControllerParameterProcessor*>(processor_.get())) {
    observer->ControllerParameterChanged(id, v);
  }
  return base::Error();
}

}  // namespace tavrok::component
