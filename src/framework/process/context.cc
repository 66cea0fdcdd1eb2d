#include "framework/process/context.h"

#include <algorithm>
#include <cstring>

namespace tavrok::process {

Capacities Capacities::ForMaxBlockSize(int64_t maxBlockSize) {
  int64_t block = std::max<int64_t>(maxBlockSize, 0);
  Capacities c;
  c.blockSize = static_cast<size_t>(block);
  c.parameterChanges = static_cast<size_t>(std::clamp<int64_t>(block, 128, 16384));
  return c;
}

Context::Context(Capacities capacities) : paramChanges(capacities.parameterChanges) {
  eventBuffer.ReserveInputEvents(capacities.events);
  eventBuffer.ReserveOutputEvents(capacities.events);
}

void Context::SetBusConfiguration(const bus::Configuration& config) { Buses.emplace(config); }

void Context::SetParameters(const param::Registry* registry) {
  params = registry;
  paramIndex = registry ? registry->All() : std::vector<std::shared_ptr<param::Parameter>>();
  std::sort(paramIndex.begin(), paramIndex.end(), [](const auto& a, const auto& b) { return a->ID < b->ID; });
}

void Context::SetNumSamples(int64_t n) {
  numSamples = n < 1 ? 0 : n;
  hasNumSamples = true;
}

int64_t Context::NumSamples() const {
  if (hasNumSamples) return numSamples;
  if (!Input.empty() && !Input[0].empty()) return static_cast<int64_t>(Input[0].size());
  if (!Output.empty()) return static_cast<int64_t>(Output[0].size());
  return 0;
}

param::Parameter* Context::find(uint32_t id) const {
  auto it =
      std::lower_bound(paramIndex.begin(), paramIndex.end(), id,
                       [](const std::shared_ptr<param::Parameter>& p, uint32_t key) { return p->ID < key; });
  return it != paramIndex.end() && (*it)->ID == id ? it->get() : nullptr;
}

void Context::ApplyParameterChange(uint32_t id, double value) {
  if (param::Parameter* p = find(id)) p->SetNormalized(value);
}

std::optional<double> Context::Param(uint32_t id) const {
  if (param::Parameter* p = find(id)) return p->GetNormalized();
  return std::nullopt;
}

std::optional<double> Context::ParamPlain(uint32_t id) const {
  if (param::Parameter* p = find(id)) return p->GetPlain();
  return std::nullopt;
}

void Context::Clear() {
  size_t n = static_cast<size_t>(NumSamples());
  for (std::span<float> channel : Output) std::fill_n(channel.begin(), std::min(n, channel.size()), 0.0f);
}

void Context::CopyInputToOutput() {
  size_t n = static_cast<size_t>(NumSamples());
  size_t channels = std::min(Input.size(), Output.size());
  for (size_t c = 0; c < channels; ++c) {
    size_t count = std::min({n, Input[c].size(), Output[c].size()});
    // Hosts may hand the same memory as input and output.
    if (count > 0) std::memmove(Output[c].data(), Input[c].data(), count * sizeof(float));
  }
}

}  // namespace tavrok::process
