#include "quirnel/script_slot.h"

#include <gtest/gtest.h>

namespace quirnel {
namespace {

std::shared_ptr<script> makeScript(const std::string& source) {
  auto s = std::make_shared<script>();
  s->source = source;
  return s;
}

TEST(ScriptSlotTest, APinnedScriptOutlivesItsReplacement) {
  scriptSlot slot;
  std::shared_ptr<script> a = makeScript("a");
  std::weak_ptr<script> first = a;
  slot.publish(std::move(a));
  script* pinned = slot.pin();
  EXPECT_EQ(pinned->source, "a");

  slot.publish(makeScript("b"));
  EXPECT_FALSE(first.expired());  // still in use by the block
  EXPECT_EQ(pinned->source, "a");
  EXPECT_EQ(slot.retiredCount(), 1u);

  slot.unpin();
  EXPECT_FALSE(first.expired());  // freed only by a replacing thread
  slot.publish(makeScript("c"));
  EXPECT_TRUE(first.expired());
  EXPECT_EQ(slot.retiredCount(), 0u);
}

TEST(ScriptSlotTest, UnpinnedScriptsAreFreedAtOnce) {
  scriptSlot slot;
  std::shared_ptr<script> a = makeScript("a");
  std::weak_ptr<script> watch = a;
  slot.publish(std::move(a));
  slot.publish(nullptr);
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(slot.pin(), nullptr);
  slot.unpin();
  EXPECT_EQ(slot.current(), nullptr);
}

TEST(ScriptSlotTest, ViewersKeepTheirCopyAlive) {
  scriptSlot slot;
  slot.publish(makeScript("a"));
  std::shared_ptr<script> viewed = slot.current();
  slot.publish(makeScript("b"));
  EXPECT_EQ(viewed->source, "a");
  EXPECT_EQ(slot.current()->source, "b");
}

}  // namespace
}  // namespace quirnel
