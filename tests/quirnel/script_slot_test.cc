#include "quirnel/script_slot.h"

#include <gtest/gtest.h>

namespace quirnel {
namespace {

std::shared_ptr<Script> MakeScript(const std::string& source) {
  auto s = std::make_shared<Script>();
  s->source = source;
  return s;
}

TEST(ScriptSlotTest, APinnedScriptOutlivesItsReplacement) {
  ScriptSlot slot;
  std::shared_ptr<Script> a = MakeScript("a");
  std::weak_ptr<Script> first = a;
  slot.Publish(std::move(a));
  Script* pinned = slot.Pin();
  EXPECT_EQ(pinned->source, "a");

  slot.Publish(MakeScript("b"));
  EXPECT_FALSE(first.expired());  // still in use by the block
  EXPECT_EQ(pinned->source, "a");
  EXPECT_EQ(slot.RetiredCount(), 1u);

  slot.Unpin();
  EXPECT_FALSE(first.expired());  // freed only by a replacing thread
  slot.Publish(MakeScript("c"));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(slot.RetiredCount(), 0u);
}

TEST(ScriptSlotTest, UnpinnedScriptsAreFreedAtOnce) {
  ScriptSlot slot;
  std::shared_ptr<Script> a = MakeScript("a");
  std::weak_ptr<Script> watch = a;
  slot.Publish(std::move(a));
  slot.Publish(nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(slot.Pin(), nullptr);
  slot.Unpin();
  EXPECT_EQ(slot.Current(), nullptr);
}

TEST(ScriptSlotTest, ViewersKeepTheirCopyAlive) {
  ScriptSlot slot;
  slot.Publish(MakeScript("a"));
  std::shared_ptr<Script> viewed = slot.Current();
  slot.Publish(MakeScript("b"));
  EXPECT_EQ(viewed->source, "a");
  EXPECT_EQ(slot.Current()->source, "b");
}

}  // namespace
}  // namespace quirnel
