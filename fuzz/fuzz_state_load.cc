// Loads arbitrary bytes as a script processor's state. It must never crash,
// and a load that fails must leave the processor as it was: the parameter
// keeps its value and the active script stays the same object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/io.h"
#include "framework/param/builder.h"
#include "framework/state/errors.h"
#include "framework/state/manager.h"
#include "quirnel/processor.h"

namespace {

constexpr const char* kScript =
    "var\n"
    "  Temp : Array [0..1] of Double;\n"
    "\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    " // simple lowpass filter\n"
    " Data := 0.1 * Data + 0.9 * Temp[Channel];\n"
    " Temp[Channel] := Data;\n"
    "end;";

constexpr uint32_t kParameterID = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quirnel::processor processor;
  tavrok::param::BuildResult built = tavrok::param::New(kParameterID, "Program").Steps(1).TryBuild();
  if (built.error || processor.GetParameters()->Add({built.param})) __builtin_trap();
  built.param->SetNormalized(0.0);
  if (processor.setScript(kScript)) __builtin_trap();

  const std::shared_ptr<quirnel::script> scriptBefore = processor.active();
  const double valueBefore = built.param->GetNormalized();

  tavrok::state::Manager manager(processor.GetParameters(), {},
                                 [&](base::Reader& reader) { return processor.LoadCustomState(reader); });
  base::MemoryReader reader(std::span<const uint8_t>(data, size));
  base::Error err = manager.Load(reader);

  // The loader is registered, so this sentinel can never be the answer.
  if (err.Is(tavrok::state::ErrNoCustomLoader)) __builtin_trap();
  if (err) {
    if (processor.active() != scriptBefore) __builtin_trap();
    // Bit-exact: the value cell must not have been written at all.
    if (built.param->GetNormalized() != valueBefore) __builtin_trap();
    if (processor.stateVersion() != 0) __builtin_trap();
  }
  return 0;
}
