/*
 * Offers a processor's programs as a list parameter whose plain value is the program index, and
 * carries selections to the processor. SelectFromController either applies a choice at once or
 * parks it in selection_, where ApplyPending picks it up at the start of a block. The processing
 * mark decides between the two, and compare-and-swap makes sure a decision based on an outdated
 * mark is never carried out.
 */
#include "component/factory_programs.h"

#include <cmath>
#include <limits>
#include <vector>

#include "base/format.h"
#include "framework/param/builder.h"
#include "vst3/errors.h"

namespace tavrok::component {

base::Result<std::unique_ptr<FactoryPrograms>> FactoryPrograms::New(plugin::FactoryProgramProvider& provider,
                                                                    param::Registry* registry) {
  plugin::FactoryProgramList list = provider.FactoryPrograms();
  const size_t count = list.names.size();
  // The default index must lie below the count, so an empty list is refused too. The upper bound
  // keeps index + 1 clear of the mark bit: the largest index is 2147483646, which is stored as
  // 2147483647, exactly kPendingMask.
  if (registry == nullptr || list.id < 0 || list.name.empty() ||
      count > static_cast<size_t>(std::numeric_limits<int32_t>::max()) || list.default_index < 0 ||
      static_cast<size_t>(list.default_index) >= count) {
    return base::Errorf("invalid factory program list: %w", vst3::err_invalid_argument);
  }
  std::vector<param::ChoiceOption> options;
  options.reserve(count);
  for (size_t i = 0; i < count; ++i) {
    if (list.names[i].empty()) {
      return base::Errorf("empty name for factory program %d: %w", i, vst3::err_invalid_argument);
    }
    options.push_back(param::ChoiceOption{static_cast<double>(i), list.names[i], {}});
  }
  // A one-program list has equal minimum and maximum, which validation
  // refuses; such a parameter still works, so the result is not looked at.
  param::BuildResult built = param::Choice(list.parameter_id, "Program", std::move(options))
                                 .Default(list.default_index)
                                 .Flags(param::kCanAutomate | param::kIsList | param::kIsProgramChange)
                                 .TryBuild();
  if (base::Error err = registry->Add({built.param})) {
    return base::Errorf("register factory program parameter: %w", err);
  }
  return std::unique_ptr<FactoryPrograms>(
      new FactoryPrograms(provider, std::move(list), std::move(built.param)));
}

FactoryPrograms::FactoryPrograms(plugin::FactoryProgramProvider& owner, plugin::FactoryProgramList list,
                                 std::shared_ptr<param::Parameter> program_parameter)
    : provider_(owner), program_list_(std::move(list)), parameter_(std::move(program_parameter)) {}

std::optional<int32_t> FactoryPrograms::Index(double value) const {
  // Converting NaN or an infinity to an integer is undefined, so they are stopped before the cast.
  if (!std::isfinite(value)) return std::nullopt;
  return static_cast<int32_t>(parameter_->Denormalize(value));
}

void FactoryPrograms::ApplyIndex(int32_t i) {
  // The parameter's own value tells which program is current, so selecting that one again does not
  // reload it.
  if (i == static_cast<int32_t>(parameter_->Denormalize(parameter_->GetNormalized()))) return;
  provider_.ApplyFactoryProgram(i);
  parameter_->SetPlain(i);
}

base::Error FactoryPrograms::SelectFromController(double value) {
  const std::optional<int32_t> n = Index(value);
  if (!n) return vst3::err_invalid_argument;
  uint32_t s = selection_.load();
  while (true) {
    if ((s & kProcessingMark) != 0) {
      // Program 2 is stored as 3 with bit 31 set, 0x80000003. A later selection overwrites one
      // still waiting.
      const uint32_t pending = (static_cast<uint32_t>(*n) + 1) | kProcessingMark;
      if (selection_.compare_exchange_weak(s, pending)) return base::Error();
    } else if (selection_.compare_exchange_weak(s, 0)) {
      ApplyIndex(*n);
      return base::Error();
    }
  }
}

void FactoryPrograms::ApplyPending(std::span<const process::ParameterChange> changes) {
  uint32_t s = selection_.load();
  const uint32_t pending = s & kPendingMask;
  if (pending == 0) return;
  bool selects_other = false;
  for (const process::ParameterChange& change : changes) {
    if (change.param_id != program_list_.parameter_id) continue;
    const std::optional<int32_t> n = Index(change.value);
    if (!n) continue;
    if (static_cast<uint32_t>(*n) + 1 == pending) {
      // The block's own change selects the program when it is applied.
      selection_.compare_exchange_strong(s, s & kProcessingMark);
      return;
    }
    selects_other = true;
  }
  // When the block names only other programs, the pending one stays stored for a later block.
  if (selects_other) return;
  // Fails if `selection_` changed since it was loaded; a newer choice then stays pending for the
  // next block instead of being lost.
  if (selection_.compare_exchange_strong(s, s & kProcessingMark))
    ApplyIndex(static_cast<int32_t>(pending) - 1);
}

void FactoryPrograms::SetProcessingMark() { selection_.fetch_or(kProcessingMark); }
void FactoryPrograms::ClearProcessingMark() { selection_.fetch_and(kPendingMask); }
void FactoryPrograms::DropPending() { selection_.fetch_and(kProcessingMark); }

}  // namespace tavrok::component
