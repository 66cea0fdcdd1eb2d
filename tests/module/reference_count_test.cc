// The shared reference count under concurrent use: hosts add and drop
// references from any thread, and exactly one release may end the object.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "component/core.h"
#include "component/fakes.h"
#include "component/interface/component_object.h"

namespace tavrok::component {
namespace {

TEST(ComponentReferenceCount, ConcurrentReferencesEndTheObjectOnce) {
  auto core = Core::New(std::make_unique<componenttest::RecordingProcessor>());
  ASSERT_TRUE(core.Ok());
  const std::weak_ptr<Core> component = core.value();
  ComponentObject* object = NewComponentObject(std::move(core.value()));
  ASSERT_NE(object, nullptr);
  void* parts[] = {object, &object->audio_processor, &object->edit_controller, &object->midi_mapping,
                   &object->programs};
  constexpr int kThreads = 4;
  constexpr int kRounds = 20000;
  // Each thread takes one reference up front and drops it at the end, so
  // the object outlives the rounds; the last of those drops ends it.
  for (int t = 0; t < kThreads; ++t) ComponentAddRef(object);
  ComponentRelease(object);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&parts, t] {
      void* mine = parts[t % 5];
      auto* unknown = static_cast<abi::FUnknown*>(mine);
      for (int i = 0; i < kRounds; ++i) {
        void* p = parts[(t + i) % 5];
        static_cast<abi::FUnknown*>(p)->vtbl->addRef(p);
        static_cast<abi::FUnknown*>(p)->vtbl->release(p);
      }
      unknown->vtbl->release(mine);
    });
  }
  for (std::thread& thread : threads) thread.join();
  EXPECT_TRUE(component.expired());
}

}  // namespace
}  // namespace tavrok::component
