/*
 * Reads stereo sound through libsndfile, either whole or piece by piece, and settles which format
 * an output file gets. Both ways of reading share the open-failure text, the two-channel check and
 * a direct look at the WAV header, whose claimed length is compared with the frames that really
 * arrived. The output format comes from the file name and the input's encoding, and can then be
 * tried on a virtual file that throws its bytes away. The built-in test signal goes through the
 * same reader, served from memory with no file open.
 */
#include "sound_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>

#include "base/format.h"

namespace quirnel::cli {
namespace {

// Lets the functions below return early without leaking the handle; unique_ptr skips the call for
// a null one, so a failed open needs no care.
struct FileCloser {
  void operator()(SNDFILE* f) const { sf_close(f); }
};
using SndFile = std::unique_ptr<SNDFILE, FileCloser>;

// What a RIFF WAV file's header says, read directly: libsndfile corrects a
// data chunk that claims more than the file holds without a word, and
// refuses a 0 Hz file with a message about its own structures.
struct WavHeader {
  bool found = false;  // a RIFF WAVE file with "fmt " and "data" chunks
  uint32_t sample_rate = 0;
  // Bytes in one frame, both channels together: 24-bit stereo has 6, so 600 data bytes make 100
  // frames. Zero must be ruled out before dividing by it.
  uint16_t block_align = 0;
  uint32_t data_bytes = 0;
};

// Starts at the last byte, which is the most significant: 80 BB 00 00 in hex becomes 0xBB80, or
// 48000. More than four bytes would not fit the result.
uint32_t LittleEndian(const unsigned char* at, int bytes) {
  uint32_t value = 0;
  for (int i = bytes - 1; i >= 0; --i) value = value << 8 | at[i];
  return value;
}

// Walks the chunks within the first 64 KiB only. If the data chunk starts later, or the file can't
// be opened, `found` stays false and the callers do without the header.
WavHeader ReadWavHeader(const std::string& path) {
  WavHeader header;
  std::ifstream in(path, std::ios::binary);
  std::vector<unsigned char> bytes(65536);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  const auto size = static_cast<size_t>(in.gcount());
  if (size < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 || std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return header;
  bool format = false;
  // The identifier and length of a chunk take 8 bytes, which must lie inside what was read.
  for (size_t at = 12; at + 8 <= size;) {
    const uint32_t length = LittleEndian(bytes.data() + at + 4, 4);
    const unsigned char* body = bytes.data() + at + 8;
    // The fields used lie in the first 16 bytes of the body, so these must be both declared by the
    // chunk and present in the buffer.
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && length >= 16 && at + 8 + 16 <= size) {
      header.sample_rate = LittleEndian(body + 4, 4);
      header.block_align = static_cast<uint16_t>(LittleEndian(body + 12, 2));
      format = true;
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      header.data_bytes = length;
      // A data chunk ahead of the format chunk leaves this false, since its bytes could not be
      // turned into frames.
      header.found = format;
      return header;
    }
    // RIFF pads a chunk of odd length with one byte: length 5 advances by 8 + 5 + 1 = 14. Widening
    // the length first keeps a huge one from wrapping in 32 bits where size_t is larger.
    at += 8 + static_cast<size_t>(length) + (length & 1);
  }
  return header;
}

// libsndfile's virtual file that keeps nothing: enough for it to write a
// header, so that a format it cannot write fails here.
struct DiscardedFile {
  sf_count_t length = 0;
  sf_count_t position = 0;
};

DiscardedFile& Discarded(void* data) { return *static_cast<DiscardedFile*>(data); }

// The callbacks are plain function pointers and can capture nothing, so their state travels
// through the `data` pointer given to sf_open_virtual.
SF_VIRTUAL_IO DiscardingIo() {
  SF_VIRTUAL_IO io{};
  io.get_filelen = [](void* data) -> sf_count_t { return Discarded(data).length; };
  io.seek = [](sf_count_t offset, int whence, void* data) -> sf_count_t {
    DiscardedFile& f = Discarded(data);
    // Anything but SEEK_SET and SEEK_CUR counts from the end: with length 100, offset -20 leads to
    // 80.
    sf_count_t to = whence == SEEK_SET   ? offset
                    : whence == SEEK_CUR ? f.position + offset
                                         : f.length + offset;
    if (to < 0) return -1;
    f.position = to;
    return to;
  };
  io.read = [](void*, sf_count_t, void*) -> sf_count_t { return 0; };
  io.write = [](const void*, sf_count_t count, void* data) -> sf_count_t {
    DiscardedFile& f = Discarded(data);
    f.position += count;
    // Only writing past the end lengthens the file. Going back to 0 to rewrite a 44-byte header
    // leaves a length of 44 as it is.
    if (f.position > f.length) f.length = f.position;
    return count;
  };
  io.tell = [](void* data) -> sf_count_t { return Discarded(data).position; };
  return io;
}

// Why `path` did not open as a sound: a WAV header with no sample rate, the
// system's words when the file cannot be opened at all, else that
// libsndfile found no sound in it (which its own text says obscurely).
base::Error OpenFailure(const std::string& path) {
  // This must come before the probe below, because a 0 Hz file opens normally and would end up
  // with the general message.
  const WavHeader header = ReadWavHeader(path);
  if (header.found && header.sample_rate == 0) {
    return base::Errorf("open %s: %s", path, "the file gives a sample rate of 0 Hz");
  }
  // Opened only to learn the system's reason from errno, which strerror must see before another
  // call changes it.
  const int probe = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (probe < 0) return base::Errorf("open %s: %s", path, std::strerror(errno));
  ::close(probe);
  return base::Errorf("open %s: %s", path, "not a sound file in a format quirnel reads");
}

base::Error CheckStereo(const std::string& path, const SF_INFO& info) {
  if (info.channels == 2) return {};
  return base::Errorf("%s has %d %s; quirnel renders stereo files only", path, info.channels,
                      info.channels == 1 ? "channel" : "channels");
}

}  // namespace

// Two stages: the format check turns down impossible combinations, then opening for writing makes
// the encoder accept the actual rate, which the check alone may not settle.
base::Error CheckStereoFormat(const std::string& path, int sample_rate, int format) {
  SF_INFO info{};
  info.samplerate = sample_rate;
  info.channels = 2;
  info.format = format;
  SF_VIRTUAL_IO io = DiscardingIo();
  DiscardedFile sink;  // outlives the probe, whose closing writes to it
  SndFile probe;
  if (sf_format_check(&info) != 0) {
    probe.reset(sf_open_virtual(&io, SFM_WRITE, &info, &sink));
  }
  if (!probe) {
    return base::Errorf(
        "create %s: %s", path,
        base::Sprintf("the file's format cannot hold this sound's encoding at %d Hz", sample_rate));
  }
  return {};
}

namespace {

struct Container {
  const char* extension;
  int major;
  int usual;  // the subtype for an input whose own the container cannot hold
};

// Extensions are in lower case with their dot, to match what LowerExtension returns. The error for
// an unknown name lists them in this order.
constexpr Container kContainers[] = {
    {".wav", SF_FORMAT_WAV, SF_FORMAT_PCM_24},          {".wave", SF_FORMAT_WAV, SF_FORMAT_PCM_24},
    {".flac", SF_FORMAT_FLAC, SF_FORMAT_PCM_24},        {".aif", SF_FORMAT_AIFF, SF_FORMAT_PCM_24},
    {".aiff", SF_FORMAT_AIFF, SF_FORMAT_PCM_24},        {".aifc", SF_FORMAT_AIFF, SF_FORMAT_PCM_24},
    {".caf", SF_FORMAT_CAF, SF_FORMAT_PCM_24},          {".au", SF_FORMAT_AU, SF_FORMAT_PCM_24},
    {".snd", SF_FORMAT_AU, SF_FORMAT_PCM_24},           {".w64", SF_FORMAT_W64, SF_FORMAT_PCM_24},
    {".rf64", SF_FORMAT_RF64, SF_FORMAT_PCM_24},        {".ogg", SF_FORMAT_OGG, SF_FORMAT_VORBIS},
    {".oga", SF_FORMAT_OGG, SF_FORMAT_VORBIS},          {".opus", SF_FORMAT_OGG, SF_FORMAT_OPUS},
    {".mp3", SF_FORMAT_MPEG, SF_FORMAT_MPEG_LAYER_III},
};

std::string LowerExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // A dot before the last slash belongs to a directory: "v1.2/mix" has no extension, while
  // "v1.2/mix.WAV" gives ".wav".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return {};
  std::string extension = path.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return extension;
}

// Asks only whether container and encoding go together, so the rate is a fixed one;
// CheckStereoFormat tests the real rate.
bool Holds(int format) {
  SF_INFO info{};
  info.samplerate = 48000;
  info.channels = 2;
  info.format = format;
  return sf_format_check(&info) != 0;
}

}  // namespace

