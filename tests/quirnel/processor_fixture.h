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
inline std::string ScriptWithBody(const std::string& body, const std::string& globals = "") {
  return globals + "procedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\n" + body +
         "\nend;";
}

class StereoHarness {
 public:
  explicit StereoHarness(size_t frames) : context_(tavrok::process::Capacities::ForMaxBlockSize(512)) {
    for (auto& channel : in_) channel.assign(frames, 0.0f);
    for (auto& channel : out_) channel.assign(frames, -99.0f);
  }

  std::array<std::vector<float>, 2>& In() { return in_; }
  std::array<std::vector<float>, 2>& Out() { return out_; }
  tavrok::process::Context& Context() { return context_; }

  // Maps the buffers (outputs onto the inputs when `in_place`) and processes.
  void Process(ScriptProcessor& p, bool in_place = false) {
    context_.input.Clear();
    context_.output.Clear();
    for (auto& channel : in_) context_.input.Append(channel);
    for (auto& channel : in_place ? in_ : out_) context_.output.Append(channel);
    context_.SetNumSamples(static_cast<int64_t>(in_[0].size()));
    p.ProcessAudio(context_);
  }

 private:
  std::array<std::vector<float>, 2> in_;
  std::array<std::vector<float>, 2> out_;
  tavrok::process::Context context_;
};

}  // namespace quirnel::testing
