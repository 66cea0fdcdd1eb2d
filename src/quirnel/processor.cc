#include "quirnel/processor.h"

#include <cstdlib>

#include "framework/process/context.h"
#include "quirnel/script_file.h"
#include "quirnel/source_chunk.h"
#include "quirnel/stereo_block.h"

namespace quirnel {

processor::processor(editorFactory makeEditor) : makeEditor_(makeEditor) {
  std::vector<std::shared_ptr<tavrok::param::Parameter>> all;
  for (size_t k = 0; k < kKnobSlots; ++k) {
    slots_[k] = newKnobSlot(k);
    described_[k] = describeKnob(k, nullptr);
    all.push_back(slots_[k]);
  }
  // The identifiers are fixed and distinct; a fresh registry cannot refuse them.
  (void)base_.GetParameters()->Add(all);
}

tavrok::bus::Configuration* processor::GetBuses() { return base_.GetBuses(); }

tavrok::param::Registry* processor::GetParameters() { return base_.GetParameters(); }

base::Error processor::Initialize(double sampleRate, int32_t maxBlockSize) {
  std::call_once(setup_, [this] { runStartupHook(); });
  return base_.Initialize(sampleRate, maxBlockSize);
}

base::Error processor::SetActive(bool active) { return base_.SetActive(active); }

void processor::ProcessAudio(tavrok::process::Context& context) {
  if (context.Input.size() != 2 || context.Output.size() != 2) {
    for (std::span<float> channel : context.Output) std::fill(channel.begin(), channel.end(), 0.0f);
    return;
  }
  // The core guarantees that the block fits every buffer; the bound keeps a
  // broken guarantee from turning into an overrun.
  auto frames = static_cast<size_t>(std::max<int64_t>(context.NumSamples(), 0));
  for (const tavrok::process::ChannelList* side : {&context.Input, &context.Output}) {
    for (std::span<float> channel : *side) frames = std::min(frames, channel.size());
  }
  pinnedScript pinned(slot_);
  if (script* active = pinned.get(); active != nullptr) {
    if (!active->hostCells.empty()) active->setHost(hostStateOf(context));
    feedParameters(*active);
  }
  runStereoBlock(pinned.get(), stereoBlock{context.Input[0].data(), context.Input[1].data(),
                                           context.Output[0].data(), context.Output[1].data(), frames});
}

void processor::feedParameters(script& active) noexcept {
  // The core cuts a block at every change, so a piece sees one value per slot.
  for (const parameterCell& p : active.parameterCells) {
    if (p.index >= kKnobSlots) continue;
    active.setParameter(p.index, active.parameters[p.index].plain(slots_[p.index]->GetNormalized()));
  }
}

hostState hostStateOf(const tavrok::process::Context& context) {
  const tavrok::process::TransportInfo& t = context.Transport;
  hostState h;
  if (context.SampleRate > 0.0) h.sampleRate = context.SampleRate;
  if (t.HasTempo && t.Tempo > 0.0) h.tempo = t.Tempo;
  h.playing = t.IsPlaying;
  h.samplePosition = static_cast<double>(t.ProjectTimeSamples);
  // Without the host's musical time the beat follows from the sample
  // position at the tempo.
  h.beatPosition = t.HasMusicalTime ? t.ProjectTimeMusic : h.samplePosition * h.tempo / (60.0 * h.sampleRate);
  if (t.HasTimeSignature && t.TimeSigNumerator > 0 && t.TimeSigDenominator > 0) {
    h.timeSigNumerator = t.TimeSigNumerator;
    h.timeSigDenominator = t.TimeSigDenominator;
  }
  return h;
}

base::Error processor::setScript(std::string_view text, compileError* firstError) {
  if (std::shared_ptr<script> running = slot_.current(); running && running->source == text) return {};
  base::Result<script> compiled = compile(text, firstError);
  if (!compiled) return compiled.error();
  install(std::make_shared<script>(std::move(*compiled)));
  return {};
}

void processor::install(std::shared_ptr<script> next, bool deferNotice) {
  std::function<void()> notify;
  {
    std::lock_guard lock(knobsMu_);
    std::vector<parameterDeclaration> after = next ? next->parameters : std::vector<parameterDeclaration>();
    const bool changed = after != declared_;
    std::array<double, kKnobSlots> values{};
    if (changed) {
      for (size_t k = 0; k < kKnobSlots; ++k) {
        const parameterDeclaration* was = k < declared_.size() ? &declared_[k] : nullptr;
        const parameterDeclaration* now = k < after.size() ? &after[k] : nullptr;
        values[k] = carriedKnobValue(was, now, slots_[k]->GetNormalized());
        described_[k] = describeKnob(k, now);
      }
    }
    slot_.publish(std::move(next));
    if (changed) {
      for (size_t k = 0; k < kKnobSlots; ++k) slots_[k]->SetNormalized(values[k]);
      declared_ = std::move(after);
      if (deferNotice) {
        noticePending_ = true;
      } else {
        notify = notifyParameters_;
      }
    }
  }
  setDiagnostic(nullptr);
  // The host is called without the lock: it may ask for the new
  // descriptions at once.
  if (notify) notify();
}

std::shared_ptr<const tavrok::param::Parameter> processor::DescribeParameter(uint32_t id) {
  if (id < kFirstKnobID || id - kFirstKnobID >= kKnobSlots) return nullptr;
  std::lock_guard lock(knobsMu_);
  return described_[id - kFirstKnobID];
}

void processor::SetParameterChangeNotifier(std::function<void()> notify) {
  std::lock_guard lock(knobsMu_);
  notifyParameters_ = std::move(notify);
}

void processor::ParameterStateApplied() {
  std::function<void()> notify;
  {
    std::lock_guard lock(knobsMu_);
    if (std::exchange(noticePending_, false)) notify = notifyParameters_;
  }
  if (notify) notify();
}

std::shared_ptr<const std::string> processor::diagnostic() const {
  std::lock_guard lock(diagnosticLock_);
  return diagnostic_;
}

void processor::setDiagnostic(std::shared_ptr<const std::string> text) {
  // The replaced text is released outside the lock.
  std::lock_guard lock(diagnosticLock_);
  diagnostic_.swap(text);
}

base::Error processor::LoadCustomState(base::Reader& reader) {
  base::Result<std::string> source = readSourceChunk(reader);
  if (!source) return source.error();
  std::shared_ptr<script> next;
  if (!source->empty()) {
    base::Result<script> compiled = compile(*source);
    if (!compiled) return compiled.error();
    next = std::make_shared<script>(std::move(*compiled));
  }
  // The version moves first: a viewer comparing both notices the change
  // whichever of the two it reads first.
  stateVersion_.fetch_add(1);
  install(std::move(next), true);
  return {};
}

base::Error processor::SaveCustomState(base::Writer& writer) {
  std::shared_ptr<script> running = slot_.current();
  return writeSourceChunk(writer, running ? std::string_view(running->source) : std::string_view());
}

void processor::ApplyFactoryProgram(int32_t) {}

tavrok::plugin::FactoryProgramList processor::FactoryPrograms() {
  return tavrok::plugin::FactoryProgramList{0, "Quirnel", 0, {"Default"}, 0};
}

void processor::runStartupHook() {
  const char* path = std::getenv(kStartupScriptVariable);
  if (!path || !*path || stateVersion_.load() != 0 || slot_.current()) return;
  base::Result<std::string> text = readScriptFile(path);
  base::Error err = text ? setScript(*text) : text.error();
  if (err) setDiagnostic(std::make_shared<const std::string>(err.Message()));
}

std::unique_ptr<tavrok::plugin::EditorView> processor::CreateEditor(tavrok::plugin::EditorContext context) {
  if (makeEditor_ == nullptr) return nullptr;
  return makeEditor_(this, std::move(context));
}

std::unique_ptr<tavrok::plugin::Processor> effect::CreateProcessor() {
  return std::make_unique<processor>(makeEditor_);
}

tavrok::plugin::Info effect::GetInfo() const {
  return tavrok::plugin::Info{"com.orvane.quirnel.effect", "Quirnel Effect Plugin", "1.0.0", "Orvane",
                              "Fx|Tools"};
}

}  // namespace quirnel
