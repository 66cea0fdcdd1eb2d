// What `quirnel render` runs the audio through: one stereo block at a time.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "base/result.h"
#include "engine/script.h"

namespace quirnel::cli {

class BlockRenderer {
 public:
  virtual ~BlockRenderer() = default;
  // Processes `frames` frames (at most the maximum block size given at
  // creation) from the two input channels into the two output channels.
  virtual base::Error Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                              size_t frames) = 0;
  // The same in 64-bit samples, for a renderer made for them; by default
  // through single precision, for a plug-in that processes only that.
  virtual base::Error Process64(const double* in_left, const double* in_right, double* out_left,
                                double* out_right, size_t frames);
  // The transport the blocks from now on see: the tempo in beats per minute
  // and whether it runs (then the positions advance with each block).
  virtual void SetTransport(double tempo, bool playing) = 0;
  // Moves the script's parameter slot `slot` to the normalised `value`, as a
  // host's parameter edit would, for the blocks from now on.
  virtual base::Error SetParameter(size_t slot, double value) = 0;
  // What the script's runs have faulted so far; nothing where the script
  // runs out of sight, inside a plug-in behind its binary interface.
  virtual FaultReport Faults() const { return {}; }
};

// The plug-in bundle at `bundle_path` (a .vst3 bundle, or a .clap plug-in),
// loaded and driven through its binary interface by the test host of its
// format; the script reaches it in a state. With `samples64` a VST3 plug-in
// is set up for 64-bit samples (the CLAP one stays in 32-bit ones).
base::Result<std::unique_ptr<BlockRenderer>> MakePluginRenderer(const std::string& bundle_path,
                                                                const std::string& script_text,
                                                                double sample_rate, int max_block,
                                                                bool samples64 = false);

// The CLAP plug-in at `path`, through the CLAP test host. MakePluginRenderer
// comes here for a .clap path.
base::Result<std::unique_ptr<BlockRenderer>> MakeClapRenderer(const std::string& path,
                                                              const std::string& script_text,
                                                              double sample_rate, int max_block);

// Whether `path` names a CLAP plug-in (ends in .clap).
bool IsClapPath(const std::string& path);

// Where the tool looks for the plug-in bundle, in order: next to the
// program (an installed or copied tool), the build tree it was built in
// (<exe dir>/../Quirnel.vst3), the user's VST3 folder ($HOME/.vst3) and the
// system's (/usr/local/lib/vst3, /usr/lib/vst3).
std::vector<std::string> BundleCandidates(const std::string& program_directory, const char* home);

// The first candidate that exists for this program; else the build tree's,
// so that the failure to open it names a path.
std::string DefaultBundlePath();

// The script processor itself, driven directly, in either sample size.
base::Result<std::unique_ptr<BlockRenderer>> MakeProcessorRenderer(const std::string& script_text,
                                                                   double sample_rate, int max_block);

}  // namespace quirnel::cli
