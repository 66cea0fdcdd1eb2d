// Sound files for `quirnel render`, through libsndfile.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "base/result.h"

namespace quirnel::cli {

// A whole stereo sound in memory, deinterleaved, with the file's format so
// that the output can be written the same way.
struct StereoSound {
  std::vector<float> left;
  std::vector<float> right;
  int sample_rate = 48000;
  int format = 0;  // libsndfile's major format and subtype bits
  // The frame count a WAV file's data chunk claims, when it claims more than
  // the file holds (a truncated file; what is there was read); else 0.
  int64_t claimed_frames = 0;
};

// Reads a stereo file; any other channel count is refused, and a WAV file
// that gives a sample rate of 0 Hz is named as such.
base::Result<StereoSound> ReadStereoFile(const std::string& path);
// Whether a stereo file of this rate and format can be written, found
// without touching the file system: "create %s: %s" with libsndfile's
// reason when not.
base::Error CheckStereoFormat(const std::string& path, int sample_rate, int format);
// Checks the format first, then replaces `path` whole or not at all.
base::Error WriteStereoFile(const std::string& path, const StereoSound& sound);

// A short stereo test signal: a logarithmic sine sweep on the left, a
// decaying square burst train on the right, as 24-bit WAV at 48 kHz.
StereoSound MakeDemoSignal();

}  // namespace quirnel::cli
