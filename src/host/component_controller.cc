// The controller side of the core: parameter descriptions, text and range
// conversions and the controller's parameter sets.
#include <algorithm>
#include <cmath>

#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "host/component_impl.h"
#include "vst3/errors.h"

namespace tavrok::host {

int32_t componentImpl::GetParameterCount() {
  report("IEditController.getParameterCount");
  // A processor without a registry is treated as having no parameters.
  const param::Registry* registry = processor->GetParameters();
  return registry != nullptr ? registry->Count() : 0;
}

namespace {

// What describes parameter `registered` now: the processor's current
// description when it gives one, else the registered parameter itself.
std::shared_ptr<const param::Parameter> describe(plugin::Processor& processor,
                                                 std::shared_ptr<const param::Parameter> registered) {
  if (registered == nullptr) return nullptr;
  // The processor is asked on each call, so a description may change over time. Only registered
  // parameters get this far, so a describer can alter a parameter's description but cannot add a
  // parameter.
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(&processor)) {
    if (std::shared_ptr<const param::Parameter> d = describer->DescribeParameter(registered->ID)) return d;
  }
  return registered;
}

}  // namespace

base::Result<ParameterInfo> componentImpl::GetParameterInfo(int32_t index) {
  report("IEditController.getParameterInfo", index);
  const param::Registry* registry = processor->GetParameters();
  // A missing registry and a failed lookup both pass through describe as null, so the one check
  // below covers them.
  const std::shared_ptr<const param::Parameter> p =
      describe(*processor, registry != nullptr ? registry->GetByIndex(index) : nullptr);
  if (p == nullptr) return vst3::ErrInvalidArgument;
  ParameterInfo info;
  info.ID = p->ID;
  info.Title = p->Name;
  info.ShortTitle = p->ShortName;
  info.Units = p->Unit;
  info.StepCount = p->StepCount;
  info.DefaultValue = p->DefaultValue;
  info.UnitID = p->UnitID;
  info.Flags = static_cast<int32_t>(p->Flags);
  return info;
}

namespace {

// Gives the description, for text and range conversions. Code that reads or stores the value
// itself goes to the registry directly.
std::shared_ptr<const param::Parameter> findParameter(plugin::Processor& processor, uint32_t id) {
  const param::Registry* registry = processor.GetParameters();
  return describe(processor, registry != nullptr ? registry->GetOK(id) : nullptr);
}

}  // namespace

base::Result<std::string> componentImpl::GetParamStringByValue(uint32_t id, double value) {
  report("IEditController.getParamStringByValue", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = findParameter(*processor, id);
  if (p == nullptr) return vst3::ErrInvalidArgument;
  return p->FormatValue(value);
}

base::Result<double> componentImpl::GetParamValueByString(uint32_t id, std::string_view text) {
  report("IEditController.getParamValueByString", id);
  const std::shared_ptr<const param::Parameter> p = findParameter(*processor, id);
  if (p == nullptr) return vst3::ErrInvalidArgument;
  return p->ParseValue(text);
}

double componentImpl::NormalizedParamToPlain(uint32_t id, double value) {
  report("IEditController.normalizedParamToPlain", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = findParameter(*processor, id);
  // The return type has no room for an error, so an unknown id gives the value back unconverted.
  return p != nullptr ? p->Denormalize(value) : value;
}

double componentImpl::PlainParamToNormalized(uint32_t id, double value) {
  report("IEditController.plainParamToNormalized", id, 0, 0, value);
  const std::shared_ptr<const param::Parameter> p = findParameter(*processor, id);
  return p != nullptr ? p->Normalize(value) : value;
}

double componentImpl::GetParamNormalized(uint32_t id) {
  const param::Registry* registry = processor->GetParameters();
  // An unknown id or a missing registry reads as 0.0.
  const double value = registry != nullptr ? registry->GetNormalized(id).value_or(0.0) : 0.0;
  // Reported after the read, so the record carries the answer.
  report("IEditController.getParamNormalized", id, 0, 0, value);
  return value;
}

base::Error componentImpl::SetParamNormalized(uint32_t id, double value) {
  report("IEditController.setParamNormalized", id, 0, 0, value);
  // The program parameter is also in the registry, so this branch must come first, or a program
  // change would be stored like an ordinary value. It receives the host's value as it came, before
  // the finite check and the clamp.
  if (programs != nullptr && id == programs->parameterID()) return programs->selectFromController(value);
  const param::Registry* registry = processor->GetParameters();
  // The registered parameter is fetched here, not its description, because this is the object that
  // takes the new value.
  const std::shared_ptr<param::Parameter> p = registry != nullptr ? registry->GetOK(id) : nullptr;
  if (p == nullptr) return vst3::ErrInvalidArgument;
  // NaN and infinities are dropped but reported as success. The test must precede the clamp, which
  // would let NaN through since its comparisons with NaN are false. An unknown id has already
  // failed above, whatever the value.
  if (!std::isfinite(value)) return base::Error();
  // A value of 1.5 is stored as 1.0 and -0.2 as 0.0.
  const double v = std::clamp(value, 0.0, 1.0);
  p->SetNormalized(v);
  // The processor is told after the value is stored, and gets the clamped value, not the one the
  // host sent.
  if (auto* observer = dynamic_cast<plugin::ControllerParameterProcessor*>(processor.get())) {
    observer->ControllerParameterChanged(id, v);
  }
  return base::Error();
}

}  // namespace tavrok::host
