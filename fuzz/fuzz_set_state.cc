// Arbitrary bytes as a component state: the built bundle is loaded once,
// one live instance takes every input through IComponent::setState and then
// processes a block. Whatever the bytes, nothing may crash, leak or leave
// the instance unusable; an image it accepts must save and load again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"

namespace {

namespace abi = tavrok::vst3::abi;

constexpr int32_t kBlock = 64;

[[noreturn]] void Die(const char* what) {
  std::fprintf(stderr, "fuzz_set_state: %s\n", what);
  std::abort();
}

// The module, instance and processing stay alive for the whole run.
struct Rig {
  std::unique_ptr<vsthost::Module> module;
  std::unique_ptr<vsthost::Instance> instance;
  std::unique_ptr<vsthost::Processing> processing;
};

Rig& TheRig() {
  static Rig* rig = [] {
    auto* made = new Rig;
    auto module = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
    if (!module) Die(module.error().Message().c_str());
    made->module = std::move(module).value();
    auto instance = vsthost::Instance::Create(*made->module);
    if (!instance) Die(instance.error().Message().c_str());
    made->instance = std::move(instance).value();
    if (made->instance->Initialize()) Die("initialize failed");
    made->processing = std::make_unique<vsthost::Processing>(*made->instance);
    if (made->processing->Start(48000, kBlock)) Die("start failed");
    return made;
  }();
  return *rig;
}

void ProcessOneBlock(Rig& rig) {
  std::vector<float> left(kBlock), right(kBlock);
  for (int32_t i = 0; i < kBlock; ++i) {
    left[static_cast<size_t>(i)] = static_cast<float>(i % 9) * 0.25f - 1.0f;
    right[static_cast<size_t>(i)] = -left[static_cast<size_t>(i)];
  }
  const std::span<const float> in[2] = {left, right};
  const std::span<float> out[2] = {left, right};
  if (rig.processing->Process(kBlock, in, out)) Die("process failed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Rig& rig = TheRig();
  abi::IComponent* component = rig.instance->Component();
  vsthost::MemoryStream input(std::vector<uint8_t>(data, data + size));
  const abi::tresult loaded = component->vtbl->setState(component, input.Stream());
  if (loaded != abi::kResultOk && loaded != abi::kResultFalse) Die("setState answered neither ok nor false");
  if (input.Refs().Count() != 1) Die("setState kept a reference to the stream");
  ProcessOneBlock(rig);
  if (loaded == abi::kResultOk) {
    vsthost::MemoryStream saved;
    if (component->vtbl->getState(component, saved.Stream()) != abi::kResultOk) Die("getState failed");
    vsthost::MemoryStream again(saved.Bytes());
    if (component->vtbl->setState(component, again.Stream()) != abi::kResultOk) {
      Die("a saved state did not load again");
    }
    ProcessOneBlock(rig);
  }
  return 0;
}
