/*
 * Fixes a block's storage sizes up front, then answers for its length and its parameters.
 * NumSamples() decides how far Clear() and CopyInputToOutput() reach, so the count or the channels
 * must be set before either runs. SetParameters() builds the sorted table that Find() searches;
 * ApplyParameterChange(), Param() and ParamPlain() go through Find(), and until the table is built
 * they find nothing.
 */
#include "framework/process/context.h"

#include <algorithm>
#include <cstring>

namespace tavrok::process {

Capacities Capacities::ForMaxBlockSize(int64_t max_block_size) {
  int64_t block = std::max<int64_t>(max_block_size, 0);
  Capacities c;
  c.block_size = static_cast<size_t>(block);
  // A block of 64 still gets 128 entries and one of 100000 gets 16384, while block_size stays 64
  // or 100000.
  c.parameter_changes = static_cast<size_t>(std::clamp<int64_t>(block, 128, 16384));
  return c;
}

Context::Context(Capacities capacities) : param_changes_(capacities.parameter_changes) {
  event_buffer_.ReserveInputEvents(capacities.events);
  event_buffer_.ReserveOutputEvents(capacities.events);
}

void Context::SetBusConfiguration(const bus::Configuration& config) { buses.emplace(config); }

void Context::SetParameters(const param::Registry* registry) {
  params_ = registry;
  // The table shares ownership of its parameters, so the raw pointer Find() returns stays valid
  // until the table is next replaced.
  param_index_ = registry ? registry->All() : std::vector<std::shared_ptr<param::Parameter>>();
  std::sort(param_index_.begin(), param_index_.end(),
            [](const auto& a, const auto& b) { return a->id < b->id; });
}

void Context::SetNumSamples(int64_t n) {
  num_samples_ = n < 1 ? 0 : n;
  has_num_samples_ = true;
}

namespace {

template <class List>
int64_t LengthOf(const List& input, const List& output) {
  if (!input.empty() && !input[0].empty()) return static_cast<int64_t>(input[0].size());
  if (!output.empty()) return static_cast<int64_t>(output[0].size());
  return 0;
}

template <class List>
void ClearChannels(const List& output, size_t n) {
  for (const auto channel : output) {
    std::fill_n(channel.begin(), std::min(n, channel.size()), typename decltype(channel)::value_type{});
  }
}

template <class List>
void CopyChannels(const List& input, const List& output, size_t n) {
  const size_t channels = std::min(input.size(), output.size());
  for (size_t c = 0; c < channels; ++c) {
    // The shortest length wins: with n at 512, a 256-sample input and a 512-sample output, 256
    // samples are copied and the rest of the output keeps its old contents.
    const size_t count = std::min({n, input[c].size(), output[c].size()});
    // Hosts may hand the same memory as input and output.
    if (count > 0) std::memmove(output[c].data(), input[c].data(), count * sizeof(input[c][0]));
  }
}

}  // namespace

int64_t Context::NumSamples() const {
  if (has_num_samples_) return num_samples_;
  return sample_size == SampleSize::k64 ? LengthOf(input64, output64) : LengthOf(input, output);
}

param::Parameter* Context::Find(uint32_t id) const {
  auto it =
      std::lower_bound(param_index_.begin(), param_index_.end(), id,
                       [](const std::shared_ptr<param::Parameter>& p, uint32_t key) { return p->id < key; });
  // The search stops at the first identifier not below the key: among 1, 5 and 9, looking for 6
  // lands on 9, so equality must still be checked.
  return it != param_index_.end() && (*it)->id == id ? it->get() : nullptr;
}

void Context::ApplyParameterChange(uint32_t id, double value) {
  if (param::Parameter* p = Find(id)) p->SetNormalized(value);
}

std::optional<double> Context::Param(uint32_t id) const {
  if (param::Parameter* p = Find(id)) return p->GetNormalized();
  return std::nullopt;
}

std::optional<double> Context::ParamPlain(uint32_t id) const {
  if (param::Parameter* p = Find(id)) return p->GetPlain();
  return std::nullopt;
}

void Context::Clear() {
  const auto n = static_cast<size_t>(NumSamples());
  ClearChannels(output, n);
  ClearChannels(output64, n);
}

void Context::CopyInputToOutput() {
  const auto n = static_cast<size_t>(NumSamples());
  CopyChannels(input, output, n);
  CopyChannels(input64, output64, n);
}

}  // namespace tavrok::process
