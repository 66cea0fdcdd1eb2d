// Controls of the test stand-in for the interface layer's createComponent.
#pragma once

#include <cstdint>

namespace hosttest {

// The handle of the last object createComponent made.
extern std::int32_t lastCreatedHandle;
// When set, createComponent answers null like a failed allocation.
extern bool failCreateComponent;

}  // namespace hosttest