base::Result<int> OutputFormatFor(const std::string& path, int input_format) {
  const std::string extension = LowerExtension(path);
  for (const Container& c : kContainers) {
    if (extension != c.extension) continue;
    // Only the encoding bits of the input are carried over. 16-bit FLAC written to .wav stays
    // 16-bit, whereas float samples written to .flac fall back to 24-bit, as FLAC has no float
    // encoding.
    const int kept = c.major | (input_format & SF_FORMAT_SUBMASK);
    // An .opus name asks for Opus whatever the input's Ogg encoding.
    const bool keep = Holds(kept) && extension != ".opus";
    return keep ? kept : c.major | c.usual;
  }
  std::string known;
  for (const Container& c : kContainers) {
    if (!known.empty()) known += ' ';
    known += c.extension;
  }
  return base::Errorf("create %s: %s", path,
                      (extension.empty() ? std::string("the name has no extension")
                                         : "quirnel writes no sound format named \"" + extension + "\"") +
                          " to choose the format by (known: " + known + ")");
}

// Encodings not listed count as fixed point, so a new floating-point or lossy one has to be added
// here or its output will be treated as clipping.
bool IsFixedPoint(int format) {
  switch (format & SF_FORMAT_SUBMASK) {
    case SF_FORMAT_FLOAT:
    case SF_FORMAT_DOUBLE:
    case SF_FORMAT_VORBIS:
    case SF_FORMAT_OPUS:
    case SF_FORMAT_MPEG_LAYER_III: return false;
    default: return true;
  }
}

