// Sound files for `quirnel render`, through libsndfile.
#pragma once

#include <cstdint>
#include <memory>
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
// without touching the file system: "create %s: %s" saying why not.
base::Error CheckStereoFormat(const std::string& path, int sample_rate, int format);

// The format of an output file, from its name's extension (letter case
// ignored): .wav, .flac, .aif/.aiff, .aifc, .caf, .au/.snd, .w64, .rf64,
// .ogg/.oga (Vorbis), .opus, .mp3. The input's encoding is kept where the
// container holds it, so that a sound passes through an empty script bit
// for bit; else the container's usual one (24-bit for the lossless ones).
// An unknown extension fails with "create %s: ..." listing the known ones.
base::Result<int> OutputFormatFor(const std::string& path, int input_format);

// Whether samples of this format carry more than single precision holds
// (32-bit integers, 64-bit floats): such a sound is read, processed and
// written in doubles, so that it can pass through unchanged.
bool NeedsDoublePrecision(int format);

// Whether samples of this format are whole numbers, which cannot hold a
// value beyond full scale (so it is clipped when written).
bool IsFixedPoint(int format);

// A stereo sound read piece by piece, from a file or the built-in test
// signal, so that memory stays the same whatever the length.
class StereoReader {
 public:
  // Refuses what ReadStereoFile refuses, with the same messages.
  static base::Result<std::unique_ptr<StereoReader>> Open(const std::string& path);
  static std::unique_ptr<StereoReader> Demo();
  ~StereoReader();
  StereoReader(const StereoReader&) = delete;
  StereoReader& operator=(const StereoReader&) = delete;

  int SampleRate() const { return sample_rate_; }
  int Format() const { return format_; }
  // The frame count the file gives (may be more than it holds).
  int64_t Frames() const { return frames_; }
  // As StereoSound::claimed_frames, once the end has been read.
  int64_t ClaimedFrames() const { return claimed_frames_; }

  // Up to `frames` frames into `left` and `right`; 0 at the end, "read %s:
  // %s" on a failure.
  base::Result<size_t> Read(float* left, float* right, size_t frames);
  // The same in doubles, which hold every sample of every format exactly.
  base::Result<size_t> Read(double* left, double* right, size_t frames);

 private:
  StereoReader() = default;
  template <class Sample>
  base::Result<size_t> ReadSamples(Sample* left, Sample* right, size_t frames,
                                   std::vector<Sample>& interleaved);
  void* file_ = nullptr;  // the open SNDFILE; null for the test signal
  std::string path_;
  StereoSound demo_;
  size_t demo_at_ = 0;
  std::vector<float> interleaved_;
  std::vector<double> interleaved64_;
  int sample_rate_ = 0;
  int format_ = 0;
  int64_t frames_ = 0;
  int64_t read_frames_ = 0;
  int64_t header_frames_ = 0;  // what a WAV header's data chunk claims
  int64_t claimed_frames_ = 0;
};

// A short stereo test signal: a logarithmic sine sweep on the left, a
// decaying square burst train on the right, as 24-bit WAV at 48 kHz.
StereoSound MakeDemoSignal();

}  // namespace quirnel::cli
