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
    int64_t maxBlockSize;
    size_t block, changes;
  } cases[] = {{512, 512, 512}, {64, 64, 128},      {0, 0, 128},
               {-5, 0, 128},    {8192, 8192, 8192}, {20000, 20000, 16384}};
  for (const Case& c : cases) {
    Capacities got = Capacities::ForMaxBlockSize(c.maxBlockSize);
    EXPECT_EQ(got.blockSize, c.block) << c.maxBlockSize;
    EXPECT_EQ(got.parameterChanges, c.changes) << c.maxBlockSize;
  }
  Capacities creation = Capacities::AtCreation();
  EXPECT_EQ(creation.blockSize, 8192u);
  EXPECT_EQ(creation.parameterChanges, 8192u);
  Context ctx(Capacities::ForMaxBlockSize(256));
  EXPECT_EQ(ctx.ParameterChanges().Capacity(), 256u);
}

class ContextSamplesTest : public testing::Test {
 protected:
  std::vector<float> empty, in32 = std::vector<float>(32), out64 = std::vector<float>(64);
  Context ctx{Capacities::ForMaxBlockSize(64)};
};

TEST_F(ContextSamplesTest, SetNumSamplesWins) {
  ctx.Input.Append(in32);
  ctx.SetNumSamples(10);
  EXPECT_EQ(ctx.NumSamples(), 10);
  ctx.SetNumSamples(-5);
  EXPECT_TRUE(ctx.HasNumSamples());
  EXPECT_EQ(ctx.NumSamples(), 0);
}

TEST_F(ContextSamplesTest, WithoutSetNumSamplesUsesTheChannels) {
  EXPECT_EQ(ctx.NumSamples(), 0);
  ctx.Output.Append(out64);
  EXPECT_EQ(ctx.NumSamples(), 64);
  ctx.Input.Append(empty);
  EXPECT_EQ(ctx.NumSamples(), 64);  // empty first input: the output decides
  ctx.Input.Clear();
  ctx.Input.Append(in32);
  EXPECT_EQ(ctx.NumSamples(), 32);
  EXPECT_FALSE(ctx.HasNumSamples());
}

TEST(ContextParametersTest, ApplyAndReadRegisteredParametersOnly) {
  param::Registry registry;
  auto gain = param::New(5, "Gain").Range(-12, 12).TryBuild().param;
  auto mix = param::New(2, "Mix").TryBuild().param;
  ASSERT_FALSE(registry.Add({gain, mix}));
  Context ctx;
  ctx.SetParameters(&registry);
  {
    testing_alloc::AllocationCounter allocations;
    ctx.ApplyParameterChange(5, 0.75);
    ctx.ApplyParameterChange(2, 1.5);
    ctx.ApplyParameterChange(99, 0.5);
    EXPECT_EQ(allocations.Count(), 0);
  }
  EXPECT_DOUBLE_EQ(gain->GetNormalized(), 0.75);
  EXPECT_DOUBLE_EQ(mix->GetNormalized(), 1);
  EXPECT_EQ(ctx.Param(5), 0.75);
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
    ctx.RecordParameterChange({static_cast<uint32_t>(i % 3), 0.5, 127 - (i % 128)});
  }
  ctx.SortParameterChanges();
  midi::Event event;
  for (int i = 0; i < 100; ++i) {
    event.Offset = 100 - i;
    ctx.Events().Input().Add(event);
  }
  ctx.Events().ClearAll();
  ctx.Transport.Update(nullptr);
  EXPECT_EQ(allocations.Count(), 0);
  EXPECT_EQ(ctx.ParameterChanges().Count(), 128u);
  EXPECT_EQ(ctx.CoalescedParameterChanges(), 72);
}

TEST(ContextBuffersTest, ClearAndCopyInputToOutput) {
  std::vector<float> inL = {1, 2, 3, 4}, inR = {5, 6, 7, 8};
  std::vector<float> outL(4, 9), outR(4, 9), outX(4, 9);
  Context ctx;
  ctx.Input.Append(inL);
  ctx.Input.Append(inR);
  ctx.Output.Append(outL);
  ctx.Output.Append(outR);
  ctx.Output.Append(outX);
  ctx.SetNumSamples(3);
  ctx.CopyInputToOutput();
  EXPECT_THAT(outL, ElementsAre(1, 2, 3, 9));
  EXPECT_THAT(outR, ElementsAre(5, 6, 7, 9));
  EXPECT_THAT(outX, ElementsAre(9, 9, 9, 9));
  ctx.Clear();
  EXPECT_THAT(outL, ElementsAre(0, 0, 0, 9));
  EXPECT_THAT(outX, ElementsAre(0, 0, 0, 9));
}

TEST(ContextBusesTest, OneBufferEntryPerAudioBusByDirection) {
  bus::Configuration config(
      {bus::Info::New(bus::MediaType::Audio, bus::Direction::Input, 2, "In", bus::Type::Main, true),
       bus::Info::New(bus::MediaType::Audio, bus::Direction::Input, 1, "Side", bus::Type::Aux, true),
       bus::Info::New(bus::MediaType::Audio, bus::Direction::Output, 2, "Out", bus::Type::Main, true)},
      {});
  Context ctx;
  EXPECT_FALSE(ctx.Buses.has_value());
  ctx.SetBusConfiguration(config);
  ASSERT_TRUE(ctx.Buses.has_value());
  ASSERT_EQ(ctx.Buses->NumInputBuses(), 2u);
  ASSERT_EQ(ctx.Buses->NumOutputBuses(), 1u);
  EXPECT_EQ(ctx.Buses->InputBuses[1].BusInfo->Name, "Side");
  std::vector<float> out(4, 1);
  ctx.Buses->OutputBuses[0].Channels.Append(out);
  ctx.Buses->ClearAllOutputs(2);
  EXPECT_THAT(out, ElementsAre(0, 0, 1, 1));
}

TEST(ChannelListTest, AssignTakesHostPointersUpToTheCapacity) {
  std::vector<float> a(8), b(8);
  float* host[kMaxChannels + 3] = {a.data(), nullptr, b.data()};
  for (size_t i = 3; i < std::size(host); ++i) host[i] = a.data();
  ChannelList list;
  list.Assign(host, 3, 8);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].data(), a.data());
  EXPECT_TRUE(list[1].empty());
  EXPECT_EQ(list[2].size(), 8u);
  list.Assign(host, static_cast<int32_t>(std::size(host)), 8);
  EXPECT_EQ(list.size(), kMaxChannels);
  list.Assign(nullptr, 2, 8);
  EXPECT_TRUE(list.empty());
}

}  // namespace
}  // namespace tavrok::process
