#include "quirnel/processor.h"

#include <cstdlib>

#include "framework/process/context.h"
#include "quirnel/script_file.h"
#include "quirnel/source_chunk.h"
#include "quirnel/stereo_block.h"

namespace quirnel {

processor::processor(editorFactory makeEditor) : makeEditor_(makeEditor) {}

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
  runStereoBlock(pinned.get(), stereoBlock{context.Input[0].data(), context.Input[1].data(),
                                           context.Output[0].data(), context.Output[1].data(), frames});
}

base::Error processor::setScript(std::string_view text) {
  if (std::shared_ptr<script> running = slot_.current(); running && running->source == text) return {};
  base::Result<script> compiled = compile(text);
  if (!compiled) return compiled.error();
  install(std::make_shared<script>(std::move(*compiled)));
  return {};
}

void processor::install(std::shared_ptr<script> next) {
  slot_.publish(std::move(next));
  diagnostic_.store(nullptr);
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
  install(std::move(next));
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
  if (err) diagnostic_.store(std::make_shared<const std::string>(err.Message()));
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
