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

std::shared_ptr<Parameter> param(uint32_t id) { return New(id, base::Sprintf("p%d", id)).TryBuild().param; }

std::vector<uint32_t> ids(const std::vector<std::shared_ptr<Parameter>>& all) {
  std::vector<uint32_t> out;
  for (const auto& p : all) out.push_back(p->ID);
  return out;
}

TEST(RegistryTest, KeepsRegistrationOrder) {
  Registry r;
  ASSERT_FALSE(r.Add({param(30), param(10)}));
  ASSERT_FALSE(r.Add({param(20)}));
  EXPECT_EQ(r.Count(), 3);
  EXPECT_THAT(ids(r.All()), testing::ElementsAre(30, 10, 20));
  EXPECT_EQ(r.GetByIndex(0)->ID, 30u);
  EXPECT_EQ(r.GetByIndex(2)->ID, 20u);
}

TEST(RegistryTest, IndexOutsideTheOrderIsAbsent) {
  Registry r;
  ASSERT_FALSE(r.Add({param(1)}));
  EXPECT_EQ(r.GetByIndex(-1), nullptr);
  EXPECT_EQ(r.GetByIndex(1), nullptr);
}

TEST(RegistryTest, DuplicateStopsTheCallButKeepsEarlierOnes) {
  Registry r;
  ASSERT_FALSE(r.Add({param(7)}));
  base::Error err = r.Add({param(8), param(7), param(9)});
  EXPECT_EQ(err.Message(), "parameter ID already registered: 7");
  EXPECT_TRUE(err.Is(ErrDuplicateID));
  EXPECT_EQ(r.Count(), 2);
  EXPECT_THAT(ids(r.All()), testing::ElementsAre(7, 8));
  EXPECT_EQ(r.GetOK(9), nullptr);
}

TEST(RegistryTest, DuplicateWithinOneCall) {
  Registry r;
  EXPECT_TRUE(r.Add({param(5), param(5)}).Is(ErrDuplicateID));
  EXPECT_EQ(r.Count(), 1);
}

TEST(RegistryTest, LooksUpByIdentifier) {
  Registry r;
  auto p = param(4);
  ASSERT_FALSE(r.Add({p}));
  p->SetNormalized(0.3);
  EXPECT_EQ(r.GetOK(4), p);
  EXPECT_EQ(r.GetOK(5), nullptr);
  EXPECT_EQ(r.GetNormalized(4), 0.3);
  EXPECT_EQ(r.GetNormalized(5), std::nullopt);
}

TEST(RegistryTest, ReadersAndAWriterShareTheRegistry) {
  Registry r;
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (uint32_t id = 0; id < 200; ++id) EXPECT_FALSE(r.Add({param(id)}));
    done = true;
  });
  int32_t last = 0;
  while (!done) {
    int32_t n = r.Count();
    EXPECT_GE(n, last);
    std::vector<std::shared_ptr<Parameter>> all = r.All();
    EXPECT_GE(static_cast<int32_t>(all.size()), n);
    for (size_t i = 0; i < all.size(); ++i) EXPECT_EQ(all[i]->ID, i);
    last = n;
  }
  writer.join();
  EXPECT_EQ(r.Count(), 200);
}

}  // namespace
}  // namespace tavrok::param
