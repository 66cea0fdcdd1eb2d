// Product registration. It runs from a static initialiser, so the loader
// finishes it before the host can resolve any entry point: every entry point
// sees the registered product without waiting.
#include <memory>

#include "component/class_registry.h"
#include "quirnel/editor/host/host_editor.h"
#include "quirnel/processor.h"

namespace {

// The maker's web address, shown by hosts beside the vendor name.
constexpr char kMakerUrl[] = "https://orvane.audio";

// [main-thread] at load time. A product that cannot be registered is a
// build fault; RegisterOrAbort reports it and stops the module.
const bool kRegistered = [] {
  tavrok::component::Product product{
      "VST Quirnel",
      tavrok::component::FactoryInfo{"Orvane", kMakerUrl, ""},
      {std::make_shared<quirnel::Effect>(&quirnel::editor::NewHostEditor)},
  };
  product.RegisterOrAbort();
  return true;
}();

}  // namespace
