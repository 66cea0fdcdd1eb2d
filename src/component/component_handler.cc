// The host's component handler and the notifications sent through it, and
// how a core is built.
#include <mutex>
#include <utility>

#include "component/core.h"
#include "component/host_objects.h"
#include "vst3/abi/types.h"
#include "vst3/errors.h"

namespace tavrok::component {

void Core::SetComponentHandler(vst3::abi::IComponentHandler* handler) {
  if (handler != nullptr) FunknownAddRef(handler);
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handler_mu_);
    previous = std::exchange(component_handler_, handler);
  }
  if (previous != nullptr) FunknownRelease(previous);
}

void Core::ReleaseComponentHandler() {
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handler_mu_);
    previous = std::exchange(component_handler_, nullptr);
  }
  if (previous != nullptr) FunknownRelease(previous);
}

vst3::abi::IComponentHandler* Core::RetainComponentHandler() {
  std::lock_guard lock(handler_mu_);
  if (component_handler_ != nullptr) FunknownAddRef(component_handler_);
  return component_handler_;
}

void Core::SetHostNotifier(HostNotifier* notifier) {
  std::lock_guard lock(handler_mu_);
  host_notifier_ = notifier;
}

// The other format's notifier is called under the lock, so that replacing
// it waits for a notification under way; it only queues work for its
// host and never calls back into the core.
void Core::NotifyLatencyChanged() {
  {
    std::lock_guard lock(handler_mu_);
    if (host_notifier_ != nullptr) host_notifier_->LatencyChanged();
  }
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return;
  ComponentHandlerLatencyChanged(handler);
  FunknownRelease(handler);
}

void Core::NotifyParametersChanged() {
  {
    std::lock_guard lock(handler_mu_);
    if (host_notifier_ != nullptr) host_notifier_->ParametersChanged();
  }
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return;
  ComponentHandlerParametersChanged(handler);
  FunknownRelease(handler);
}

base::Error Core::MarkEditorDirty() {
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return vst3::err_not_implemented;
  const vst3::abi::tresult result = ComponentHandlerSetDirty(handler);
  FunknownRelease(handler);
  return result == vst3::abi::kResultOk ? base::Error() : vst3::err_not_implemented;
}

void Core::TraceHostCall(std::string_view method, int64_t value) {
  ReportHostCall(plugin::HostCall{method, {value, 0, 0}, 0});
}

base::Result<std::shared_ptr<Core>> Core::New(std::unique_ptr<plugin::Processor> processor) {
  plugin::Processor& proc = *processor;
  auto core = std::make_shared<Core>(std::move(processor));
  if (auto* provider = dynamic_cast<plugin::FactoryProgramProvider*>(&proc)) {
    auto programs = FactoryPrograms::New(*provider, proc.GetParameters());
    if (!programs.Ok()) return programs.error();
    core->AttachPrograms(std::move(programs.value()));
  }
  // The notifiers live in the processor, which the core owns: they cannot
  // outlive the core they point at.
  Core* live = core.get();
  if (auto* reporter = dynamic_cast<plugin::LatencyChangeProcessor*>(&proc)) {
    reporter->SetLatencyChangeNotifier([live] { live->NotifyLatencyChanged(); });
  }
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(&proc)) {
    describer->SetParameterChangeNotifier([live] { live->NotifyParametersChanged(); });
  }
  return core;
}

}  // namespace tavrok::component
