/*
 * Exercises the ownership rules of a script slot. Publish puts an installation in place, Pin and
 * Unpin bracket a stretch of use through a raw pointer, and Current hands out the script itself as
 * a shared_ptr. The first two tests move their own strong reference into the slot and keep a
 * weak_ptr, so its expiry shows when the slot lets go.
 */
#include "quirnel/script_slot.h"

#include <gtest/gtest.h>

namespace quirnel {
namespace {

std::shared_ptr<Installation> MakeInstallation(const std::string& source) {
  auto installation = std::make_shared<Installation>();
  installation->script = std::make_shared<Script>();
  installation->script->source = source;
  return installation;
}

TEST(ScriptSlotTest, APinnedScriptOutlivesItsReplacement) {
  ScriptSlot slot;
  std::shared_ptr<Installation> a = MakeInstallation("a");
  std::weak_ptr<Installation> first = a;
  slot.Publish(std::move(a));
  Installation* pinned = slot.Pin();
  EXPECT_EQ(pinned->script->source, "a");
  EXPECT_TRUE(slot.IsActive(pinned));

  slot.Publish(MakeInstallation("b"));
  EXPECT_FALSE(first.expired());  // still in use by the block
  EXPECT_FALSE(slot.IsActive(pinned));
  EXPECT_EQ(pinned->script->source, "a");
  EXPECT_EQ(slot.RetiredCount(), 1u);

  slot.Unpin();
  EXPECT_FALSE(first.expired());  // freed only by a replacing thread
  // With nothing pinned, this call frees a from the retired list, so the count drops from 1 to 0.
  slot.Publish(MakeInstallation("c"));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(slot.RetiredCount(), 0u);
}

TEST(ScriptSlotTest, UnpinnedScriptsAreFreedAtOnce) {
  ScriptSlot slot;
  std::shared_ptr<Installation> a = MakeInstallation("a");
  std::weak_ptr<Installation> watch = a;
  slot.Publish(std::move(a));
  // Pass-through is an installation with a null script, so Pin still returns an object while
  // Current returns null.
  slot.Publish(std::make_shared<Installation>());  // pass-through
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(slot.Pin()->script, nullptr);
  slot.Unpin();
  EXPECT_EQ(slot.Current(), nullptr);
}

TEST(ScriptSlotTest, ViewersKeepTheirCopyAlive) {
  ScriptSlot slot;
  slot.Publish(MakeInstallation("a"));
  std::shared_ptr<Script> viewed = slot.Current();
  slot.Publish(MakeInstallation("b"));
  EXPECT_EQ(viewed->source, "a");
  EXPECT_EQ(slot.Current()->source, "b");
}

}  // namespace
}  // namespace quirnel
