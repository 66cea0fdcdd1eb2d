#include "quirnel/editor/model/runtime_report.h"

#include <memory>

#include "base/format.h"
#include "engine/script.h"
#include "quirnel/processor.h"

namespace quirnel::editor {

ScriptFaults ReadScriptFaults(const quirnel::ScriptProcessor& processor) {
  const std::shared_ptr<quirnel::Script> active = processor.Active();
  // The tally alone is lock-free; the report (which places the first fault)
  // is built only once there is one to place.
  if (active == nullptr || active->Faults().Samples() == 0) return {};
  const quirnel::FaultReport report = active->ReportFaults();
  return {report.samples, report.at.line, report.at.column};
}

std::optional<ScriptCost> ReadScriptCost(const quirnel::Script& script) {
  return ScriptCost{script.worst_case_operations, script.memory_cells * static_cast<int64_t>(sizeof(double))};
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
