/*
 * Checks how a Smoother moves from its current value to a target, one step for each call of Next,
 * and how a parameter feeds one with plain values. Reset sets the value without a ramp, and
 * SetTarget starts one. The linear and logarithmic ramps end exactly on the target after the given
 * number of samples, while the exponential one approaches it and snaps once close enough.
 */
#include "framework/param/smoother.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "framework/param/builder.h"

namespace tavrok::param {
namespace {

TEST(SmootherTest, LinearRampTakesExactlyTheRate) {
  Smoother s(SmoothingType::kLinear, 4, 0);
  s.Reset(0);
  s.SetTarget(1);
  EXPECT_TRUE(s.IsSmoothing());
  EXPECT_DOUBLE_EQ(s.Next(), 0.25);
  EXPECT_DOUBLE_EQ(s.Next(), 0.5);
  EXPECT_DOUBLE_EQ(s.Next(), 0.75);
  EXPECT_EQ(s.Next(), 1);
  EXPECT_FALSE(s.IsSmoothing());
  EXPECT_EQ(s.Next(), 1);
}

TEST(SmootherTest, RetargetingMidRampStartsFromTheCurrentValue) {
  Smoother s(SmoothingType::kLinear, 2, 0);
  s.Reset(0);
  s.SetTarget(4);
  EXPECT_DOUBLE_EQ(s.Next(), 2);
  // The new step comes from the value reached so far: (0 - 2) / 2 = -1, giving 1 and then 0.
  s.SetTarget(0);
  EXPECT_DOUBLE_EQ(s.Next(), 1);
  EXPECT_EQ(s.Next(), 0);
}

TEST(SmootherTest, IgnoresNonFiniteAndNearbyTargets) {
  Smoother s(SmoothingType::kLinear, 4, 0.1);
  s.Reset(1);
  // 1.05 is within the threshold of 0.1 around the current value, so it starts no ramp and the old
  // target stays.
  for (double t : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), 1.05}) {
    s.SetTarget(t);
    EXPECT_FALSE(s.IsSmoothing()) << t;
    EXPECT_EQ(s.Target(), 1);
  }
}

TEST(SmootherTest, ExponentialConvergesAndSnaps) {
  Smoother s(SmoothingType::kExponential, 10, 1e-6);
  s.Reset(0);
  s.SetTarget(1);
  double first = s.Next();
  EXPECT_DOUBLE_EQ(first, 0.1);
  int samples = 1;
  // The limit keeps the test from hanging if the smoother does not settle.
  while (s.IsSmoothing() && samples < 10000) {
    s.Next();
    ++samples;
  }
  EXPECT_FALSE(s.IsSmoothing());
  EXPECT_EQ(s.Value(), 1);
  EXPECT_GT(samples, 10);
}

TEST(SmootherTest, LogarithmicStepsByEqualRatios) {
  Smoother s(SmoothingType::kLogarithmic, 2, 0);
  s.Reset(100);
  s.SetTarget(10000);
  // Two steps from 100 to 10000 multiply by the square root of 100, which is 10 each time.
  EXPECT_NEAR(s.Next(), 1000, 1e-9);
  EXPECT_EQ(s.Next(), 10000);
}

TEST(SmootherTest, LogarithmicFromZeroFallsBackToLinear) {
  Smoother s(SmoothingType::kLogarithmic, 2, 0);
  s.Reset(0);
  // No ratio leads from 0 to 10, so the ramp adds 5 per sample instead.
  s.SetTarget(10);
  EXPECT_DOUBLE_EQ(s.Next(), 5);
}

TEST(SmootherTest, ParameterDrivesItsSmootherWithPlainValues) {
  auto p = New(1, "p").Range(0, 100).Default(50).Smoothing(SmoothingType::kLinear, 2).TryBuild().param;
  ASSERT_NE(p->GetSmoother(), nullptr);
  EXPECT_EQ(p->SmoothedValue(), 50);  // starts at the default, no ramp
  // Two samples from 50 to 100 make steps of 25. Each SmoothedValue call moves the ramp on by one.
  p->SetNormalized(1);
  EXPECT_DOUBLE_EQ(p->SmoothedValue(), 75);
  EXPECT_EQ(p->SmoothedValue(), 100);
}

TEST(SmootherTest, ParameterWithoutSmootherGivesThePlainValue) {
  auto p = New(1, "p").Range(0, 100).Default(20).TryBuild().param;
  EXPECT_EQ(p->GetSmoother(), nullptr);
  EXPECT_DOUBLE_EQ(p->SmoothedValue(), 20);
}

}  // namespace
}  // namespace tavrok::param
