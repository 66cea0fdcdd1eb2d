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
#include "quirnel/default_script.h"
#include "quirnel/processor.h"

namespace {

constexpr uint32_t kParameterId = 0;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  quirnel::ScriptProcessor processor;
  tavrok::param::BuildResult built = tavrok::param::New(kParameterId, "Program").Steps(1).TryBuild();
  if (built.error || processor.GetParameters()->Add({built.param})) __builtin_trap();
  built.param->SetNormalized(0.0);
  if (processor.SetScript(quirnel::kDefaultScript)) __builtin_trap();

  const std::shared_ptr<quirnel::Script> script_before = processor.Active();
  const double value_before = built.param->GetNormalized();

  tavrok::state::Manager manager(processor.GetParameters(), {},
                                 [&](base::Reader& reader, std::span<tavrok::state::StateValue> values) {
                                   return processor.LoadCustomStateWithValues(reader, values);
                                 });
  base::MemoryReader reader(std::span<const uint8_t>(data, size));
  base::Error err = manager.Load(reader);

  // The loader is registered, so this sentinel can never be the answer.
  if (err.Is(tavrok::state::err_no_custom_loader)) __builtin_trap();
  if (err) {
    if (processor.Active() != script_before) __builtin_trap();
    // Bit-exact: the value cell must not have been written at all.
    if (built.param->GetNormalized() != value_before) __builtin_trap();
    if (processor.StateVersion() != 0) __builtin_trap();
  }
  return 0;
}
