/*
 * Checks that EventQueue keeps MIDI events sorted by offset within a reserved capacity, and that
 * EventBuffer clears its input and output queues together. The tests build events with At, pass
 * them to Add and mostly read the order back through Contents. Reserve has to come before Add,
 * because adding does not grow the queue: a refused event returns false and raises the dropped
 * count. Clearing keeps the capacity, so the same storage serves block after block.
 */
#include "framework/midi/event_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <vector>

#include "framework/support/allocation_counter.h"

namespace tavrok::midi {
namespace {

using testing::ElementsAre;

Event At(int32_t offset, uint8_t tag = 0) {
  Event e;
  e.type = EventType::kNoteOn;
  e.offset = offset;
  e.data1 = tag;
  return e;
}

// Offsets and tags, so equal offsets show their order.
std::vector<std::pair<int32_t, int>> Contents(const EventQueue& q) {
  std::vector<std::pair<int32_t, int>> out;
  for (const Event& e : q.Events()) out.emplace_back(e.offset, e.data1);
  return out;
}

TEST(EventQueueTest, KeepsOffsetOrderAndArrivalOrderWithinAnOffset) {
  EventQueue q;
  q.Reserve(8);
  for (auto [offset, tag] : {std::pair{5, 1}, {2, 2}, {5, 3}, {0, 4}})
    ASSERT_TRUE(q.Add(At(offset, uint8_t(tag))));
  EXPECT_THAT(Contents(q), ElementsAre(std::pair{0, 4}, std::pair{2, 2}, std::pair{5, 1}, std::pair{5, 3}));
}

TEST(EventQueueTest, InsertsBetweenEqualRunsAndAtTheFront) {
  EventQueue q;
  q.Reserve(8);
  // The fifth event (1, 5) must land behind the run of ones and before the threes, (-2, 6) ahead
  // of everything, and (2, 8) between two runs that are already complete.
  for (auto [offset, tag] : {std::pair{1, 1}, {1, 2}, {3, 3}, {3, 4}, {1, 5}, {-2, 6}, {3, 7}, {2, 8}}) {
    ASSERT_TRUE(q.Add(At(offset, uint8_t(tag))));
  }
  EXPECT_THAT(Contents(q), ElementsAre(std::pair{-2, 6}, std::pair{1, 1}, std::pair{1, 2}, std::pair{1, 5},
                                       std::pair{2, 8}, std::pair{3, 3}, std::pair{3, 4}, std::pair{3, 7}));
}

TEST(EventQueueTest, AFullQueueDropsAndCounts) {
  EventQueue q;
  q.Reserve(2);
  const size_t capacity = q.Capacity();  // at least 2
  for (size_t i = 0; i < capacity; ++i) ASSERT_TRUE(q.Add(At(static_cast<int32_t>(10 + i))));
  // A full queue refuses by arrival, not by offset: offset 0 would sort first, yet it does not
  // push out a stored event.
  EXPECT_FALSE(q.Add(At(0, 99)));
  EXPECT_FALSE(q.Add(At(50, 98)));
  EXPECT_EQ(q.Size(), capacity);
  EXPECT_EQ(q.Dropped(), 2);
  EXPECT_EQ(q.Events().front().offset, 10);  // the dropped early event did not displace one
  EXPECT_EQ(q.Capacity(), capacity);

  q.Clear();
  EXPECT_TRUE(q.Empty());
  EXPECT_EQ(q.Dropped(), 0);
  EXPECT_EQ(q.Capacity(), capacity);
}

TEST(EventQueueTest, AnUnreservedQueueTakesNothing) {
  EventQueue q;
  EXPECT_FALSE(q.Add(At(0)));
  EXPECT_EQ(q.Dropped(), 1);
}

TEST(EventQueueTest, ReserveKeepsEventsAndNeverShrinks) {
  EventQueue q;
  q.Reserve(4);
  ASSERT_TRUE(q.Add(At(3, 1)));
  ASSERT_TRUE(q.Add(At(1, 2)));
  q.Reserve(100);
  EXPECT_GE(q.Capacity(), 100u);
  q.Reserve(1);
  EXPECT_GE(q.Capacity(), 100u);
  EXPECT_THAT(Contents(q), ElementsAre(std::pair{1, 2}, std::pair{3, 1}));
}

TEST(EventQueueTest, AppendAllEventsLeavesTheQueue) {
  EventQueue q;
  q.Reserve(4);
  ASSERT_TRUE(q.Add(At(4, 1)));
  ASSERT_TRUE(q.Add(At(2, 2)));
  // Starts with a later offset than the queued ones, to show that appending does not sort the
  // list: 100 stays in front of 2 and 4.
  std::vector<Event> list = {At(100, 7)};
  q.AppendAllEvents(list);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].data1, 7);
  EXPECT_EQ(list[1].offset, 2);
  EXPECT_EQ(list[2].offset, 4);
  EXPECT_EQ(q.Size(), 2u);
}

TEST(EventQueueTest, AudioThreadCallsDoNotAllocateOnceReserved) {
  EventBuffer buffer;
  buffer.ReserveInputEvents(64);
  buffer.ReserveOutputEvents(64);
  std::vector<Event> list;
  list.reserve(64);
  // Created after all the reserving, so the set-up allocations are over before counting starts.
  testing_alloc::AllocationCounter allocations;
  for (int block = 0; block < 3; ++block) {
    for (int32_t i = 0; i < 64; ++i) {
      // Descending offsets put each input event in front of those already stored, while the output
      // events arrive in order and go to the end.
      ASSERT_TRUE(buffer.Input().Add(At(63 - i)));
      ASSERT_TRUE(buffer.Output().Add(At(i)));
    }
    list.clear();
    buffer.Output().AppendAllEvents(list);
    // AppendAllEvents leaves the output queue filled, so without this the next block's 64 events
    // might not fit.
    buffer.ClearAll();
  }
  EXPECT_EQ(allocations.Count(), 0);
}

TEST(EventBufferTest, ClearAllEmptiesBothAndKeepsTheirCapacity) {
  EventBuffer buffer;
  buffer.ReserveInputEvents(4);
  buffer.ReserveOutputEvents(64);
  const size_t in_capacity = buffer.Input().Capacity();
  const size_t out_capacity = buffer.Output().Capacity();
  ASSERT_GE(out_capacity, 64u);
  for (int32_t i = 0; i < 64; ++i) ASSERT_TRUE(buffer.Output().Add(At(i)));
  ASSERT_TRUE(buffer.Input().Add(At(0)));
  buffer.ClearAll();
  EXPECT_TRUE(buffer.Input().Empty());
  EXPECT_TRUE(buffer.Output().Empty());
  EXPECT_EQ(buffer.Input().Capacity(), in_capacity);
  EXPECT_EQ(buffer.Output().Capacity(), out_capacity);
}

}  // namespace
}  // namespace tavrok::midi
