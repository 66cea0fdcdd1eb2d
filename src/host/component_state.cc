// The component state image and the controller's editor state.
//
// [main-thread] State transfers take no lock of the core: the state manager
// writes parameter values through their atomic cells and the processor
// guards its own custom data, so a transfer may overlap processing.
#include "base/format.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"
#include "host/component_impl.h"
#include "vst3/errors.h"

namespace tavrok::host {

base::Result<param::Registry*> componentImpl::parameterRegistry() const {
  if (processor == nullptr) return base::Error::New("component has no processor");
  param::Registry* registry = processor->GetParameters();
  if (registry == nullptr) return base::Error::New("processor has no parameter registry");
  return registry;
}

namespace {

// A manager over the processor's registry, with the processor's own data
// when it keeps some.
state::Manager managerFor(plugin::Processor& processor, param::Registry* registry) {
  state::Manager manager(registry);
  if (auto* stateful = dynamic_cast<plugin::StatefulProcessor*>(&processor)) {
    manager.SetCustomSave([stateful](base::Writer& w) { return stateful->SaveCustomState(w); });
    manager.SetCustomLoad([stateful](base::Reader& r) { return stateful->LoadCustomState(r); });
  }
  return manager;
}

}  // namespace

base::Error componentImpl::SetState(std::span<const uint8_t> image) {
  report("IComponent.setState", static_cast<int64_t>(image.size()));
  base::Result<param::Registry*> registry = parameterRegistry();
  if (!registry.Ok()) return base::Errorf("set component state: %w", registry.error());
  const state::Manager manager = managerFor(*processor, registry.value());
  base::MemoryReader reader(image);
  base::Error loaded = manager.Load(reader);
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(processor.get())) {
    describer->ParameterStateApplied();
  }
  if (loaded) return base::Errorf("set component state: %w", loaded);
  // The loaded image names the program; an older controller selection
  // waiting for the audio thread would undo it.
  if (programs != nullptr) programs->dropPending();
  return base::Error();
}

base::Result<std::vector<uint8_t>> componentImpl::GetState() {
  report("IComponent.getState");
  base::Result<param::Registry*> registry = parameterRegistry();
  if (!registry.Ok()) return base::Errorf("get component state: %w", registry.error());
  const state::Manager manager = managerFor(*processor, registry.value());
  base::MemoryWriter writer;
  if (base::Error err = manager.Save(writer)) return base::Errorf("get component state: %w", err);
  return writer.Take();
}

bool componentImpl::HasEditorState() {
  return dynamic_cast<plugin::EditorStateProvider*>(processor.get()) != nullptr;
}

base::Error componentImpl::LoadEditorState(std::span<const uint8_t> bytes) {
  auto* provider = dynamic_cast<plugin::EditorStateProvider*>(processor.get());
  if (provider == nullptr) return vst3::ErrNotImplemented;
  base::MemoryReader reader(bytes);
  return provider->LoadEditorState(reader);
}

base::Result<std::vector<uint8_t>> componentImpl::SaveEditorState() {
  auto* provider = dynamic_cast<plugin::EditorStateProvider*>(processor.get());
  if (provider == nullptr) return vst3::ErrNotImplemented;
  base::MemoryWriter writer;
  if (base::Error err = provider->SaveEditorState(writer)) return err;
  return writer.Take();
}

}  // namespace tavrok::host
