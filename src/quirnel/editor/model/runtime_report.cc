#include "quirnel/editor/model/runtime_report.h"

#include "base/format.h"
#include "quirnel/processor.h"

namespace quirnel::editor {

ScriptFaults ReadScriptFaults(const quirnel::ScriptProcessor& /*processor*/) {
  // The engine does not count faults yet: nothing to show.
  return {};
}

std::optional<ScriptCost> ReadScriptCost(const quirnel::Script& /*script*/) {
  // The compile result does not carry its worst case yet.
  return std::nullopt;
}

std::string StatusDetails(const std::optional<ScriptCost>& cost, const ScriptFaults& faults) {
  std::string out;
  if (cost) {
    out = base::Sprintf("Worst case: %d operations per sample, %d bytes of memory",
                        cost->operations_per_sample, cost->memory_bytes);
  }
  if (faults.count > 0) {
    if (!out.empty()) out += "; ";
    out += base::Sprintf("Faults: %d, the first at (%d:%d)", faults.count, faults.line, faults.column);
  }
  return out;
}

}  // namespace quirnel::editor
