// The live record of one component: the core, the interface object handed
// to the host, the handle under which the registry files it, and the host's
// component handler with the notifications sent through it.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string_view>

#include "base/error.h"
#include "base/result.h"
#include "framework/plugin/processor.h"
#include "host/component.h"
#include "vst3/abi/component_handler.h"

namespace tavrok::host {

class componentWrapper {
 public:
  explicit componentWrapper(std::unique_ptr<Component> component);
  componentWrapper(const componentWrapper&) = delete;
  componentWrapper& operator=(const componentWrapper&) = delete;
  ~componentWrapper();

  // [thread-safe] The core lives as long as the wrapper.
  Component& component() const { return *core; }

  // The interface object handed to the host; set once by the interface
  // layer right after registration, not owned.
  void* handle = nullptr;
  // The handle number in the registry; set by registerComponent.
  uintptr_t id = 0;

  // Takes a reference on `handler` (which may be null) and drops the one on
  // the handler it replaces. [main-thread]
  void setComponentHandler(vst3::abi::IComponentHandler* handler);
  // Drops the plug-in's reference on the handler and forgets it. [main-thread]
  void releaseComponentHandler();
  // The handler with one more reference for the caller, or null. [thread-safe]
  vst3::abi::IComponentHandler* retainComponentHandler();

  // restartComponent(kLatencyChanged) when a handler is set. Calls the host:
  // never from the audio thread. [thread-safe]
  void notifyLatencyChanged();
  // restartComponent(kParamValuesChanged | kParamTitlesChanged) when a
  // handler is set. Calls the host: never from the audio thread. [thread-safe]
  void notifyParametersChanged();
  // setDirty(true) through the host's IComponentHandler2; "not implemented"
  // without a handler or when the host refuses. [main-thread]
  base::Error markEditorDirty();
  // Reports {method, (value, 0, 0), 0} for calls that have no core operation
  // of their own to report from. `method` must be static text. [thread-safe]
  void traceHostCall(std::string_view method, int64_t value);

 private:
  std::unique_ptr<Component> core;
  vst3::abi::IComponentHandler* componentHandler = nullptr;  // one reference held
  std::mutex handlerMu;  // guards componentHandler only (a plain mutex, as in param::Registry)
};

// Builds a component around `processor`: the core, its factory programs when
// the processor offers them, the wrapper, and the latency callback. Fails
// with the program list's error. [main-thread]
base::Result<std::shared_ptr<componentWrapper>> newComponentWrapper(
    std::unique_ptr<plugin::Processor> processor);

}  // namespace tavrok::host
