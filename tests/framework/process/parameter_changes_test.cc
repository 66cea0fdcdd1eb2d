/*
 * Tests the fixed-capacity list that collects parameter changes and sorts them by sample offset.
 * Record appends while there is room; once full it overwrites the latest entry of the same
 * parameter or, if there is none, drops the change, and each outcome has its own count. Sort has
 * to be stable and free of allocations, which is checked against std::stable_sort.
 */
#include "framework/process/parameter_changes.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>

#include "framework/support/allocation_counter.h"

namespace tavrok::process {
namespace {

using testing::ElementsAre;

constexpr uint32_t kA = 1, kB = 2, kC = 3, kD = 4;

// Guards the guard: the allocation checks below would pass vacuously if the
// counter missed allocations.
TEST(AllocationCounterTest, SeesHeapAllocations) {
  testing_alloc::AllocationCounter allocations;
  auto block = std::make_unique<std::vector<int>>(10);
  // At least two: the vector object itself and the storage for its ten ints.
  EXPECT_GE(allocations.Count(), 2);
}

TEST(ParameterChangeListTest, SortIsStableByOffset) {
  ParameterChangeList list(8);
  list.Record({kA, 0.1, 5});
  list.Record({kB, 0.2, 0});
  // Same offset as the first entry but recorded later, so it must also come out later.
  list.Record({kC, 0.3, 5});
  list.Record({kD, 0.4, 2});
  list.Sort();
  EXPECT_THAT(list.Changes(), ElementsAre(ParameterChange{kB, 0.2, 0}, ParameterChange{kD, 0.4, 2},
                                          ParameterChange{kA, 0.1, 5}, ParameterChange{kC, 0.3, 5}));
}

TEST(ParameterChangeListTest, SortMatchesAStableReferenceWithoutAllocating) {
  std::mt19937 rng(7);
  for (size_t n : {0u, 1u, 2u, 3u, 17u, 128u, 1000u}) {
    // The capacity equals the number of records, so nothing is merged or dropped before the sort.
    ParameterChangeList list(n);
    std::vector<ParameterChange> reference;
    for (size_t i = 0; i < n; ++i) {
      // The id is the recording position, which makes the order of equal offsets visible. With 16
      // possible offsets, 17 or more entries are sure to contain a tie.
      ParameterChange change{static_cast<uint32_t>(i), 0.0, static_cast<int64_t>(rng() % 16)};
      list.Record(change);
      reference.push_back(change);
    }
    std::stable_sort(reference.begin(), reference.end(),
                     [](const auto& a, const auto& b) { return a.sample_offset < b.sample_offset; });
    {
      testing_alloc::AllocationCounter allocations;
      list.Sort();
      EXPECT_EQ(allocations.Count(), 0) << n;
    }
    EXPECT_TRUE(std::equal(list.Changes().begin(), list.Changes().end(), reference.begin(), reference.end()))
        << n;
  }
}

TEST(ParameterChangeListTest, FullArrayCoalescesTheLatestEntryOfTheSameParameter) {
  ParameterChangeList list(3);
  list.Record({kA, 0.1, 0});
  list.Record({kB, 0.2, 1});
  list.Record({kA, 0.3, 2});
  {
    testing_alloc::AllocationCounter allocations;
    // The match nearest the end, at index 2, takes both the new value and the new offset; the
    // older one at index 0 stays as it was.
    list.Record({kA, 0.9, 7});
    EXPECT_EQ(allocations.Count(), 0);
  }
  EXPECT_THAT(list.Changes(), ElementsAre(ParameterChange{kA, 0.1, 0}, ParameterChange{kB, 0.2, 1},
                                          ParameterChange{kA, 0.9, 7}));
  EXPECT_EQ(list.Coalesced(), 1);
  EXPECT_EQ(list.Dropped(), 0);
}

TEST(ParameterChangeListTest, FullArrayDropsANewParameter) {
  ParameterChangeList list(2);
  list.Record({kA, 0.1, 0});
  list.Record({kB, 0.2, 1});
  list.Record({kC, 0.3, 2});
  EXPECT_THAT(list.Changes(), ElementsAre(ParameterChange{kA, 0.1, 0}, ParameterChange{kB, 0.2, 1}));
  EXPECT_EQ(list.Coalesced(), 0);
  EXPECT_EQ(list.Dropped(), 1);
}

TEST(ParameterChangeListTest, ResetEmptiesAndZeroesTheCounts) {
  ParameterChangeList list(1);
  list.Record({kA, 0.1, 0});
  list.Record({kA, 0.2, 0});
  // With one slot, the second record was merged and this one is dropped, so both counts are 1
  // before Reset.
  list.Record({kB, 0.2, 0});
  list.Reset();
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Coalesced(), 0);
  EXPECT_EQ(list.Dropped(), 0);
  list.Record({kC, 0.5, 3});
  EXPECT_THAT(list.Changes(), ElementsAre(ParameterChange{kC, 0.5, 3}));
}

TEST(ParameterChangeListTest, ZeroCapacityDropsEverything) {
  ParameterChangeList list(0);
  // There is no entry to overwrite either, so the change is counted as dropped.
  list.Record({kA, 0.1, 0});
  EXPECT_EQ(list.Count(), 0u);
  EXPECT_EQ(list.Dropped(), 1);
}

}  // namespace
}  // namespace tavrok::process
