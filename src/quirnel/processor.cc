#include "quirnel/processor.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/format.h"
#include "framework/process/context.h"
#include "project_version.h"
#include "quirnel/script_file.h"
#include "quirnel/source_chunk.h"
#include "quirnel/stereo_block.h"

namespace quirnel {

ScriptProcessor::ScriptProcessor(EditorFactory make_editor) : make_editor_(make_editor) {
  std::vector<std::shared_ptr<tavrok::param::Parameter>> all;
  for (size_t k = 0; k < kKnobSlots; ++k) {
    slots_[k] = NewKnobSlot(k);
    described_[k] = DescribeKnob(k, nullptr);
    all.push_back(slots_[k]);
  }
  bypass_ = NewBypass();
  all.push_back(bypass_);
  // The identifiers are fixed and distinct; a fresh registry cannot refuse them.
  (void)base_.GetParameters()->Add(all);
}

tavrok::bus::Configuration* ScriptProcessor::GetBuses() { return base_.GetBuses(); }

tavrok::param::Registry* ScriptProcessor::GetParameters() { return base_.GetParameters(); }

namespace {

// A declared value in whole samples for the host: nothing, not-a-number and
// negative values (a rate that breaks the expression) as 0, beyond the
// host's range as its largest.
int32_t WholeSamples(double samples) {
  if (!(samples > 0.0)) return 0;
  if (samples >= 2147483647.0) return 2147483647;
  return static_cast<int32_t>(samples);
}

int32_t LatencyOf(const Script* script, double sample_rate) {
  if (script == nullptr || !script->latency) return 0;
  return WholeSamples(std::round(script->latency->At(sample_rate)));
}

}  // namespace

int32_t ScriptProcessor::GetLatencySamples() { return LatencyOf(slot_.Current().get(), sample_rate_.load()); }

int32_t ScriptProcessor::GetTailSamples() {
  const std::shared_ptr<Script> script = slot_.Current();
  if (script == nullptr || !script->tail) return 0;
  if (script->tail->infinite) return -1;
  // Seconds into samples, rounded up: a tail cut short loses its end.
  const double rate = sample_rate_.load();
  return WholeSamples(std::ceil(script->tail->At(rate) * rate));
}

void ScriptProcessor::SetLatencyChangeNotifier(std::function<void()> notify) {
  std::lock_guard lock(knobs_mu_);
  notify_latency_ = std::move(notify);
}

base::Error ScriptProcessor::Initialize(double sample_rate, int32_t max_block_size) {
  if (std::isfinite(sample_rate) && sample_rate > 0.0) sample_rate_.store(sample_rate);
  std::call_once(setup_, [this] { RunStartupHook(); });
  return base_.Initialize(sample_rate, max_block_size);
}

base::Error ScriptProcessor::SetActive(bool active) {
  if (active) bypass_snap_.store(true);
  return base_.SetActive(active);
}

void ScriptProcessor::ProcessAudio(tavrok::process::Context& context) {
  if (context.sample_size == tavrok::process::SampleSize::k64) {
    ProcessChannels(context, context.input64, context.output64, dry64_);
  } else {
    ProcessChannels(context, context.input, context.output, dry_);
  }
}

template <class Sample>
void ScriptProcessor::ProcessChannels(tavrok::process::Context& context,
                                      const tavrok::process::BasicChannelList<Sample>& input,
                                      const tavrok::process::BasicChannelList<Sample>& output,
                                      DryChannels<Sample>& dry_channels) noexcept {
  if (input.size() != 2 || output.size() != 2) {
    for (std::span<Sample> channel : output) std::fill(channel.begin(), channel.end(), Sample{0});
    return;
  }
  // The core guarantees that the block fits every buffer; the bound keeps a
  // broken guarantee from turning into an overrun.
  auto frames = static_cast<size_t>(std::max<int64_t>(context.NumSamples(), 0));
  for (const tavrok::process::BasicChannelList<Sample>* side : {&input, &output}) {
    for (std::span<Sample> channel : *side) frames = std::min(frames, channel.size());
  }
  PinnedInstallation pinned(slot_);
  Script* active = TakeScript(pinned);
  if (active != nullptr && !active->host_cells.empty()) active->SetHost(HostStateOf(context));
  const bool bypass = bypass_->GetNormalized() >= 0.5;
  // Read before it is taken: the exchange is a locked instruction, and the
  // flag is set only when processing starts.
  if (bypass_snap_.load(std::memory_order_relaxed) && bypass_snap_.exchange(false)) {
    bypass_fade_ = bypass ? 1.0 : 0.0;
  }
  const Sample* in[2] = {input[0].data(), input[1].data()};
  Sample* out[2] = {output[0].data(), output[1].data()};
  if (!bypass && bypass_fade_ == 0.0) {
    RunStereoBlock(active, BasicStereoBlock<Sample>{in[0], in[1], out[0], out[1], frames});
    if (active != nullptr) watch_.Publish(*active);
    return;
  }
  for (size_t at = 0; at < frames; at += kDryFrames) {
    const size_t n = std::min(kDryFrames, frames - at);
    for (size_t c = 0; c < 2; ++c) std::copy_n(in[c] + at, n, dry_channels[c].data());
    RunStereoBlock(active, BasicStereoBlock<Sample>{in[0] + at, in[1] + at, out[0] + at, out[1] + at, n});
    const Sample* dry[2] = {dry_channels[0].data(), dry_channels[1].data()};
    Sample* piece[2] = {out[0] + at, out[1] + at};
    MixBypass(dry, piece, n, bypass, context.sample_rate);
  }
  if (active != nullptr) watch_.Publish(*active);
}

template <class Sample>
void ScriptProcessor::MixBypass(const Sample* const dry[2], Sample* const out[2], size_t frames, bool bypass,
                                double sample_rate) noexcept {
  // A raised-cosine fade of 10 ms: its slope is zero at both ends and at
  // most pi / (2 * length) per sample between, so a full-scale tone above
  // about 50 Hz steps no further between samples than it does by itself.
  constexpr double kFadeSeconds = 0.01;
  constexpr double kPi = 3.14159265358979323846;
  const double rate = std::isfinite(sample_rate) && sample_rate > 0.0 ? sample_rate : 44100.0;
  const double step = 1.0 / std::max(1.0, std::round(kFadeSeconds * rate));
  const double target = bypass ? 1.0 : 0.0;
  for (size_t i = 0; i < frames; ++i) {
    if (bypass_fade_ != target) {
      bypass_fade_ = bypass ? std::min(1.0, bypass_fade_ + step) : std::max(0.0, bypass_fade_ - step);
    }
    // The ends are exact: the input unchanged, or the script's output.
    if (bypass_fade_ == 0.0) continue;
    if (bypass_fade_ == 1.0) {
      out[0][i] = dry[0][i];
      out[1][i] = dry[1][i];
      continue;
    }
    const double m = 0.5 - 0.5 * std::cos(kPi * bypass_fade_);
    for (size_t c = 0; c < 2; ++c) {
      out[c][i] = static_cast<Sample>(static_cast<double>(out[c][i]) * (1.0 - m) +
                                      static_cast<double>(dry[c][i]) * m);
    }
  }
}

bool ScriptProcessor::Processes64BitSamples() const { return true; }

namespace {

// The core cuts a block at every change, so a piece sees one value per slot.
template <class Normalized>
void FeedKnobs(Script& script, Normalized normalized) noexcept {
  for (const ParameterCell& p : script.parameter_cells) {
    if (p.index >= kKnobSlots) continue;
    script.SetParameter(p.index, script.parameters[p.index].Plain(normalized(p.index)));
  }
}

}  // namespace

Script* ScriptProcessor::TakeScript(PinnedInstallation& pinned) noexcept {
  // Installs that follow each other faster than this loop runs are not a
  // case to serve; after a few the script keeps the values it has.
  constexpr int kTries = 4;
  for (int attempt = 1;; ++attempt) {
    Script* script = pinned.GetScript();
    if (script == nullptr) return nullptr;
    const Installation& installation = *pinned.Get();
    if (!installation.settled.load(std::memory_order_acquire)) {
      // The slots are on their way to these values: the script starts with
      // them rather than with what its predecessor left in the slots.
      FeedKnobs(*script, [&](size_t k) { return installation.values[k]; });
      return script;
    }
    // Only the entries of the script's parameters are read, each written
    // first: clearing all the slots cost more than the rest of this loop.
    std::array<double, kKnobSlots> values;
    for (const ParameterCell& p : script->parameter_cells) {
      if (p.index < kKnobSlots) values[p.index] = slots_[p.index]->GetNormalized();
    }
    // A value that a later install wrote is seen only after that install's
    // publication: while the pinned one is still active, all of them are its.
    if (pinned.StillActive()) {
      FeedKnobs(*script, [&](size_t k) { return values[k]; });
      return script;
    }
    if (attempt == kTries) return script;
    pinned.Repin();
  }
}

HostState HostStateOf(const tavrok::process::Context& context) {
  const tavrok::process::TransportInfo& t = context.transport;
  // A rate or tempo that is not a finite positive number counts as none: the
  // script sees the default, as from a host that tells nothing.
  auto usable = [](double v) { return std::isfinite(v) && v > 0.0; };
  HostState h;
  if (usable(context.sample_rate)) h.sample_rate = context.sample_rate;
  if (t.has_tempo && usable(t.tempo)) h.tempo = t.tempo;
  h.playing = t.is_playing;
  h.sample_position = static_cast<double>(t.project_time_samples);
  // Without the host's musical time the beat follows from the sample
  // position at the tempo.
  h.beat_position = t.has_musical_time && std::isfinite(t.project_time_music)
                        ? t.project_time_music
                        : h.sample_position * h.tempo / (60.0 * h.sample_rate);
  if (t.has_time_signature && t.time_sig_numerator > 0 && t.time_sig_denominator > 0) {
    h.time_sig_numerator = t.time_sig_numerator;
    h.time_sig_denominator = t.time_sig_denominator;
  }
  return h;
}

base::Error ScriptProcessor::SetScript(std::string_view text, CompileError* first_error) {
  if (std::shared_ptr<Script> running = slot_.Current(); running && running->source == text) return {};
  base::Result<Script> compiled = Compile(text, first_error);
  if (!compiled) return compiled.error();
  Install(std::make_shared<Script>(std::move(*compiled)));
  return {};
}

void ScriptProcessor::Install(std::shared_ptr<Script> next, bool defer_notice, const StateKnobs* knobs) {
  // The audio thread must not take a page fault on its first touch of a
  // cell: the pages are made present here, before it can reach them.
  if (next) next->cells.Prefault();
  std::function<void()> notify;
  std::function<void()> notify_latency;
  {
    std::lock_guard lock(knobs_mu_);
    const double rate = sample_rate_.load();
    if (!defer_notice && LatencyOf(slot_.Current().get(), rate) != LatencyOf(next.get(), rate)) {
      notify_latency = notify_latency_;
    }
    std::vector<ParameterDeclaration> after = next ? next->parameters : std::vector<ParameterDeclaration>();
    const bool changed = after != declared_;
    auto installation = std::make_shared<Installation>();
    std::array<bool, kKnobSlots> moves{};
    for (size_t k = 0; k < kKnobSlots; ++k) {
      const double held = slots_[k]->GetNormalized();
      double value = held;
      if (changed) {
        const ParameterDeclaration* was = k < declared_.size() ? &declared_[k] : nullptr;
        const ParameterDeclaration* now = k < after.size() ? &after[k] : nullptr;
        value = CarriedKnobValue(was, now, held);
        described_[k] = DescribeKnob(k, now);
      }
      if (knobs != nullptr && knobs->given[k]) value = knobs->values[k];
      // As the slot will hold it: SetNormalized clamps.
      installation->values[k] = std::clamp(value, 0.0, 1.0);
      moves[k] = changed || (knobs != nullptr && knobs->given[k]);
    }
    installation->script = std::move(next);
    slot_.Publish(installation);
    for (size_t k = 0; k < kKnobSlots; ++k) {
      if (moves[k]) slots_[k]->SetNormalized(installation->values[k]);
    }
    installation->settled.store(true, std::memory_order_release);
    if (changed) {
      declared_ = std::move(after);
      if (defer_notice) {
        notice_pending_ = true;
      } else {
        notify = notify_parameters_;
      }
    }
  }
  SetDiagnostic(nullptr);
  // The host is called without the lock: it may ask for the new
  // descriptions at once.
  if (notify) notify();
  if (notify_latency) notify_latency();
}

std::shared_ptr<const tavrok::param::Parameter> ScriptProcessor::DescribeParameter(uint32_t id) {
  if (id < kFirstKnobId || id - kFirstKnobId >= kKnobSlots) return nullptr;
  std::lock_guard lock(knobs_mu_);
  return described_[id - kFirstKnobId];
}

void ScriptProcessor::SetParameterChangeNotifier(std::function<void()> notify) {
  std::lock_guard lock(knobs_mu_);
  notify_parameters_ = std::move(notify);
}

void ScriptProcessor::ParameterStateApplied() {
  std::function<void()> notify;
  {
    std::lock_guard lock(knobs_mu_);
    if (std::exchange(notice_pending_, false)) notify = notify_parameters_;
  }
  if (notify) notify();
}

std::shared_ptr<const std::string> ScriptProcessor::Diagnostic() const {
  std::lock_guard lock(diagnostic_lock_);
  return diagnostic_;
}

void ScriptProcessor::SetDiagnostic(std::shared_ptr<const std::string> text) {
  // The replaced text is released outside the lock.
  std::lock_guard lock(diagnostic_lock_);
  diagnostic_.swap(text);
}

base::Error ScriptProcessor::LoadCustomState(base::Reader& reader) { return LoadSource(reader, nullptr); }

base::Error ScriptProcessor::LoadCustomStateWithValues(base::Reader& reader,
                                                       std::span<tavrok::state::StateValue> values) {
  StateKnobs knobs;
  for (const tavrok::state::StateValue& v : values) {
    if (v.id < kFirstKnobId || v.id - kFirstKnobId >= kKnobSlots) continue;
    knobs.values[v.id - kFirstKnobId] = v.normalized;
    knobs.given[v.id - kFirstKnobId] = true;
  }
  if (base::Error err = LoadSource(reader, &knobs)) return err;
  bool names_bypass = false;
  for (tavrok::state::StateValue& v : values) {
    if (v.id >= kFirstKnobId && v.id - kFirstKnobId < kKnobSlots) v.taken = true;
    names_bypass = names_bypass || v.id == kBypassId;
  }
  // Sessions saved before the switch existed played unbypassed.
  if (!names_bypass) bypass_->SetNormalized(0.0);
  return {};
}

base::Error ScriptProcessor::LoadSource(base::Reader& reader, const StateKnobs* knobs) {
  base::Result<std::string> source = ReadSourceChunk(reader);
  if (!source) return source.error();
  // The chunk is the whole custom part: anything after it means the part
  // was not read as it was written.
  base::Result<bool> end = base::AtEnd(reader);
  if (!end) return end.error();
  if (!*end) return base::Errorf("%w: data after the script", err_invalid_source_state);
  std::shared_ptr<Script> next;
  if (!source->empty()) {
    base::Result<Script> compiled = Compile(*source);
    if (!compiled) return compiled.error();
    next = std::make_shared<Script>(std::move(*compiled));
  }
  // The version moves first: a viewer comparing both notices the change
  // whichever of the two it reads first.
  state_version_.fetch_add(1);
  Install(std::move(next), true, knobs);
  return {};
}

base::Error ScriptProcessor::SaveCustomState(base::Writer& writer) {
  std::shared_ptr<Script> running = slot_.Current();
  return WriteSourceChunk(writer, running ? std::string_view(running->source) : std::string_view());
}

void ScriptProcessor::ApplyFactoryProgram(int32_t) {}

tavrok::plugin::FactoryProgramList ScriptProcessor::FactoryPrograms() {
  return tavrok::plugin::FactoryProgramList{0, "Quirnel", 0, {"Default"}, 0};
}

void ScriptProcessor::RunStartupHook() {
  const char* path = std::getenv(kStartupScriptVariable);
  if (!path || !*path || state_version_.load() != 0 || slot_.Current()) return;
  base::Result<std::string> text = ReadScriptFile(path);
  base::Error err = text ? SetScript(*text) : text.error();
  if (err) SetDiagnostic(std::make_shared<const std::string>(err.Message()));
}

std::unique_ptr<tavrok::plugin::EditorView> ScriptProcessor::CreateEditor(
    tavrok::plugin::EditorContext context) {
  if (make_editor_ == nullptr) return nullptr;
  return make_editor_(this, std::move(context));
}

std::unique_ptr<tavrok::plugin::Processor> Effect::CreateProcessor() {
  return std::make_unique<ScriptProcessor>(make_editor_);
}

tavrok::plugin::Info Effect::GetInfo() const {
  return tavrok::plugin::Info{"com.orvane.quirnel.effect", "Quirnel Effect Plugin",
                              std::string(kProjectVersion), "Orvane", "Fx|Tools"};
}

}  // namespace quirnel
