// A processor with stereo buffers of its own, driven block by block.
#pragma once

#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "framework/process/context.h"
#include "quirnel/default_script.h"
#include "quirnel/processor.h"

namespace quirnel::testing {

inline const std::string kDefaultScript(quirnel::kDefaultScript);

// A script whose body is `body`, with optional global declarations.
inline std::string scriptWithBody(const std::string& body, const std::string& globals = "") {
  return globals + "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n" + body +
         "\nend;";
}

class stereoHarness {
 public:
  explicit stereoHarness(size_t frames) : context_(tavrok::process::Capacities::ForMaxBlockSize(512)) {
    for (auto& channel : in_) channel.assign(frames, 0.0f);
    for (auto& channel : out_) channel.assign(frames, -99.0f);
  }

  std::array<std::vector<float>, 2>& in() { return in_; }
  std::array<std::vector<float>, 2>& out() { return out_; }
  tavrok::process::Context& context() { return context_; }

  // Maps the buffers (outputs onto the inputs when `inPlace`) and processes.
  void process(processor& p, bool inPlace = false) {
    context_.Input.Clear();
    context_.Output.Clear();
    for (auto& channel : in_) context_.Input.Append(channel);
    for (auto& channel : inPlace ? in_ : out_) context_.Output.Append(channel);
    context_.SetNumSamples(static_cast<int64_t>(in_[0].size()));
    p.ProcessAudio(context_);
  }

 private:
  std::array<std::vector<float>, 2> in_;
  std::array<std::vector<float>, 2> out_;
  tavrok::process::Context context_;
};

}  // namespace quirnel::testing
