// A stand-in for the component core: every bridge operation records its
// call (name, handle, arguments) and answers what the test set up. Linked
// instead of the real core, it shows which operation each interface slot
// reaches and with what.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "vst3/abi/abi.h"

namespace tavrok::host::testing {

struct BridgeCall {
  std::string name;
  std::int32_t handle = 0;
  // The call's further arguments in order; pointers as their addresses,
  // floating-point values as they are.
  std::vector<double> args;
  std::vector<const void*> pointers;
};

struct FakeCore {
  std::vector<BridgeCall> calls;
  // Answers of the operations that decide an interface.
  std::int32_t programListCount = 0;
  std::int32_t hasMIDIMapping = 0;
  // The answer of every operation that answers a result code or a count.
  std::int32_t result = 0;
  double value = 0;
  // What BridgeFactoryProgramListInfo writes and answers.
  vst3::abi::ProgramListInfo programList{};
  std::int32_t programListResult = 0;
  // BridgeCreateInstance: whether it makes an object, and the next handle.
  bool createFails = false;
  std::int32_t nextHandle = 1;
  std::vector<std::int32_t> released;

  void Reset() { *this = FakeCore{}; }
};

FakeCore& Core();

}  // namespace tavrok::host::testing
