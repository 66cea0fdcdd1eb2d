// The built Quirnel.vst3 bundle, loaded once per test process through the
// test host, and the helpers every integration test shares.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "vst3/abi/abi.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"

namespace quirnel::integration {

namespace abi = tavrok::vst3::abi;

// [main-thread] The module, opened on first use and kept until the process
// ends; a failure to open it fails the calling test.
vsthost::Module& Bundle();

// examples/default.qnl as bytes.
const std::string& DefaultScript();

// A fresh instance of class 0, not yet initialised.
std::unique_ptr<vsthost::Instance> NewInstance();
// A fresh instance, initialised.
std::unique_ptr<vsthost::Instance> NewInitializedInstance();

// IComponent::setState / getState through an in-memory stream.
abi::tresult SetComponentState(vsthost::Instance& instance, const std::vector<uint8_t>& bytes);
std::vector<uint8_t> GetComponentState(vsthost::Instance& instance);

// The output of the default script for `input` on one channel, starting
// from silence: y[i] = 0.1 x[i] + 0.9 y[i-1], computed in double and stored
// as float, as the script's double variables do.
std::vector<float> ExpectedLowpass(const std::vector<float>& input, double& previous);

// A repeatable test signal of `frames` samples, different per `seed`.
std::vector<float> Signal(size_t frames, int seed);

// Runs `frames` samples of left/right through `processing` in blocks of
// `block` and returns the outputs.
struct Stereo {
  std::vector<float> left, right;
};
Stereo RunBlocks(vsthost::Processing& processing, const Stereo& input, int32_t block);

}  // namespace quirnel::integration
