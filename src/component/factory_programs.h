// A processor's factory programs as the core keeps them: a program-change
// parameter in the processor's registry and the selection protocol that
// applies a program either at once (processing off) or on the audio thread
// at the start of the next block (processing on).
//
// `selection` is the only state the controller and audio threads share for
// program changes: bit 31 is the processing mark, bits 0-30 the pending
// selection as program index + 1 (0 for none). It changes only by
// compare-and-swap and atomic bit operations, so a selection is applied on
// exactly one thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>

#include "base/result.h"
#include "framework/param/parameter.h"
#include "framework/param/registry.h"
#include "framework/plugin/processor.h"
#include "framework/process/parameter_changes.h"

namespace tavrok::component {

class FactoryPrograms {
 public:
  // Validates the provider's list, makes the program parameter and adds it
  // to `registry`. [main-thread]
  static base::Result<std::unique_ptr<FactoryPrograms>> New(plugin::FactoryProgramProvider& provider,
                                                            param::Registry* registry);

  const plugin::FactoryProgramList& List() const { return program_list_; }
  uint32_t ParameterId() const { return program_list_.parameter_id; }

  // The program a normalised value of the program parameter names; absent
  // for NaN and infinities. [thread-safe]
  std::optional<int32_t> Index(double value) const;
  // Selects program `i` unless it is the current one. [thread-safe] on the
  // thread that owns the selection (see the class comment).
  void ApplyIndex(int32_t i);

  // A selection from the controller: pending while processing is on,
  // applied at once otherwise. "invalid argument" for NaN and infinities.
  // [main-thread]
  base::Error SelectFromController(double value);
  // Takes over a pending selection at the start of a block, given the
  // block's changes in arrival order. [audio-thread]
  void ApplyPending(std::span<const process::ParameterChange> changes);

  // [thread-safe]
  void SetProcessingMark();
  void ClearProcessingMark();  // keeps a pending selection
  void DropPending();          // keeps the processing mark
  uint32_t SelectionBits() const { return selection_.load(); }

 private:
  FactoryPrograms(plugin::FactoryProgramProvider& provider, plugin::FactoryProgramList list,
                  std::shared_ptr<param::Parameter> parameter);

  static constexpr uint32_t kProcessingMark = 1u << 31;
  static constexpr uint32_t kPendingMask = kProcessingMark - 1;

  plugin::FactoryProgramProvider& provider_;
  plugin::FactoryProgramList program_list_;
  std::shared_ptr<param::Parameter> parameter_;
  std::atomic<uint32_t> selection_{0};
};

}  // namespace tavrok::component
