// Stand-in for builds without the framework's state manager: every state
// transfer fails with "not implemented".
#include "host/component_impl.h"
#include "vst3/errors.h"

namespace tavrok::host {

base::Result<param::Registry*> componentImpl::parameterRegistry() const { return vst3::NotImplemented; }
base::Error componentImpl::SetState(std::span<const uint8_t>) { return vst3::NotImplemented; }
base::Result<std::vector<uint8_t>> componentImpl::GetState() { return vst3::NotImplemented; }
bool componentImpl::HasEditorState() { return false; }
base::Error componentImpl::LoadEditorState(std::span<const uint8_t>) { return vst3::NotImplemented; }
base::Result<std::vector<uint8_t>> componentImpl::SaveEditorState() { return vst3::NotImplemented; }

}  // namespace tavrok::host
