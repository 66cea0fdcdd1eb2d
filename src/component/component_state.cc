// The component state image and the controller's editor state.
//
// [main-thread] State transfers take no lock of the core: the state manager
// writes parameter values through their atomic cells and the processor
// guards its own custom data, so a transfer may overlap processing.
#include "base/format.h"
#include "component/core.h"
#include "framework/param/registry.h"
#include "framework/state/manager.h"
#include "vst3/errors.h"

namespace tavrok::component {

base::Result<param::Registry*> Core::ParameterRegistry() const {
  if (processor_ == nullptr) return base::Error::New("component has no processor");
  param::Registry* registry = processor_->GetParameters();
  if (registry == nullptr) return base::Error::New("processor has no parameter registry");
  return registry;
}

namespace {

// A manager over the processor's registry, with the processor's own data
// when it keeps some.
state::Manager ManagerFor(plugin::Processor& processor, param::Registry* registry) {
  state::Manager manager(registry);
  if (auto* stateful = dynamic_cast<plugin::StatefulProcessor*>(&processor)) {
    manager.SetCustomSave([stateful](base::Writer& w) { return stateful->SaveCustomState(w); });
    manager.SetCustomLoad([stateful](base::Reader& r, std::span<state::StateValue> values) {
      return stateful->LoadCustomStateWithValues(r, values);
    });
  }
  return manager;
}

}  // namespace

base::Error Core::SetState(std::span<const uint8_t> image) {
  Report("IComponent.setState", static_cast<int64_t>(image.size()));
  base::Result<param::Registry*> registry = ParameterRegistry();
  if (!registry.Ok()) return base::Errorf("set component state: %w", registry.error());
  const state::Manager manager = ManagerFor(*processor_, registry.value());
  base::MemoryReader reader(image);
  base::Error loaded = manager.Load(reader);
  if (auto* describer = dynamic_cast<plugin::ParameterDescriber*>(processor_.get())) {
    describer->ParameterStateApplied();
  }
  if (loaded) return base::Errorf("set component state: %w", loaded);
  // The loaded image names the program; an older controller selection
  // waiting for the audio thread would undo it.
  if (programs_ != nullptr) programs_->DropPending();
  return base::Error();
}

base::Result<std::vector<uint8_t>> Core::GetState() {
  Report("IComponent.getState");
  base::Result<param::Registry*> registry = ParameterRegistry();
  if (!registry.Ok()) return base::Errorf("get component state: %w", registry.error());
  const state::Manager manager = ManagerFor(*processor_, registry.value());
  base::MemoryWriter writer;
  if (base::Error err = manager.Save(writer)) return base::Errorf("get component state: %w", err);
  return writer.Take();
}

bool Core::HasEditorState() {
  return dynamic_cast<plugin::EditorStateProvider*>(processor_.get()) != nullptr;
}

base::Error Core::LoadEditorState(std::span<const uint8_t> bytes) {
  auto* provider = dynamic_cast<plugin::EditorStateProvider*>(processor_.get());
  if (provider == nullptr) return vst3::err_not_implemented;
  base::MemoryReader reader(bytes);
  return provider->LoadEditorState(reader);
}

base::Result<std::vector<uint8_t>> Core::SaveEditorState() {
  auto* provider = dynamic_cast<plugin::EditorStateProvider*>(processor_.get());
  if (provider == nullptr) return vst3::err_not_implemented;
  base::MemoryWriter writer;
  if (base::Error err = provider->SaveEditorState(writer)) return err;
  return writer.Take();
}

}  // namespace tavrok::component
