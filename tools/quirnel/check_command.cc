#include <iostream>

#include "base/format.h"
#include "commands.h"
#include "script_source.h"

namespace quirnel::cli {

std::string CostLine(const Script& script) {
  // A frame script's worst case is that of one call, which takes a frame.
  return base::Sprintf("worst case: %d operations per %s (limit %d); memory: %d cells (%d bytes)",
                       script.worst_case_operations, script.entry == EntryKind::kFrame ? "frame" : "sample",
                       kMaxOperationsPerSample, script.memory_cells,
                       script.memory_cells * static_cast<int64_t>(sizeof(double)));
}

// quirnel check FILE...: compiles each script and reports each result; the
// mistakes on standard error, where an editor reading the output finds them.
// A script that compiles gets a second line with what it costs: the most
// operations one sample can take and the memory its variables take.
int CheckCommand(const Arguments& args, std::ostream& out, std::ostream& err) {
  if (args.empty()) {
    err << UsageOf("check");
    return 2;
  }
  int status = 0;
  for (const std::string& path : args) {
    if (const std::optional<ScriptSource> script = LoadScript("check", path, err)) {
      out << path << ": Succesfully compiled\n" << CostLine(script->compiled) << "\n";
    } else {
      status = 1;
    }
  }
  return status;
}

}  // namespace quirnel::cli
