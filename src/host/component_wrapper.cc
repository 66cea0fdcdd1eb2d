/*
 * Ties a processor, its core and the host's component handler into one live record, and carries
 * changes in the processor back to the host. newComponentWrapper builds the chain and gives the
 * processor callbacks that end in the notify methods. Each notification borrows the handler
 * through retainComponentHandler, calls the host with handlerMu free, then gives the borrowed
 * reference back. Replacing the handler may therefore overlap a notification that still uses the
 * old one.
 */
#include "host/component_wrapper.h"

#include <mutex>
#include <utility>

#include "host/component_impl.h"
#include "host/host_objects.h"
#include "vst3/abi/types.h"
#include "vst3/errors.h"

namespace tavrok::host {

componentWrapper::componentWrapper(std::unique_ptr<Component> component) : core(std::move(component)) {}

// The final release drops the handler first; this only covers a wrapper that
// never reached the registry.
componentWrapper::~componentWrapper() { releaseComponentHandler(); }

void componentWrapper::setComponentHandler(vst3::abi::IComponentHandler* handler) {
  // The new reference is taken before the old one is dropped, so setting the same handler again
  // cannot bring its count to zero in between.
  if (handler != nullptr) funknown_addRef(handler);
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handlerMu);
    previous = std::exchange(componentHandler, handler);
  }
  // Released with the lock already gone: this calls into the host, and a host that came back for
  // the handler from here would otherwise block on handlerMu.
  if (previous != nullptr) funknown_release(previous);
}

void componentWrapper::releaseComponentHandler() {
  vst3::abi::IComponentHandler* previous = nullptr;
  {
    std::lock_guard lock(handlerMu);
    previous = std::exchange(componentHandler, nullptr);
  }
  if (previous != nullptr) funknown_release(previous);
}

vst3::abi::IComponentHandler* componentWrapper::retainComponentHandler() {
  std::lock_guard lock(handlerMu);
  // Counted under the lock; otherwise a concurrent replacement could release the handler between
  // the reading of the pointer and this call.
  if (componentHandler != nullptr) funknown_addRef(componentHandler);
  return componentHandler;
}

void componentWrapper::notifyLatencyChanged() {
  vst3::abi::IComponentHandler* handler = retainComponentHandler();
  if (handler == nullptr) return;
  componentHandler_latencyChanged(handler);
  funknown_release(handler);
}

void componentWrapper::notifyParametersChanged() {
  vst3::abi::IComponentHandler* handler = retainComponentHandler();
  if (handler == nullptr) return;
  componentHandler_parametersChanged(handler);
  funknown_release(handler);
}

base::Error componentWrapper::markEditorDirty() {
  vst3::abi::IComponentHandler* handler = retainComponentHandler();
  if (handler == nullptr) return vst3::ErrNotImplemented;
  const vst3::abi::tresult result = componentHandler_setDirty(handler);
  funknown_release(handler);
  return result == vst3::abi::kResultOk ? base::Error() : vst3::ErrNotImplemented;
}

void componentWrapper::traceHostCall(std::string_view method, int64_t value) {
  core->ReportHostCall(plugin::HostCall{method, {value, 0, 0}, 0});
}

base::Result<std::shared_ptr<componentWrapper>> newComponentWrapper(
    std::unique_ptr<plugin::Processor> processor) {
  plugin::Processor& proc = *processor;
  auto impl = std::make_unique<componentImpl>(std::move(processor));
  if (auto* provider = dynamic_cast<plugin::FactoryProgramProvider*>(&proc)) {
    auto programs = factoryPrograms::New(*provider, proc.GetParameters());
    if (!programs.Ok()) return programs.error();
    impl->attachPrograms(std::move(programs.value()));
  }
  componentImpl& core = *impl;
  auto wrapper = std::make_shared<componentWrapper>(std::move(impl));
  componentWrapper* live = wrapper.get();
  if (auto* reporter = dynamic_cast<plugin::LatencyChangeProcessor*>(&proc)) {
    // The callback holds a plain pointer. A shared_ptr would let the processor keep its own owner
    // alive, since the wrapper owns the core and the core owns the processor.
    reporter->SetLatencyChangeNotifier([live] { live->notifyLatencyChanged(); });
  }
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(&proc)) {
    describer->SetParameterChangeNotifier([live] { live->notifyParametersChanged(); });
  }
  core.linkWrapper(live);
  return wrapper;
}

}  // namespace tavrok::host