base::Result<std::unique_ptr<StereoReader>> StereoReader::Open(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return OpenFailure(path);
  std::unique_ptr<StereoReader> reader(new StereoReader());
  // The reader owns the handle from here on, so refusing the channel count below closes it through
  // the destructor.
  reader->file_ = file;
  reader->path_ = path;
  if (base::Error err = CheckStereo(path, info)) return err;
  reader->sample_rate_ = info.samplerate;
  reader->format_ = info.format;
  reader->frames_ = info.frames;
  // The claim is only noted here; ReadSamples judges it once the end is reached.
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    const WavHeader header = ReadWavHeader(path);
    if (header.found && header.block_align != 0)
      reader->header_frames_ = header.data_bytes / header.block_align;
  }
  return reader;
}

// Leaves `file_` null, which is how ReadSamples knows to copy from `demo_`.
std::unique_ptr<StereoReader> StereoReader::Demo() {
  std::unique_ptr<StereoReader> reader(new StereoReader());
  reader->demo_ = MakeDemoSignal();
  reader->sample_rate_ = reader->demo_.sample_rate;
  reader->format_ = reader->demo_.format;
  reader->frames_ = static_cast<int64_t>(reader->demo_.left.size());
  return reader;
}

StereoReader::~StereoReader() {
  if (file_ != nullptr) sf_close(static_cast<SNDFILE*>(file_));
}

namespace {

// Overloads on the sample type let ReadSamples have one body for both precisions. Counts are in
// frames, so the buffer needs room for twice as many samples.
sf_count_t ReadFrames(SNDFILE* file, float* interleaved, sf_count_t frames) {
  return sf_readf_float(file, interleaved, frames);
}
sf_count_t ReadFrames(SNDFILE* file, double* interleaved, sf_count_t frames) {
  return sf_readf_double(file, interleaved, frames);
}

}  // namespace

// A float has 24 significant bits, enough for 24-bit integers; a 32-bit integer could lose its
// lowest 8.
bool NeedsDoublePrecision(int format) {
  const int subtype = format & SF_FORMAT_SUBMASK;
  return subtype == SF_FORMAT_PCM_32 || subtype == SF_FORMAT_DOUBLE;
}

base::Result<size_t> StereoReader::Read(float* left, float* right, size_t frames) {
  return ReadSamples(left, right, frames, interleaved_);
}

base::Result<size_t> StereoReader::Read(double* left, double* right, size_t frames) {
  return ReadSamples(left, right, frames, interleaved64_);
}

