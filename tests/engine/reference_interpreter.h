// A deliberately plain interpreter of the compiled instruction list: one
// switch over the wide records, an explicit stack of 64 values, every rule
// written out the long way. It is the yardstick for the evaluator's
// translated form, so it shares no code with it.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/script.h"

namespace quirnel::testing {

struct ReferenceRun {
  double output = 0.0;
  bool faulted = false;
  // The program needed more than 64 stack values or left the stack in an
  // impossible state; a compiled program never does.
  bool broken = false;
};

// Runs `code` once over `cells` as the evaluator must: parameters placed,
// locals cleared (up to `local_end` when that is not -1: host values lie
// beyond), stores before a fault kept.
ReferenceRun ReferenceSample(const std::vector<Instruction>& code, std::vector<double>& cells,
                             int64_t first_local, int64_t channel, double input, int64_t local_end = -1);

// The same for a frame program: left and right in cells 0 and 1, both
// given back unchanged when the run faults.
struct ReferenceFrameRun {
  double left = 0.0;
  double right = 0.0;
  bool faulted = false;
  bool broken = false;
};
ReferenceFrameRun ReferenceFrame(const std::vector<Instruction>& code, std::vector<double>& cells,
                                 int64_t first_local, double left, double right, int64_t local_end = -1);

}  // namespace quirnel::testing
