// What `quirnel render` runs the audio through: one stereo block at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "base/result.h"

namespace quirnel::cli {

class blockRenderer {
 public:
  virtual ~blockRenderer() = default;
  // Processes `frames` frames (at most the maximum block size given at
  // creation) from the two input channels into the two output channels.
  virtual base::Error process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                              size_t frames) = 0;
  // The transport the blocks from now on see: the tempo in beats per minute
  // and whether it runs (then the positions advance with each block).
  virtual void setTransport(double tempo, bool playing) = 0;
  // Moves the script's parameter slot `slot` to the normalised `value`, as a
  // host's parameter edit would, for the blocks from now on.
  virtual base::Error setParameter(size_t slot, double value) = 0;
};

// The plug-in bundle at `bundlePath`, loaded and driven through its binary
// interface by the test host; the script reaches it in a component state.
base::Result<std::unique_ptr<blockRenderer>> makePluginRenderer(const std::string& bundlePath,
                                                                const std::string& scriptText,
                                                                double sampleRate, int maxBlock);

// The bundle built beside this program: <exe dir>/../Quirnel.vst3.
std::string defaultBundlePath();

// The script processor itself, driven directly.
base::Result<std::unique_ptr<blockRenderer>> makeProcessorRenderer(const std::string& scriptText,
                                                                   double sampleRate, int maxBlock);

}  // namespace quirnel::cli
