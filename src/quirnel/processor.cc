#include "quirnel/processor.h"

#include <cstdlib>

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
  // The identifiers are fixed and distinct; a fresh registry cannot refuse them.
  (void)base_.GetParameters()->Add(all);
}

tavrok::bus::Configuration* ScriptProcessor::GetBuses() { return base_.GetBuses(); }

tavrok::param::Registry* ScriptProcessor::GetParameters() { return base_.GetParameters(); }

base::Error ScriptProcessor::Initialize(double sample_rate, int32_t max_block_size) {
  std::call_once(setup_, [this] { RunStartupHook(); });
  return base_.Initialize(sample_rate, max_block_size);
}

base::Error ScriptProcessor::SetActive(bool active) { return base_.SetActive(active); }

void ScriptProcessor::ProcessAudio(tavrok::process::Context& context) {
  if (context.input.size() != 2 || context.output.size() != 2) {
    for (std::span<float> channel : context.output) std::fill(channel.begin(), channel.end(), 0.0f);
    return;
  }
  // The core guarantees that the block fits every buffer; the bound keeps a
  // broken guarantee from turning into an overrun.
  auto frames = static_cast<size_t>(std::max<int64_t>(context.NumSamples(), 0));
  for (const tavrok::process::ChannelList* side : {&context.input, &context.output}) {
    for (std::span<float> channel : *side) frames = std::min(frames, channel.size());
  }
  PinnedScript pinned(slot_);
  if (Script* active = pinned.Get(); active != nullptr) {
    if (!active->host_cells.empty()) active->SetHost(HostStateOf(context));
    FeedParameters(*active);
  }
  RunStereoBlock(pinned.Get(), StereoBlock{context.input[0].data(), context.input[1].data(),
                                           context.output[0].data(), context.output[1].data(), frames});
}

void ScriptProcessor::FeedParameters(Script& active) noexcept {
  // The core cuts a block at every change, so a piece sees one value per slot.
  for (const ParameterCell& p : active.parameter_cells) {
    if (p.index >= kKnobSlots) continue;
    active.SetParameter(p.index, active.parameters[p.index].Plain(slots_[p.index]->GetNormalized()));
  }
}

HostState HostStateOf(const tavrok::process::Context& context) {
  const tavrok::process::TransportInfo& t = context.transport;
  HostState h;
  if (context.sample_rate > 0.0) h.sample_rate = context.sample_rate;
  if (t.has_tempo && t.tempo > 0.0) h.tempo = t.tempo;
  h.playing = t.is_playing;
  h.sample_position = static_cast<double>(t.project_time_samples);
  // Without the host's musical time the beat follows from the sample
  // position at the tempo.
  h.beat_position =
      t.has_musical_time ? t.project_time_music : h.sample_position * h.tempo / (60.0 * h.sample_rate);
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

void ScriptProcessor::Install(std::shared_ptr<Script> next, bool defer_notice) {
  std::function<void()> notify;
  {
    std::lock_guard lock(knobs_mu_);
    std::vector<ParameterDeclaration> after = next ? next->parameters : std::vector<ParameterDeclaration>();
    const bool changed = after != declared_;
    std::array<double, kKnobSlots> values{};
    if (changed) {
      for (size_t k = 0; k < kKnobSlots; ++k) {
        const ParameterDeclaration* was = k < declared_.size() ? &declared_[k] : nullptr;
        const ParameterDeclaration* now = k < after.size() ? &after[k] : nullptr;
        values[k] = CarriedKnobValue(was, now, slots_[k]->GetNormalized());
        described_[k] = DescribeKnob(k, now);
      }
    }
    slot_.Publish(std::move(next));
    if (changed) {
      for (size_t k = 0; k < kKnobSlots; ++k) slots_[k]->SetNormalized(values[k]);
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

base::Error ScriptProcessor::LoadCustomState(base::Reader& reader) {
  base::Result<std::string> source = ReadSourceChunk(reader);
  if (!source) return source.error();
  std::shared_ptr<Script> next;
  if (!source->empty()) {
    base::Result<Script> compiled = Compile(*source);
    if (!compiled) return compiled.error();
    next = std::make_shared<Script>(std::move(*compiled));
  }
  // The version moves first: a viewer comparing both notices the change
  // whichever of the two it reads first.
  state_version_.fetch_add(1);
  Install(std::move(next), true);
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
  return tavrok::plugin::Info{"com.orvane.quirnel.effect", "Quirnel Effect Plugin", std::string(kProjectVersion),
                              "Orvane",
                              "Fx|Tools"};
}

}  // namespace quirnel
