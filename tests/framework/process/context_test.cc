/*
 * Exercises Context, which holds what one processing block needs: channels, parameter changes,
 * events, transport and bus buffers. The tests fix how its capacities follow from the block size,
 * how the sample count is settled, and how parameter access goes through the registry it is given.
 * Channel entries refer to the caller's vectors, so results are checked in those vectors.
 * Allocation counters wrap the calls that must not touch the heap.
 */
#include "framework/process/context.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "framework/param/builder.h"
#include "framework/support/allocation_counter.h"

namespace tavrok::process {
namespace {

using testing::ElementsAre;

TEST(CapacitiesTest, CreationAndSetupSizes) {
  struct Case {
    int64_t max_block_size;
    // The block size is raised to 0 when negative and has no upper limit here, while the change
    // capacity is held between 128 and 16384. So -5 gives 0 and 128, and 20000 gives 20000 and
    // 16384.
    size_t block, changes;
  } cases[] = {{512, 512, 512}, {64, 64, 128},      {0, 0, 128},
               {-5, 0, 128},    {8192, 8192, 8192}, {20000, 20000, 16384}};
  for (const Case& c : cases) {
    Capacities got = Capacities::ForMaxBlockSize(c.max_block_size);
    EXPECT_EQ(got.block_size, c.block) << c.max_block_size;
    EXPECT_EQ(got.parameter_changes, c.changes) << c.max_block_size;
  }
  Capacities creation = Capacities::AtCreation();
  EXPECT_EQ(creation.block_size, 8192u);
  EXPECT_EQ(creation.parameter_changes, 8192u);
  Context ctx(Capacities::ForMaxBlockSize(256));
  EXPECT_EQ(ctx.ParameterChanges().Capacity(), 256u);
}

class ContextSamplesTest : public testing::Test {
 protected:
  // Declared before the context so that they outlive it, since its channel lists point into this
  // storage.
  std::vector<float> empty_, in32_ = std::vector<float>(32), out64_ = std::vector<float>(64);
  Context ctx_{Capacities::ForMaxBlockSize(64)};
};

TEST_F(ContextSamplesTest, SetNumSamplesWins) {
  ctx_.input.Append(in32_);
  ctx_.SetNumSamples(10);
  EXPECT_EQ(ctx_.NumSamples(), 10);
  // A negative count is stored as 0 and still counts as set, so the 32-sample input does not take
  // over.
  ctx_.SetNumSamples(-5);
  EXPECT_TRUE(ctx_.HasNumSamples());
  EXPECT_EQ(ctx_.NumSamples(), 0);
}

TEST_F(ContextSamplesTest, WithoutSetNumSamplesUsesTheChannels) {
  EXPECT_EQ(ctx_.NumSamples(), 0);
  ctx_.output.Append(out64_);
  EXPECT_EQ(ctx_.NumSamples(), 64);
  ctx_.input.Append(empty_);
  EXPECT_EQ(ctx_.NumSamples(), 64);  // empty first input: the output decides
  // Clearing lets the 32-sample channel become the first input; appended after the empty one it
  // would be second.
  ctx_.input.Clear();
  ctx_.input.Append(in32_);
  EXPECT_EQ(ctx_.NumSamples(), 32);
  EXPECT_FALSE(ctx_.HasNumSamples());
}

TEST(ContextParametersTest, ApplyAndReadRegisteredParametersOnly) {
  param::Registry registry;
  auto gain = param::New(5, "Gain").Range(-12, 12).TryBuild().param;
  auto mix = param::New(2, "Mix").TryBuild().param;
  ASSERT_FALSE(registry.Add({gain, mix}));
  Context ctx;
  ctx.SetParameters(&registry);
  {
    // Counting starts after the registry and parameters are built, so their own allocations do not
    // disturb the result.
    testing_alloc::AllocationCounter allocations;
    ctx.ApplyParameterChange(5, 0.75);
    // Out of range on purpose: it ends up as 1. The id 99 below is not registered and is ignored.
    ctx.ApplyParameterChange(2, 1.5);
    ctx.ApplyParameterChange(99, 0.5);
    EXPECT_EQ(allocations.Count(), 0);
  }
  EXPECT_DOUBLE_EQ(gain->GetNormalized(), 0.75);
  EXPECT_DOUBLE_EQ(mix->GetNormalized(), 1);
  EXPECT_EQ(ctx.Param(5), 0.75);
  // The plain value maps 0.75 onto -12..12: -12 + 0.75 * 24 = 6.
  EXPECT_DOUBLE_EQ(*ctx.ParamPlain(5), 6);
  EXPECT_EQ(ctx.Param(99), std::nullopt);
}

TEST(ContextParametersTest, WithoutRegistryChangesAreIgnored) {
  Context ctx;
  ctx.ApplyParameterChange(1, 0.5);
  EXPECT_EQ(ctx.Param(1), std::nullopt);
}

TEST(ContextBlockTest, RecordingSortingAndEventsDoNotAllocate) {
  Context ctx(Capacities::ForMaxBlockSize(128));
  testing_alloc::AllocationCounter allocations;
  ctx.ResetParameterChanges();
  for (int i = 0; i < 200; ++i) {
    // Ids 0, 1 and 2 are all present long before the 128 slots fill, so each of the remaining 200
    // - 128 = 72 changes overwrites an earlier one. Offsets run downwards from 127, which gives
    // the sort real work.
    ctx.RecordParameterChange({static_cast<uint32_t>(i % 3), 0.5, 127 - (i % 128)});
  }
  ctx.SortParameterChanges();
  midi::Event event;
  for (int i = 0; i < 100; ++i) {
    event.offset = 100 - i;
    ctx.Events().Input().Add(event);
  }
  ctx.Events().ClearAll();
  ctx.transport.Update(nullptr);
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(ctx.ParameterChanges().Count(), 128u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 72);
}

TEST(ContextBuffersTest, ClearAndCopyInputToOutput) {
  std::vector<float> in_l = {1, 2, 3, 4}, in_r = {5, 6, 7, 8};
  std::vector<float> out_l(4, 9), out_r(4, 9), out_x(4, 9);
  Context ctx;
  ctx.input.Append(in_l);
  ctx.input.Append(in_r);
  ctx.output.Append(out_l);
  ctx.output.Append(out_r);
  ctx.output.Append(out_x);
  // One less than the vectors hold, so the untouched fourth sample shows that copying and clearing
  // stop at the count.
  ctx.SetNumSamples(3);
  ctx.CopyInputToOutput();
  EXPECT_THAT(out_l, ElementsAre(1, 2, 3, 9));
  EXPECT_THAT(out_r, ElementsAre(5, 6, 7, 9));
  // The third output has no matching input; the copy leaves it alone, while Clear below zeroes it.
  EXPECT_THAT(out_x, ElementsAre(9, 9, 9, 9));
  ctx.Clear();
  EXPECT_THAT(out_l, ElementsAre(0, 0, 0, 9));
  EXPECT_THAT(out_x, ElementsAre(0, 0, 0, 9));
}

TEST(ContextBusesTest, OneBufferEntryPerAudioBusByDirection) {
  bus::Configuration config(
      {bus::Info::New(bus::MediaType::kAudio, bus::Direction::kInput, 2, "In", bus::Type::kMain, true),
       bus::Info::New(bus::MediaType::kAudio, bus::Direction::kInput, 1, "Side", bus::Type::kAux, true),
       bus::Info::New(bus::MediaType::kAudio, bus::Direction::kOutput, 2, "Out", bus::Type::kMain, true)},
      {});
  Context ctx;
  EXPECT_FALSE(ctx.buses.has_value());
  ctx.SetBusConfiguration(config);
  ASSERT_TRUE(ctx.buses.has_value());
  ASSERT_EQ(ctx.buses->NumInputBuses(), 2u);
  ASSERT_EQ(ctx.buses->NumOutputBuses(), 1u);
  EXPECT_EQ(ctx.buses->input_buses[1].bus_info->name, "Side");
  std::vector<float> out(4, 1);
  ctx.buses->output_buses[0].channels.Append(out);
  // The argument is a sample count: two of the four samples are zeroed.
  ctx.buses->ClearAllOutputs(2);
  EXPECT_THAT(out, ElementsAre(0, 0, 1, 1));
}

TEST(ChannelListTest, AssignTakesHostPointersUpToTheCapacity) {
  std::vector<float> a(8), b(8);
  // Three pointers more than the list can hold, to reach the capacity limit further down.
  float* host[kMaxChannels + 3] = {a.data(), nullptr, b.data()};
  for (size_t i = 3; i < std::size(host); ++i) host[i] = a.data();
  ChannelList list;
  list.Assign(host, 3, 8);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].data(), a.data());
  // A null channel keeps its place as an empty entry, so the channel after it stays at index 2.
  EXPECT_TRUE(list[1].empty());
  EXPECT_EQ(list[2].size(), 8u);
  list.Assign(host, static_cast<int32_t>(std::size(host)), 8);
  EXPECT_EQ(list.size(), kMaxChannels);
  // A null array empties the list even though the count says 2.
  list.Assign(nullptr, 2, 8);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace tavrok::process
