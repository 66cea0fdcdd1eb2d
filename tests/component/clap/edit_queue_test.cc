// The ring that carries the editor's edits to the thread that sends them:
// order kept, gestures kept whole when it fills up, and one producer with
// one consumer on two threads.
#include "component/clap/edit_queue.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

namespace tavrok::component::clap {
namespace {

std::vector<Edit> Drain(EditQueue& queue) {
  std::vector<Edit> out;
  Edit edit;
  while (queue.Pop(edit)) out.push_back(edit);
  return out;
}

TEST(EditQueue, GivesTheEditsBackInOrder) {
  auto queue = std::make_unique<EditQueue>();
  EXPECT_TRUE(queue->Push({EditKind::kBegin, 3, 0}));
  EXPECT_TRUE(queue->Push({EditKind::kValue, 3, 0.25}));
  EXPECT_TRUE(queue->Push({EditKind::kValue, 3, 0.5}));
  EXPECT_TRUE(queue->Push({EditKind::kEnd, 3, 0}));
  EXPECT_TRUE(queue->Push({EditKind::kValue, 7, 1.0}));  // a value without a gesture
  const std::vector<Edit> got = Drain(*queue);
  ASSERT_EQ(got.size(), 5u);
  const EditKind kinds[] = {EditKind::kBegin, EditKind::kValue, EditKind::kValue, EditKind::kEnd,
                            EditKind::kValue};
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i].kind, kinds[i]) << i;
  EXPECT_EQ(got[2].value, 0.5);
  EXPECT_EQ(got[4].id, 7u);
  Edit edit;
  EXPECT_FALSE(queue->Pop(edit));
}

TEST(EditQueue, AFullRingStillClosesItsOpenGesturesAndDropsUnopenedEnds) {
  auto queue = std::make_unique<EditQueue>();
  ASSERT_TRUE(queue->Push({EditKind::kBegin, 1, 0}));
  ASSERT_TRUE(queue->Push({EditKind::kBegin, 2, 0}));
  size_t values = 0;
  while (queue->Push({EditKind::kValue, 1, 0.5})) ++values;
  // Room is left for exactly the two ends.
  EXPECT_EQ(values, EditQueue::kCapacity - 4);
  EXPECT_FALSE(queue->Push({EditKind::kBegin, 3, 0}));
  EXPECT_FALSE(queue->Push({EditKind::kEnd, 3, 0}));  // its begin was refused
  EXPECT_TRUE(queue->Push({EditKind::kEnd, 2, 0}));
  EXPECT_TRUE(queue->Push({EditKind::kEnd, 1, 0}));
  EXPECT_FALSE(queue->Push({EditKind::kEnd, 1, 0}));  // closed already
  const std::vector<Edit> got = Drain(*queue);
  ASSERT_EQ(got.size(), EditQueue::kCapacity);
  EXPECT_EQ(got[got.size() - 2].kind, EditKind::kEnd);
  EXPECT_EQ(got[got.size() - 2].id, 2u);
  EXPECT_EQ(got.back().id, 1u);
  // Emptied, it takes a new gesture.
  EXPECT_TRUE(queue->Push({EditKind::kBegin, 3, 0}));
  EXPECT_TRUE(queue->Push({EditKind::kEnd, 3, 0}));
}

TEST(EditQueue, OneProducerAndOneConsumerOnTwoThreads) {
  auto queue = std::make_unique<EditQueue>();
  constexpr uint32_t kGestures = 20000;
  std::thread producer([&] {
    for (uint32_t g = 0; g < kGestures; ++g) {
      while (!queue->Push({EditKind::kBegin, g, 0})) std::this_thread::yield();
      while (!queue->Push({EditKind::kValue, g, g / double{kGestures}})) std::this_thread::yield();
      while (!queue->Push({EditKind::kEnd, g, 0})) std::this_thread::yield();
    }
  });
  uint32_t seen = 0;
  const EditKind kinds[] = {EditKind::kBegin, EditKind::kValue, EditKind::kEnd};
  bool in_order = true;
  while (seen < 3 * kGestures) {
    Edit edit;
    if (!queue->Pop(edit)) {
      std::this_thread::yield();
      continue;
    }
    in_order = in_order && edit.kind == kinds[seen % 3] && edit.id == seen / 3;
    ++seen;
  }
  producer.join();
  EXPECT_TRUE(in_order);
}

}  // namespace
}  // namespace tavrok::component::clap
