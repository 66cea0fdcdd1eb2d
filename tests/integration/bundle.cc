/*
 * Opens the plug-in module once and builds the rest on it: instances come from that shared module,
 * state passes through in-memory streams, and audio runs block by block. Failures are recorded
 * without stopping the caller, so a test must check a returned instance for null before using it.
 * The reference signal and filter are computed here, without the plug-in.
 */
#include "integration/bundle.h"

#include <cstdio>
#include <span>

namespace quirnel::integration {

vsthost::Module& Bundle() {
  static std::unique_ptr<vsthost::Module> module = [] {
    // Kept mapped after exit: the plug-in holds its registries in globals that
    // it never frees, which only become leaks once its code is unloaded.
    auto opened = vsthost::Module::Open(QUIRNEL_BUNDLE_PATH, {.keep_loaded = true});
    if (!opened) {
      ADD_FAILURE() << opened.error().Message();
      std::abort();  // nothing in these tests can go on without the bundle
    }
    return std::move(opened).value();
  }();
  return *module;
}

const std::string& DefaultScript() {
  // Read once and then kept. A failed read leaves an empty string, and later calls return it
  // without recording the failure again.
  static const std::string kText = [] {
    std::string bytes;
    if (std::FILE* file = std::fopen(QUIRNEL_DEFAULT_SCRIPT_PATH, "rb")) {
      char buffer[4096];
      for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, file)) > 0;) bytes.append(buffer, n);
      std::fclose(file);
    }
    if (bytes.empty()) ADD_FAILURE() << "cannot read " << QUIRNEL_DEFAULT_SCRIPT_PATH;
    return bytes;
  }();
  return kText;
}

std::unique_ptr<vsthost::Instance> NewInstance() {
  auto instance = vsthost::Instance::Create(Bundle());
  if (!instance) {
    ADD_FAILURE() << instance.error().Message();
    return nullptr;
  }
  return std::move(instance).value();
}

std::unique_ptr<vsthost::Instance> NewInitializedInstance() {
  std::unique_ptr<vsthost::Instance> instance = NewInstance();
  if (instance) {
    if (base::Error err = instance->Initialize()) {
      ADD_FAILURE() << err.Message();
      return nullptr;
    }
  }
  return instance;
}

abi::tresult SetComponentState(vsthost::Instance& instance, const std::vector<uint8_t>& bytes) {
  vsthost::MemoryStream stream(bytes);
  abi::IComponent* component = instance.Component();
  return component->vtbl->setState(component, stream.Stream());
}

std::vector<uint8_t> GetComponentState(vsthost::Instance& instance) {
  vsthost::MemoryStream stream;
  abi::IComponent* component = instance.Component();
  EXPECT_EQ(component->vtbl->getState(component, stream.Stream()), abi::kResultOk);
  return stream.Bytes();
}

std::vector<float> ExpectedLowpass(const std::vector<float>& input, double& previous) {
  std::vector<float> out;
  out.reserve(input.size());
  for (float x : input) {
    // The caller's `previous` carries the filter across calls, so one signal can be given in
    // pieces. From 0, inputs 1, 1 give 0.1, then 0.19; the feedback stays in double and only the
    // stored sample is rounded.
    previous = 0.1 * static_cast<double>(x) + 0.9 * previous;
    out.push_back(static_cast<float>(previous));
  }
  return out;
}

std::vector<float> Signal(size_t frames, int seed) {
  std::vector<float> out(frames);
  uint32_t state = 0x9E3779B9u * static_cast<uint32_t>(seed + 1);
  for (float& sample : out) {
    state = state * 1664525u + 1013904223u;
    // The top 24 bits fit a float exactly, so the result lies in [-1, 1): a state of 0x80000000
    // gives 0.5, then 0.
    sample = static_cast<float>(state >> 8) / static_cast<float>(1u << 24) * 2.0f - 1.0f;
  }
  return out;
}

Stereo RunBlocks(vsthost::Processing& processing, const Stereo& input, int32_t block) {
  Stereo output{std::vector<float>(input.left.size()), std::vector<float>(input.right.size())};
  const size_t frames = input.left.size();
  for (size_t at = 0; at < frames; at += static_cast<size_t>(block)) {
    // The last block may be short: 1000 frames in blocks of 256 end with 232. `block` must be
    // positive, or `at` would not advance.
    const size_t n = std::min(frames - at, static_cast<size_t>(block));
    const std::span<const float> in[2] = {std::span(input.left).subspan(at, n),
                                          std::span(input.right).subspan(at, n)};
    const std::span<float> out[2] = {std::span(output.left).subspan(at, n),
                                     std::span(output.right).subspan(at, n)};
    if (base::Error err = processing.Process(static_cast<int32_t>(n), in, out)) {
      ADD_FAILURE() << err.Message();
      break;
    }
  }
  return output;
}

}  // namespace quirnel::integration
