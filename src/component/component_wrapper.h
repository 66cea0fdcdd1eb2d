// The live record of one component: the core and the host's component
// handler with the notifications sent through it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "framework/plugin/processor.h"
#include "component/component.h"
#include "vst3/abi/component_handler.h"

namespace tavrok::component {

class ComponentWrapper {
 public:
  explicit ComponentWrapper(std::unique_ptr<Component> component);
  ComponentWrapper(const ComponentWrapper&) = delete;
  ComponentWrapper& operator=(const ComponentWrapper&) = delete;
  ~ComponentWrapper();

  // [thread-safe] The core lives as long as the wrapper.
  Component& Core() const { return *core_; }

  // Takes a reference on `handler` (which may be null) and drops the one on
  // the handler it replaces. [main-thread]
  void SetComponentHandler(vst3::abi::IComponentHandler* handler);
  // Drops the plug-in's reference on the handler and forgets it. [main-thread]
  void ReleaseComponentHandler();
  // The handler with one more reference for the caller, or null. [thread-safe]
  vst3::abi::IComponentHandler* RetainComponentHandler();

  // restartComponent(kLatencyChanged) when a handler is set. Calls the host:
  // never from the audio thread. [thread-safe]
  void NotifyLatencyChanged();
  // restartComponent(kParamValuesChanged | kParamTitlesChanged) when a
  // handler is set. Calls the host: never from the audio thread. [thread-safe]
  void NotifyParametersChanged();
  // setDirty(true) through the host's IComponentHandler2; "not implemented"
  // without a handler or when the host refuses. [main-thread]
  base::Error MarkEditorDirty();
  // Reports {method, (value, 0, 0), 0} for calls that have no core operation
  // of their own to report from. `method` must be static text. [thread-safe]
  void TraceHostCall(std::string_view method, int64_t value);

 private:
  std::unique_ptr<Component> core_;
  vst3::abi::IComponentHandler* component_handler_ = nullptr;  // one reference held
  std::mutex handler_mu_;  // guards componentHandler only (a plain mutex, as in param::Registry)
};

// Builds a component around `processor`: the core, its factory programs when
// the processor offers them, the wrapper, and the latency callback. Fails
// with the program list's error. [main-thread]
base::Result<std::shared_ptr<ComponentWrapper>> NewComponentWrapper(
    std::unique_ptr<plugin::Processor> processor);

}  // namespace tavrok::component
