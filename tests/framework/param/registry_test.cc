/*
 * Checks that a Registry keeps parameters in registration order and finds them by index or ID. Add
 * takes a list and returns an error that is false on success; it works through the list in order
 * and stops at the first duplicate ID. Lookups that find nothing return null or nullopt. One test
 * reads while another thread adds, so a reader must see a complete prefix of the registrations at
 * any time.
 */
#include "framework/param/registry.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "base/format.h"
#include "framework/param/builder.h"
#include "framework/param/errors.h"

namespace tavrok::param {
namespace {

std::shared_ptr<Parameter> Param(uint32_t id) { return New(id, base::Sprintf("p%d", id)).TryBuild().param; }

std::vector<uint32_t> Ids(const std::vector<std::shared_ptr<Parameter>>& all) {
  std::vector<uint32_t> out;
  for (const auto& p : all) out.push_back(p->id);
  return out;
}

TEST(RegistryTest, KeepsRegistrationOrder) {
  Registry r;
  ASSERT_FALSE(r.Add({Param(30), Param(10)}));
  ASSERT_FALSE(r.Add({Param(20)}));
  EXPECT_EQ(r.Count(), 3);
  EXPECT_THAT(Ids(r.All()), testing::ElementsAre(30, 10, 20));
  EXPECT_EQ(r.GetByIndex(0)->id, 30u);
  EXPECT_EQ(r.GetByIndex(2)->id, 20u);
}

TEST(RegistryTest, IndexOutsideTheOrderIsAbsent) {
  Registry r;
  ASSERT_FALSE(r.Add({Param(1)}));
  EXPECT_EQ(r.GetByIndex(-1), nullptr);
  EXPECT_EQ(r.GetByIndex(1), nullptr);
}

TEST(RegistryTest, DuplicateStopsTheCallButKeepsEarlierOnes) {
  Registry r;
  ASSERT_FALSE(r.Add({Param(7)}));
  // 8 is added before the duplicate 7 stops the call and stays registered; 9 is not reached.
  base::Error err = r.Add({Param(8), Param(7), Param(9)});
  EXPECT_EQ(err.Message(), "parameter ID already registered: 7");
  EXPECT_TRUE(err.Is(err_duplicate_id));
  EXPECT_EQ(r.Count(), 2);
  EXPECT_THAT(Ids(r.All()), testing::ElementsAre(7, 8));
  EXPECT_EQ(r.GetOk(9), nullptr);
}

TEST(RegistryTest, DuplicateWithinOneCall) {
  Registry r;
  EXPECT_TRUE(r.Add({Param(5), Param(5)}).Is(err_duplicate_id));
  EXPECT_EQ(r.Count(), 1);
}

TEST(RegistryTest, LooksUpByIdentifier) {
  Registry r;
  auto p = Param(4);
  ASSERT_FALSE(r.Add({p}));
  p->SetNormalized(0.3);
  EXPECT_EQ(r.GetOk(4), p);
  EXPECT_EQ(r.GetOk(5), nullptr);
  EXPECT_EQ(r.GetNormalized(4), 0.3);
  // An empty optional keeps an unknown ID apart from a parameter whose value is 0.
  EXPECT_EQ(r.GetNormalized(5), std::nullopt);
}

TEST(RegistryTest, ReadersAndAWriterShareTheRegistry) {
  Registry r;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    // IDs rise from 0 in step with the order, so in any snapshot the ID at position i has to be i.
    for (uint32_t id = 0; id < 200; ++id) EXPECT_FALSE(r.Add({Param(id)}));
    done = true;
  });
  int32_t last = 0;
  while (!done) {
    int32_t n = r.Count();
    EXPECT_GE(n, last);
    // Taken after Count, so the list can be longer than n but not shorter, as nothing is removed.
    std::vector<std::shared_ptr<Parameter>> all = r.All();
    EXPECT_GE(static_cast<int32_t>(all.size()), n);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->id, i);
    last = n;
  }
  // The loop may end after few rounds or none, so the full count is checked once the writer has
  // finished.
  writer.join();
  EXPECT_EQ(r.Count(), 200);
}

}  // namespace
}  // namespace tavrok::param