template <class Sample>
base::Result<size_t> StereoReader::ReadSamples(Sample* left, Sample* right, size_t frames,
                                               std::vector<Sample>& interleaved) {
  if (file_ == nullptr) {
    // `demo_at_` advances by no more than what remains, so the subtraction can't go below zero,
    // and at the end it yields the 0 that callers stop on.
    const size_t n = std::min(frames, demo_.left.size() - demo_at_);
    std::copy_n(demo_.left.data() + demo_at_, n, left);
    std::copy_n(demo_.right.data() + demo_at_, n, right);
    demo_at_ += n;
    return n;
  }
  SNDFILE* file = static_cast<SNDFILE*>(file_);
  interleaved.resize(2 * frames);
  const sf_count_t got = ReadFrames(file, interleaved.data(), static_cast<sf_count_t>(frames));
  // An error can accompany a count that isn't negative, so both are tested.
  if (got < 0 || sf_error(file) != SF_ERR_NO_ERROR)
    return base::Errorf("read %s: %s", path_, sf_strerror(file));
  for (sf_count_t i = 0; i < got; ++i) {
    left[i] = interleaved[static_cast<size_t>(2 * i)];
    right[i] = interleaved[static_cast<size_t>(2 * i + 1)];
  }
  // The running total makes the check below possible: a header claiming 1000 frames with 600 read
  // by the end reports 1000. A request for 0 frames also looks like the end, so ask for at least
  // one.
  read_frames_ += got;
  // At the end: a WAV header that claimed more than the file held.
  if (got == 0 && header_frames_ > read_frames_) claimed_frames_ = header_frames_;
  return static_cast<size_t>(got);
}

base::Result<StereoSound> ReadStereoFile(const std::string& path) {
  SF_INFO info{};
  SndFile file(sf_open(path.c_str(), SFM_READ, &info));
  if (!file) return OpenFailure(path);
  if (base::Error err = CheckStereo(path, info)) return err;
  // In pieces until the end: the header's frame count may be unknown (as
  // the largest count) or more than the file holds.
  std::vector<float> interleaved;
  // Room for 65536 frames of two samples, matching the count asked for in the loop.
  std::vector<float> piece(2 * 65536);
  sf_count_t got = 0;
  for (;;) {
    const sf_count_t read = sf_readf_float(file.get(), piece.data(), 65536);
    if (read < 0) return base::Errorf("read %s: %s", path, sf_strerror(file.get()));
    if (read == 0) break;
    interleaved.insert(interleaved.end(), piece.begin(), piece.begin() + 2 * read);
    got += read;
  }
  // A read of 0 can mean failure as well as the end, so the error state decides before the sound
  // is accepted.
  if (sf_error(file.get()) != SF_ERR_NO_ERROR)
    return base::Errorf("read %s: %s", path, sf_strerror(file.get()));
  StereoSound sound;
  sound.sample_rate = info.samplerate;
  sound.format = info.format;
  if ((info.format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    const WavHeader header = ReadWavHeader(path);
    if (header.found && header.block_align != 0) {
      const int64_t claimed = header.data_bytes / header.block_align;
      // Only an excess is recorded, so 0 tells the caller that the file was not cut short.
      if (claimed > got) sound.claimed_frames = claimed;
    }
  }
  sound.left.resize(static_cast<size_t>(got));
  sound.right.resize(static_cast<size_t>(got));
  for (size_t i = 0; i < sound.left.size(); ++i) {
    sound.left[i] = interleaved[2 * i];
    sound.right[i] = interleaved[2 * i + 1];
  }
  return sound;
}

StereoSound MakeDemoSignal() {
  constexpr int kRate = 48000;
  constexpr size_t kFrames = 2 * kRate;
  constexpr double kPi = 3.14159265358979323846;
  StereoSound sound;
  sound.sample_rate = kRate;
  sound.format = SF_FORMAT_WAV | SF_FORMAT_PCM_24;
  sound.left.resize(kFrames);
  sound.right.resize(kFrames);
  const double f0 = 20.0, f1 = 20000.0, seconds = static_cast<double>(kFrames) / kRate;
  // The sweep covers a ratio of 1000, so k is about 6.91 and the frequency at time t is f0 * exp(k
  // * t / seconds): 20 Hz at the start, about 632 Hz after one second.
  const double k = std::log(f1 / f0);
  for (size_t i = 0; i < kFrames; ++i) {
    double t = static_cast<double>(i) / kRate;
    // The integral of that frequency times 2 pi. Putting the momentary frequency straight into
    // sin(2 pi f t) would sweep too fast. The -1 makes the phase start at 0.
    double phase = 2 * kPi * f0 * seconds / k * (std::exp(t / seconds * k) - 1);
    sound.left[i] = static_cast<float>(0.5 * std::sin(phase));
    // Time since the last quarter second, giving eight bursts in two seconds. Each falls to about
    // 37% after 0.05 s and below 1% before the next begins.
    double burst = std::fmod(t, 0.25);
    // Runs on the overall time, yet a quarter second holds 55 whole cycles of 220 Hz, so the
    // bursts start at the same point of the wave.
    double square = std::sin(2 * kPi * 220 * t) >= 0 ? 1.0 : -1.0;
    sound.right[i] = static_cast<float>(0.5 * square * std::exp(-burst * 20));
  }
  return sound;
}

}  // namespace quirnel::cli
