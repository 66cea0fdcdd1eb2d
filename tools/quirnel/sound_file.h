// Sound files for `quirnel render`, through libsndfile.
#pragma once

#include <string>
#include <vector>

#include "base/result.h"

namespace quirnel::cli {

// A whole stereo sound in memory, deinterleaved, with the file's format so
// that the output can be written the same way.
struct stereoSound {
  std::vector<float> left;
  std::vector<float> right;
  int sampleRate = 48000;
  int format = 0;  // libsndfile's major format and subtype bits
};

// Reads a stereo file; any other channel count is refused.
base::Result<stereoSound> readStereoFile(const std::string& path);
base::Error writeStereoFile(const std::string& path, const stereoSound& sound);

// A short stereo test signal: a logarithmic sine sweep on the left, a
// decaying square burst train on the right, as 24-bit WAV at 48 kHz.
stereoSound makeDemoSignal();

}  // namespace quirnel::cli
