#include "sound_file.h"

#include <sndfile.h>

#include <cmath>
#include <memory>

#include "base/format.h"

namespace quirnel::cli {
namespace {

struct fileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using sndFile = std::unique_ptr<SNDFILE, fileCloser>;

}  // namespace

base::Result<stereoSound> readStereoFile(const std::string& path) {
  SF_INFO info{};
  sndFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return base::Errorf("open %s: %s", path, sf_strerror(nullptr));
  if (info.channels != 2) {
    return base::Errorf("%s has %d channels; quirnel renders stereo files only", path, info.channels);
  }
  std::vector<float> interleaved(static_cast<size_t>(info.frames) * 2);
  sf_count_t got = sf_readf_float(file.get(), interleaved.data(), info.frames);
  if (got < 0) return base::Errorf("read %s: %s", path, sf_strerror(file.get()));
  stereoSound sound;
  sound.sampleRate = info.samplerate;
  sound.format = info.format;
  sound.left.resize(static_cast<size_t>(got));
  sound.right.resize(static_cast<size_t>(got));
  for (size_t i = 0; i < sound.left.size(); ++i) {
    sound.left[i] = interleaved[2 * i];
    sound.right[i] = interleaved[2 * i + 1];
  }
  return sound;
}

base::Error writeStereoFile(const std::string& path, const stereoSound& sound) {
  SF_INFO info{};
  info.samplerate = sound.sampleRate;
  info.channels = 2;
  info.format = sound.format;
  sndFile file(sf_open(path.c_str(), SFM_WRITE, &info));
  if (!file) return base::Errorf("create %s: %s", path, sf_strerror(nullptr));
  // Integer formats would wrap values beyond full scale; clip them instead.
  sf_command(file.get(), SFC_SET_CLIPPING, nullptr, SF_TRUE);
  std::vector<float> interleaved(sound.left.size() * 2);
  for (size_t i = 0; i < sound.left.size(); ++i) {
    interleaved[2 * i] = sound.left[i];
    interleaved[2 * i + 1] = sound.right[i];
  }
  auto frames = static_cast<sf_count_t>(sound.left.size());
  if (sf_writef_float(file.get(), interleaved.data(), frames) != frames) {
    return base::Errorf("write %s: %s", path, sf_strerror(file.get()));
  }
  return {};
}

stereoSound makeDemoSignal() {
  constexpr int kRate = 48000;
  constexpr size_t kFrames = 2 * kRate;
  constexpr double kPi = 3.14159265358979323846;
  stereoSound sound;
  sound.sampleRate = kRate;
  sound.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  sound.left.resize(kFrames);
  sound.right.resize(kFrames);
  const double f0 = 20.0, f1 = 20000.0, seconds = static_cast<double>(kFrames) / kRate;
  const double k = std::log(f1 / f0);
  for (size_t i = 0; i < kFrames; ++i) {
    double t = static_cast<double>(i) / kRate;
    double phase = 2 * kPi * f0 * seconds / k * (std::exp(t / seconds * k) - 1);
    sound.left[i] = static_cast<float>(0.5 * std::sin(phase));
    double burst = std::fmod(t, 0.25);
    double square = std::sin(2 * kPi * 220 * t) >= 0 ? 1.0 : -1.0;
    sound.right[i] = static_cast<float>(0.5 * square * std::exp(-burst * 20));
  }
  return sound;
}

}  // namespace quirnel::cli
