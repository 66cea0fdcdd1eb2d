// The interface layer's createComponent, for tests of the core alone: hands
// out a distinct dummy object per handle and remembers the last handle.
#include "host/create_component_stub.h"

#include <cstdint>

namespace hosttest {

std::int32_t lastCreatedHandle = 0;
bool failCreateComponent = false;

namespace {
char objects[4096];
}  // namespace

}  // namespace hosttest

extern "C" void* createComponent(std::int32_t handle) {
  if (hosttest::failCreateComponent) return nullptr;
  hosttest::lastCreatedHandle = handle;
  return &hosttest::objects[static_cast<unsigned>(handle) % sizeof(hosttest::objects)];
}
