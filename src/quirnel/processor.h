// The script processor: runs every stereo block through the active compiled
// script and keeps that script's source in the plug-in state.
//
// Threads: ProcessAudio runs on the audio thread and only pins the active
// script. SetScript, the state calls and the start-up hook run on the host's
// or the editor's thread; they publish scripts without waiting for audio.
#pragma once

#include <array>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>

#include "framework/plugin/base_processor.h"
#include "framework/plugin/editor.h"
#include "framework/plugin/info.h"
#include "framework/plugin/processor.h"
#include "framework/process/channel_list.h"
#include "framework/state/manager.h"
#include "quirnel/knobs.h"
#include "quirnel/script_slot.h"
#include "quirnel/watch_snapshot.h"

namespace quirnel {

// The environment variable naming a script file loaded at the first Initialize.
inline constexpr const char* kStartupScriptVariable = "TAVROK_QUIRNEL";

class ScriptProcessor;

// Makes the editor a processor shows. The module supplies the script editor
// (product.cc), so the effect does not depend on the editor that depends on
// it. [main-thread]
using EditorFactory = std::unique_ptr<tavrok::plugin::EditorView> (*)(ScriptProcessor* owner,
                                                                      tavrok::plugin::EditorContext context);

class ScriptProcessor final : public tavrok::plugin::Processor,
                              public tavrok::plugin::StatefulProcessor,
                              public tavrok::plugin::FactoryProgramProvider,
                              public tavrok::plugin::EditorProvider,
                              public tavrok::plugin::ParameterDescriber,
                              public tavrok::plugin::LatencyChangeProcessor,
                              public tavrok::plugin::Sample64Processor {
 public:
  // Without `make_editor` the processor shows no editor.
  explicit ScriptProcessor(EditorFactory make_editor = nullptr);

  // Processor. [main-thread] unless marked.
  tavrok::bus::Configuration* GetBuses() override;
  // What the active script declares, at the sample rate of the last
  // set-up (48000 Hz before one): whole samples, 0 without a declaration;
  // an infinite tail is -1, which the host reads as its "infinite"
  // (0xFFFFFFFF).
  int32_t GetLatencySamples() override;
  tavrok::param::Registry* GetParameters() override;  // [thread-safe]
  int32_t GetTailSamples() override;
  // Runs the start-up hook on the first call only; its failure goes to
  // diagnostic(), never to the caller.
  base::Error Initialize(double sample_rate, int32_t max_block_size) override;
  // [audio-thread] Never allocates, locks or blocks.
  void ProcessAudio(tavrok::process::Context& context) override;
  base::Error SetActive(bool active) override;

  // StatefulProcessor: the "QNL1" source chunk, which must be the whole
  // custom part. A state without the bypass switch (all earlier ones) turns
  // it off. A state's values for the knob slots are installed with the
  // script it carries, at one block boundary; without them (a bare chunk) the
  // slots carry their values over as for SetScript.
  base::Error LoadCustomState(base::Reader& reader) override;
  base::Error LoadCustomStateWithValues(base::Reader& reader,
                                        std::span<tavrok::state::StateValue> values) override;
  base::Error SaveCustomState(base::Writer& writer) override;

  // FactoryProgramProvider: one program, "Default", with no settings.
  void ApplyFactoryProgram(int32_t index) override;
  tavrok::plugin::FactoryProgramList FactoryPrograms() override;

  // EditorProvider: the factory's editor, bound to this processor; null
  // without a factory. [main-thread]
  std::unique_ptr<tavrok::plugin::EditorView> CreateEditor(tavrok::plugin::EditorContext context) override;

  // ParameterDescriber: slot k shows the active script's k-th parameter.
  // [main-thread]
  std::shared_ptr<const tavrok::param::Parameter> DescribeParameter(uint32_t id) override;
  void SetParameterChangeNotifier(std::function<void()> notify) override;
  void ParameterStateApplied() override;

  // Sample64Processor: yes; the engine computes in double precision, so
  // 64-bit blocks reach it without a conversion.
  bool Processes64BitSamples() const override;

  // LatencyChangeProcessor: told when an install outside a state load (a
  // compile) changes the latency; the core compares around state loads and
  // set-ups itself.
  void SetLatencyChangeNotifier(std::function<void()> notify) override;

  // Compiles and installs `text`. The same text as the active script keeps
  // that script running (its globals are not reset). The slots keep the
  // values of parameters the new script keeps (same name, same range; the
  // same name with a new range keeps the plain value, clamped) and start the
  // others at their defaults, together with the new script. A compile error also
  // goes to `first_error` as a record when given. [thread-safe, not audio]
  base::Error SetScript(std::string_view text, CompileError* first_error = nullptr);

  // The active script; null in pass-through. Identity changes with every
  // install, so a viewer can notice replacements. [thread-safe, not audio]
  std::shared_ptr<Script> Active() const { return slot_.Current(); }
  // The start-up script's error text, cleared by any install; null when none.
  // [thread-safe, not audio]
  std::shared_ptr<const std::string> Diagnostic() const;
  // The active script's globals as its last block left them; empty before
  // it has run a block. [thread-safe, not audio]
  std::vector<WatchValue> WatchValues() const {
    const std::shared_ptr<Script> active = Active();
    if (!active) return {};
    // A reading that a block's publication overlapped is dropped; the next
    // one is very likely whole.
    std::vector<WatchValue> values = watch_.Read(*active);
    for (int retry = 0; retry < 3 && values.empty() && !active->globals.empty(); ++retry) {
      values = watch_.Read(*active);
    }
    return values;
  }
  // How many script chunks have been loaded from saved state. [thread-safe]
  uint64_t StateVersion() const { return state_version_.load(); }

 private:
  // The knob values a state carries: `given[k]` when it has one for slot k.
  struct StateKnobs {
    std::array<double, kKnobSlots> values{};
    std::array<bool, kKnobSlots> given{};
  };

  void RunStartupHook();
  base::Error LoadSource(base::Reader& reader, const StateKnobs* knobs);
  // Publishes `next` with the values its slots take (a state's own where
  // `knobs` gives them, else carried over) and then moves the slots to them;
  // the host hears of a changed parameter set at once, or with `defer_notice`
  // once a state load has applied its values.
  void Install(std::shared_ptr<Script> next, bool defer_notice = false, const StateKnobs* knobs = nullptr);
  // [audio-thread] The script of the pinned installation, fed the slot values
  // that belong with it; may move the pin to a newer installation.
  Script* TakeScript(PinnedInstallation& pinned) noexcept;
  void SetDiagnostic(std::shared_ptr<const std::string> text);
  // [audio-thread] The input of the piece being processed, kept for the
  // crossfade (the host's buffers may be the same for input and output).
  static constexpr size_t kDryFrames = 256;
  template <class Sample>
  using DryChannels = std::array<std::array<Sample, kDryFrames>, 2>;
  // [audio-thread] One block of the context's main channels in either
  // sample size.
  template <class Sample>
  void ProcessChannels(tavrok::process::Context& context,
                       const tavrok::process::BasicChannelList<Sample>& input,
                       const tavrok::process::BasicChannelList<Sample>& output,
                       DryChannels<Sample>& dry_channels) noexcept;
  // [audio-thread] The bypass crossfade over frames that the script has
  // already written to `out`, from the input saved in `dry`.
  template <class Sample>
  void MixBypass(const Sample* const dry[2], Sample* const out[2], size_t frames, bool bypass,
                 double sample_rate) noexcept;

  EditorFactory make_editor_;
  tavrok::plugin::BaseProcessor base_;
  ScriptSlot slot_;
  // Only the host's and the editor's threads read or replace the text, so a
  // lock orders them; the audio thread never sees it.
  mutable std::mutex diagnostic_lock_;
  std::shared_ptr<const std::string> diagnostic_;

  // The bypass switch, registered after the slots. The processor runs the
  // script whether bypassed or not, so switching back continues from live
  // state; the output crossfades between the two.
  std::shared_ptr<tavrok::param::Parameter> bypass_;
  // [audio-thread] Where the crossfade stands: 0 the script's output, 1 the
  // input.
  double bypass_fade_ = 0.0;
  // Set by activation: the next block starts where the switch stands, with
  // no fade from what a previous run left.
  std::atomic<bool> bypass_snap_{true};
  DryChannels<float> dry_{};
  DryChannels<double> dry64_{};
  std::atomic<uint64_t> state_version_{0};
  WatchSnapshot watch_;
  std::once_flag setup_;

  // The slots, registered in base_ at construction and never replaced.
  std::array<std::shared_ptr<tavrok::param::Parameter>, kKnobSlots> slots_;
  // Orders installs among themselves; guards what follows. Never taken on
  // the audio thread.
  mutable std::mutex knobs_mu_;
  std::vector<ParameterDeclaration> declared_;  // of the last installed script
  std::array<std::shared_ptr<const tavrok::param::Parameter>, kKnobSlots> described_;
  std::function<void()> notify_parameters_;
  std::function<void()> notify_latency_;
  bool notice_pending_ = false;
  // Of the last Initialize; what the declarations are evaluated at.
  std::atomic<double> sample_rate_{48000.0};
};

// What a script sees of the host in the piece of a block that `context`
// describes; the defaults of HostState where the host tells nothing.
// [audio-thread]
HostState HostStateOf(const tavrok::process::Context& context);

// The plug-in class: describes the effect and makes processors.
class Effect final : public tavrok::plugin::Plugin {
 public:
  // Every processor it makes shows the editors of `make_editor`.
  explicit Effect(EditorFactory make_editor = nullptr) : make_editor_(make_editor) {}
  std::unique_ptr<tavrok::plugin::Processor> CreateProcessor() override;
  tavrok::plugin::Info GetInfo() const override;

 private:
  EditorFactory make_editor_;
};

}  // namespace quirnel
