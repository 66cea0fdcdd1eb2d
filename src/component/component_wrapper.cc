/*
 * Holds a component core with the host's handler and turns changes in the processor into calls on
 * that handler. NewComponentWrapper builds the core, adds factory programs if offered, wraps the
 * result and points the processor's notifiers at the wrapper. The handler pointer is only swapped
 * or read under handler_mu_, while notifications run outside the lock on a reference of their own.
 */
#include "component/component_wrapper.h"

#include <mutex>
#include <utility>

#include "component/component_impl.h"
#include "component/host_objects.h"
#include "vst3/abi/types.h"
#include "vst3/errors.h"

namespace tavrok::component {

ComponentWrapper::ComponentWrapper(std::unique_ptr<Component> component) : core_(std::move(component)) {}

// The final release drops the handler first; this only covers a wrapper that
// never reached the registry.
ComponentWrapper::~ComponentWrapper() { ReleaseComponentHandler(); }

void ComponentWrapper::SetComponentHandler(vst3::abi::IComponentHandler* handler) {
  // Counted before the old reference is dropped, so setting the same handler again cannot take its
  // count to zero in between.
  if (handler != nullptr) FunknownAddRef(handler);
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handler_mu_);
    previous = std::exchange(component_handler_, handler);
  }
  // Released outside the lock: this runs host code, and a call back into a method that takes
  // handler_mu_ would deadlock.
  if (previous != nullptr) FunknownRelease(previous);
}

void ComponentWrapper::ReleaseComponentHandler() {
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handler_mu_);
    previous = std::exchange(component_handler_, nullptr);
  }
  if (previous != nullptr) FunknownRelease(previous);
}

vst3::abi::IComponentHandler* ComponentWrapper::RetainComponentHandler() {
  std::lock_guard lock(handler_mu_);
  // Counted under the lock, or another thread could swap the handler out and drop its last
  // reference first.
  if (component_handler_ != nullptr) FunknownAddRef(component_handler_);
  return component_handler_;
}

void ComponentWrapper::NotifyLatencyChanged() {
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return;
  ComponentHandlerLatencyChanged(handler);
  FunknownRelease(handler);
}

void ComponentWrapper::NotifyParametersChanged() {
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return;
  ComponentHandlerParametersChanged(handler);
  FunknownRelease(handler);
}

base::Error ComponentWrapper::MarkEditorDirty() {
  vst3::abi::IComponentHandler* handler = RetainComponentHandler();
  if (handler == nullptr) return vst3::err_not_implemented;
  const vst3::abi::tresult result = ComponentHandlerSetDirty(handler);
  FunknownRelease(handler);
  return result == vst3::abi::kResultOk ? base::Error() : vst3::err_not_implemented;
}

void ComponentWrapper::TraceHostCall(std::string_view method, int64_t value) {
  core_->ReportHostCall(plugin::HostCall{method, {value, 0, 0}, 0});
}

base::Result<std::shared_ptr<ComponentWrapper>> NewComponentWrapper(
    std::unique_ptr<plugin::Processor> processor) {
  // Taken before the move below empties `processor`; the object itself stays at the same address.
  plugin::Processor& proc = *processor;
  auto impl = std::make_unique<ComponentImpl>(std::move(processor));
  if (auto* provider = dynamic_cast<plugin::FactoryProgramProvider*>(&proc)) {
    auto programs = FactoryPrograms::New(*provider, proc.GetParameters());
    if (!programs.Ok()) return programs.error();
    impl->AttachPrograms(std::move(programs.value()));
  }
  ComponentImpl& core = *impl;
  auto wrapper = std::make_shared<ComponentWrapper>(std::move(impl));
  // The notifiers capture a raw pointer, since a shared_ptr stored in the processor would keep its
  // own owner alive.
  ComponentWrapper* live = wrapper.get();
  if (auto* reporter = dynamic_cast<plugin::LatencyChangeProcessor*>(&proc)) {
    reporter->SetLatencyChangeNotifier([live] { live->NotifyLatencyChanged(); });
  }
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(&proc)) {
    describer->SetParameterChangeNotifier([live] { live->NotifyParametersChanged(); });
  }
  core.LinkWrapper(live);
  return wrapper;
}

}  // namespace tavrok::component
