#include <algorithm>

#include "engine/script.h"

namespace quirnel {

double script::sample(int64_t channel, double input) noexcept {
  double* c = cells.data();
  c[0] = static_cast<double>(channel);
  c[1] = input;
  std::fill(c + firstLocal, c + cells.size(), 0.0);
  return runProgram(compiled, c) ? c[1] : input;
}

}  // namespace quirnel
