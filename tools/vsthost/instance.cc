/*
 * Makes a component through a plug-in factory, collects the interfaces it offers and tracks
 * whether it has been initialised. The index-based Create looks up a class identifier and hands
 * over to the factory-based one, which does the work. Initialize and Terminate keep initialized_
 * current, and the destructor relies on it to decide whether a terminate call is still due.
 */
#include "vsthost/instance.h"

#include "base/format.h"
#include "vst3/abi/iids.h"
#include "vsthost/errors.h"
#include "vsthost/module.h"

namespace vsthost {

base::Result<std::unique_ptr<Instance>> Instance::Create(abi::IPluginFactory* factory, const abi::TUID& cid) {
  if (factory == nullptr) return base::Error::Wrap("create instance: no factory", kErrMisuse);
  void* created = nullptr;
  const abi::tresult result =
      factory->vtbl->createInstance(factory, cid.data(), abi::iid::IComponent.data(), &created);
  if (base::Error err = CallError("createInstance", result)) return base::Errorf("create instance: %w", err);
  // A success code alone is not enough, because everything below calls through this pointer.
  if (created == nullptr) {
    return base::Error::Wrap("create instance: createInstance answered 0 but gave no object", kErrCallFailed);
  }

  std::unique_ptr<Instance> instance(new Instance());
  // component_ has to be filled first, since each query below starts from Component().
  instance->component_ = Ref<abi::IComponent>::Adopt(static_cast<abi::IComponent*>(created));
  instance->processor_ = Query<abi::IAudioProcessor>(instance->Component());
  if (!instance->processor_) {
    // Returning here destroys the half-built instance. initialized_ is still false, so terminate
    // is not called on a component that was never initialised.
    return base::Error::Wrap("create instance: component does not offer IAudioProcessor", kErrNoInterface);
  }
  instance->controller_ = Query<abi::IEditController>(instance->Component());
  instance->unit_info_ = Query<abi::IUnitInfo>(instance->Component());
  instance->midi_mapping_ = Query<abi::IMidiMapping>(instance->Component());
  return instance;
}

base::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module, int class_index) {
  auto classes = module.Classes();
  if (!classes) return base::Errorf("create instance: %w", classes.error());
  // The sign is tested before the cast to an unsigned type. With one class, only index 0 passes.
  if (class_index < 0 || static_cast<size_t>(class_index) >= classes->size()) {
    return base::Error::Wrap(base::Sprintf("create instance: class %d requested, the factory has %d",
                                           class_index, classes->size()),
                             kErrMisuse);
  }
  return Create(module.Factory(), (*classes)[static_cast<size_t>(class_index)].cid);
}

Instance::~Instance() {
  // Members are destroyed after this body, so component_ is still usable here. A destructor cannot
  // return the error, so it is dropped.
  if (initialized_) (void)Terminate();
}

base::Error Instance::Initialize(abi::FUnknown* host_context) {
  if (base::Error err =
          CallError("initialize", component_->vtbl->initialize(component_.Get(), host_context))) {
    return err;
  }
  // Set only on success: after a failed initialize the destructor makes no terminate call.
  initialized_ = true;
  return {};
}

base::Error Instance::Terminate() {
  // Cleared before the call, so the destructor does not repeat a terminate that failed. The flag
  // is not consulted, so the call reaches the component even without an earlier Initialize.
  initialized_ = false;
  return CallError("terminate", component_->vtbl->terminate(component_.Get()));
}

}  // namespace vsthost
