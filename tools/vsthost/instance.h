// One plug-in instance made through a factory, with the interfaces a host
// uses on it. The references are dropped in reverse order on destruction.
#pragma once

#include <memory>

#include "base/result.h"
#include "vst3/abi/audio_processor.h"
#include "vst3/abi/component.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/unit_info.h"
#include "vsthost/ref.h"

namespace vsthost {

class Module;

// [main-thread]
class Instance {
 public:
  // createInstance(cid, IComponent), then queries IAudioProcessor (required),
  // IEditController, IUnitInfo and IMidiMapping (each null when the
  // component does not answer it). Errors wrap kErrCallFailed or kErrNoInterface.
  static base::Result<std::unique_ptr<Instance>> Create(abi::IPluginFactory* factory, const abi::TUID& cid);
  // The class at `class_index` of the module's factory.
  static base::Result<std::unique_ptr<Instance>> Create(const Module& module, int class_index = 0);

  // Terminates the component when it is still initialised, then releases.
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  abi::IComponent* Component() const { return component_.Get(); }
  abi::IAudioProcessor* Processor() const { return processor_.Get(); }
  abi::IEditController* Controller() const { return controller_.Get(); }
  abi::IUnitInfo* UnitInfo() const { return unit_info_.Get(); }
  abi::IMidiMapping* MidiMapping() const { return midi_mapping_.Get(); }

  // IComponent::initialize / terminate. A single-object plug-in's controller
  // shares the component's lifecycle, so the controller's own slots are left
  // to the caller.
  base::Error Initialize(abi::FUnknown* host_context = nullptr);
  base::Error Terminate();
  bool Initialized() const { return initialized_; }

 private:
  Instance() = default;

  Ref<abi::IComponent> component_;
  Ref<abi::IAudioProcessor> processor_;
  Ref<abi::IEditController> controller_;
  Ref<abi::IUnitInfo> unit_info_;
  Ref<abi::IMidiMapping> midi_mapping_;
  bool initialized_ = false;
};

}  // namespace vsthost
