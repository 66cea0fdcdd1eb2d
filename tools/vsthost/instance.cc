#include "vsthost/instance.h"

#include "base/format.h"
#include "vst3/abi/iids.h"
#include "vsthost/errors.h"
#include "vsthost/module.h"

namespace vsthost {

base::Result<std::unique_ptr<Instance>> Instance::Create(abi::IPluginFactory* factory, const abi::TUID& cid) {
  if (factory == nullptr) return base::Error::Wrap("create instance: no factory", ErrMisuse);
  void* created = nullptr;
  const abi::tresult result =
      factory->vtbl->createInstance(factory, cid.data(), abi::iid::IComponent.data(), &created);
  if (base::Error err = CallError("createInstance", result)) return base::Errorf("create instance: %w", err);
  if (created == nullptr) {
    return base::Error::Wrap("create instance: createInstance answered 0 but gave no object", ErrCallFailed);
  }

  std::unique_ptr<Instance> instance(new Instance());
  instance->component_ = Ref<abi::IComponent>::Adopt(static_cast<abi::IComponent*>(created));
  instance->processor_ = Query<abi::IAudioProcessor>(instance->component());
  if (!instance->processor_) {
    return base::Error::Wrap("create instance: component does not offer IAudioProcessor", ErrNoInterface);
  }
  instance->controller_ = Query<abi::IEditController>(instance->component());
  instance->unitInfo_ = Query<abi::IUnitInfo>(instance->component());
  instance->midiMapping_ = Query<abi::IMidiMapping>(instance->component());
  return instance;
}

base::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module, int classIndex) {
  auto classes = module.classes();
  if (!classes) return base::Errorf("create instance: %w", classes.error());
  if (classIndex < 0 || static_cast<size_t>(classIndex) >= classes->size()) {
    return base::Error::Wrap(
        base::Sprintf("create instance: class %d requested, the factory has %d", classIndex, classes->size()),
        ErrMisuse);
  }
  return Create(module.factory(), (*classes)[static_cast<size_t>(classIndex)].cid);
}

Instance::~Instance() {
  if (initialized_) (void)Terminate();
}

base::Error Instance::Initialize(abi::FUnknown* hostContext) {
  if (base::Error err =
          CallError("initialize", component_->vtbl->initialize(component_.get(), hostContext))) {
    return err;
  }
  initialized_ = true;
  return {};
}

base::Error Instance::Terminate() {
  initialized_ = false;
  return CallError("terminate", component_->vtbl->terminate(component_.get()));
}

}  // namespace vsthost
