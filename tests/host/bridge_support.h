// Making components through the bridge: a registered test class whose
// processors the test supplies, and release at the end of the test.
#pragma once

#include <functional>
#include <memory>

#include "framework/plugin/info.h"
#include "host/bridge.h"
#include "host/class_registry.h"
#include "host/create_component_stub.h"

namespace hosttest {

class TestPlugin : public tavrok::plugin::Plugin {
 public:
  TestPlugin(std::string id, std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker)
      : make(std::move(maker)) {
    info.ID = std::move(id);
    info.Name = "Test Effect";
  }
  std::unique_ptr<tavrok::plugin::Processor> CreateProcessor() override { return make ? make() : nullptr; }
  tavrok::plugin::Info GetInfo() const override { return info; }

  std::function<std::unique_ptr<tavrok::plugin::Processor>()> make;
  tavrok::plugin::Info info;
};

// Registers one class that makes `maker`'s processors and answers its
// class identifier.
inline std::array<uint8_t, 16> registerTestClass(
    std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
  auto p = std::make_shared<TestPlugin>("dev.tavrok.test", std::move(maker));
  const auto cid = p->GetInfo().generateDeterministicUID();
  if (tavrok::host::RegisterClasses({p})) return {};
  return cid;
}

// A component made through BridgeCreateInstance, released when it goes.
class BridgeComponent {
 public:
  explicit BridgeComponent(std::function<std::unique_ptr<tavrok::plugin::Processor>()> maker) {
    const auto cid = registerTestClass(std::move(maker));
    object = BridgeCreateInstance(reinterpret_cast<const char*>(cid.data()));
    handle = object != nullptr ? lastCreatedHandle : 0;
  }
  ~BridgeComponent() { release(); }
  BridgeComponent(const BridgeComponent&) = delete;
  BridgeComponent& operator=(const BridgeComponent&) = delete;

  void release() {
    if (handle != 0) BridgeReleaseComponent(handle);
    handle = 0;
  }

  void* object = nullptr;
  std::int32_t handle = 0;
};

}  // namespace hosttest
