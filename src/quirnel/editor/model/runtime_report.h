// What the editor shows about the running script besides its text: the
// faults the engine counted while running it (how many, and where the first
// one happened) and the worst-case cost the compiler found (operations per
// sample and memory). The editor reads both through these two functions
// only; the processor's and the compile result's reports plug in here.
//
// Thread safety: ReadScriptFaults reads the processor's counters with atomic
// loads on the main thread; ReadScriptCost reads an immutable compiled
// script. Both are called from the editor's tick and compile on the main
// thread. [main-thread]
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace quirnel {
class ScriptProcessor;
struct Script;
}  // namespace quirnel

namespace quirnel::editor {

// Faults of the running script since it was installed: none while `count`
// is 0; otherwise the first fault's 1-based line and column in the script's
// source (0:0 when the engine could not place it).
struct ScriptFaults {
  uint64_t count = 0;
  int64_t line = 0;
  int64_t column = 0;

  friend bool operator==(const ScriptFaults&, const ScriptFaults&) = default;
};

// The compiler's worst case for one sample of a script: the operations a
// sample can take at most, and the bytes of memory the script holds.
struct ScriptCost {
  int64_t operations_per_sample = 0;
  int64_t memory_bytes = 0;

  friend bool operator==(const ScriptCost&, const ScriptCost&) = default;
};

// The processor's fault report for its active script. Until the engine
// counts faults this reports none.
ScriptFaults ReadScriptFaults(const quirnel::ScriptProcessor& processor);
// The compile result's worst case for `script`; nullopt where the compiler
// does not report one (then the status pane shows none).
std::optional<ScriptCost> ReadScriptCost(const quirnel::Script& script);

// The status pane's second line: "Worst case: N operations per sample, M
// bytes of memory" after a compile that reported a cost, and while faults
// occur "Faults: N, the first at (line:column)" (both joined by "; " when
// both apply); empty otherwise.
std::string StatusDetails(const std::optional<ScriptCost>& cost, const ScriptFaults& faults);

}  // namespace quirnel::editor
