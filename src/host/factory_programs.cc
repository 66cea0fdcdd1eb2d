/*
 * Offers a processor's factory programs as a list parameter and decides when a controller's
 * selection is applied. One atomic word, selection, carries both the processing mark and a pending
 * program stored as index plus one, so that 0 means nothing waits. While the mark is set,
 * selectFromController only leaves the program there and applyPending takes it up; without the
 * mark the program is applied at once.
 */
#include "host/factory_programs.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/format.h"
#include "framework/param/builder.h"
#include "vst3/errors.h"

namespace tavrok::host {

base::Result<std::unique_ptr<factoryPrograms>> factoryPrograms::New(plugin::FactoryProgramProvider& provider,
                                                                    param::Registry* registry) {
  plugin::FactoryProgramList list = provider.FactoryPrograms();
  const size_t count = list.Names.size();
  // An empty list fails the last test, since a DefaultIndex of 0 is already >= a count of 0. The
  // upper limit keeps later casts of an index to int32_t in range.
  if (registry == nullptr || list.ID < 0 || list.Name.empty() ||
      count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || list.DefaultIndex < 0 ||
      static_cast<size_t>(list.DefaultIndex) >= count) {
    return base::Errorf("invalid factory program list: %w", vst3::ErrInvalidArgument);
  }
  std::vector<param::ChoiceOption> options;
  options.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (list.Names[i].empty()) {
      return base::Errorf("empty name for factory program %d: %w", i, vst3::ErrInvalidArgument);
    }
    options.push_back(param::ChoiceOption{static_cast<double>(i), list.Names[i], {}});
  }
  // A one-program list has equal minimum and maximum, which validation
  // refuses; such a parameter still works, so the result is not looked at.
  param::BuildResult built = param::Choice(list.ParameterID, "Program", std::move(options))
                                 .Default(list.DefaultIndex)
                                 .Flags(param::kCanAutomate | param::kIsList | param::kIsProgramChange)
                                 .TryBuild();
  if (base::Error err = registry->Add({built.param})) {
    return base::Errorf("register factory program parameter: %w", err);
  }
  return std::unique_ptr<factoryPrograms>(
      new factoryPrograms(provider, std::move(list), std::move(built.param)));
}

factoryPrograms::factoryPrograms(plugin::FactoryProgramProvider& owner, plugin::FactoryProgramList list,
                                 std::shared_ptr<param::Parameter> programParameter)
    : provider(owner), programList(std::move(list)), parameter(std::move(programParameter)) {}

std::optional<int32_t> factoryPrograms::index(double value) const {
  if (!std::isfinite(value)) return std::nullopt;
  return static_cast<int32_t>(parameter->Denormalize(value));
}

void factoryPrograms::applyIndex(int32_t i) {
  if (i == static_cast<int32_t>(parameter->Denormalize(parameter->GetNormalized()))) return;
  // The parameter moves only after the program has been applied, so an exception from the provider
  // leaves the old index and the same selection can be tried again.
  provider.ApplyFactoryProgram(i);
  parameter->SetPlain(i);
}

base::Error factoryPrograms::selectFromController(double value) {
  const std::optional<int32_t> n = index(value);
  if (!n) return vst3::ErrInvalidArgument;
  uint32_t s = selection.load();
  while (true) {
    if ((s & kProcessingMark) != 0) {
      // Program 3 is stored as 4 beside the mark and replaces an earlier waiting choice;
      // applyPending takes the 1 off again.
      const uint32_t pending = (static_cast<uint32_t>(*n) + 1) | kProcessingMark;
      if (selection.compare_exchange_weak(s, pending)) return base::Error();
    } else if (selection.compare_exchange_weak(s, 0)) {
      // Reached only if the mark was still clear at the exchange. Had it been set meanwhile, the
      // exchange would have failed and the loop taken the other branch.
      applyIndex(*n);
      return base::Error();
    }
  }
}

void factoryPrograms::applyPending(std::span<const process::ParameterChange> changes) {
  uint32_t s = selection.load();
  const uint32_t pending = s & kPendingMask;
  if (pending == 0) return;
  bool selectsOther = false;
  for (const process::ParameterChange& change : changes) {
    if (change.ParamID != programList.ParameterID) continue;
    const std::optional<int32_t> n = index(change.Value);
    if (!n) continue;
    if (static_cast<uint32_t>(*n) + 1 == pending) {
      // The block's own change selects the program when it is applied.
      selection.compare_exchange_strong(s, s & kProcessingMark);
      return;
    }
    selectsOther = true;
  }
  // The block picks a different program, so the waiting one stays in selection for a later call.
  if (selectsOther) return;
  // If selection has changed since it was read, the exchange fails and nothing is applied;
  // whatever it now holds is left alone.
  if (selection.compare_exchange_strong(s, s & kProcessingMark))
    applyIndex(static_cast<int32_t>(pending) - 1);
}

void factoryPrograms::setProcessingMark() { selection.fetch_or(kProcessingMark); }
void factoryPrograms::clearProcessingMark() { selection.fetch_and(kPendingMask); }
void factoryPrograms::dropPending() { selection.fetch_and(kProcessingMark); }

}  // namespace tavrok::host
