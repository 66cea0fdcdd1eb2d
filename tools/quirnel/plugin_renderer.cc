// Renders through a built plug-in bundle, loaded and driven by the test
// host exactly as a host application would: the script travels in a
// component state, the blocks through IAudioProcessor::process.
#include <array>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <system_error>

#include "base/format.h"
#include "engine/script.h"
#include "quirnel/knobs.h"
#include "renderer.h"
#include "vsthost/instance.h"
#include "vsthost/memory_stream.h"
#include "vsthost/module.h"
#include "vsthost/processing.h"
#include "vsthost/state_image.h"

namespace quirnel::cli {
namespace {

namespace abi = tavrok::vst3::abi;

// [main-thread] Owns the module, the instance and its processing, dropped
// in that reverse order.
class PluginRenderer final : public BlockRenderer {
 public:
  // Processing was built over *instance_, so it has to end while the instance still exists.
  // module_ is left to the ordinary member destruction, which runs after this body.
  ~PluginRenderer() override {
    processing_.reset();
    instance_.reset();
  }

  // Members are initialised in the order they are declared, so instance_ already holds the moved
  // pointer when processing_ is built from *instance_. The sample width is settled here, in the
  // buffer layout, before anything is started.
  PluginRenderer(std::unique_ptr<vsthost::Module> module, std::unique_ptr<vsthost::Instance> instance,
                 bool samples64)
      : module_(std::move(module)),
        instance_(std::move(instance)),
        processing_(std::in_place, *instance_,
                    vsthost::BufferLayout{2, 2, samples64 ? abi::kSample64 : abi::kSample32}) {}

  // Has to succeed before the first block: until then max_block_ is 0 and any block with frames in
  // it is turned away. The script state goes in between Initialize and the start of processing, so
  // that processing begins with the script in place.
  base::Error Start(const std::string& script_text, double sample_rate, int max_block) {
    if (base::Error err = instance_->Initialize()) return base::Errorf("initialize: %w", err);
    vsthost::MemoryStream state(vsthost::ScriptState(script_text));
    abi::IComponent* component = instance_->Component();
    if (component->vtbl->setState(component, state.Stream()) != abi::kResultOk) {
      return base::Error::New("the plug-in refused the script state");
    }
    max_block_ = max_block;
    return processing_->Start(sample_rate, max_block);
  }

  // The spans wrap the caller's buffers, left as channel 0 and right as channel 1, so each pointer
  // must cover `frames` samples. Past the size check the count fits in an int, and narrowing it to
  // int32_t keeps its value.
  base::Error Process(const float* in_left, const float* in_right, float* out_left, float* out_right,
                      size_t frames) override {
    if (frames > static_cast<size_t>(max_block_))
      return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    const std::array<std::span<const float>, 2> in{std::span(in_left, frames), std::span(in_right, frames)};
    const std::array<std::span<float>, 2> out{std::span(out_left, frames), std::span(out_right, frames)};
    return processing_->Process(static_cast<int32_t>(frames), in, out);
  }

  base::Error Process64(const double* in_left, const double* in_right, double* out_left, double* out_right,
                        size_t frames) override {
    if (frames > static_cast<size_t>(max_block_))
      return base::Errorf("block of %d frames exceeds %d", frames, max_block_);
    const std::array<std::span<const double>, 2> in{std::span(in_left, frames), std::span(in_right, frames)};
    const std::array<std::span<double>, 2> out{std::span(out_left, frames), std::span(out_right, frames)};
    return processing_->Process(static_cast<int32_t>(frames), in, out);
  }

  // `value` is on the normalized scale, and KnobId turns the slot into the id the controller
  // knows. A plug-in without a controller gives the same error as one that refuses the value.
  base::Error SetParameter(size_t slot, double value) override {
    abi::IEditController* e = instance_->Controller();
    if (e == nullptr || e->vtbl->setParamNormalized(e, KnobId(slot), value) != abi::kResultOk) {
      return base::Errorf("the plug-in refused a value for parameter slot %d", slot);
    }
    return {};
  }

  // Edits the processing context in place. Only the kPlaying bit of the state is set or cleared;
  // the other flags keep what they had.
  void SetTransport(double tempo, bool playing) override {
    abi::ProcessContext& c = processing_->Context();
    c.tempo = tempo;
    c.state = playing ? (c.state | abi::kPlaying) : (c.state & ~abi::kPlaying);
  }

 private:
  std::unique_ptr<vsthost::Module> module_;
  std::unique_ptr<vsthost::Instance> instance_;
  // Optional so that the destructor can end it ahead of the instance. It must stay declared after
  // instance_, which its construction dereferences.
  std::optional<vsthost::Processing> processing_;
  int max_block_ = 0;
};

}  // namespace

// Looks at the last extension only, and exactly: "a/Quirnel.clap" matches, "Quirnel.clap.old" does
// not.
bool IsClapPath(const std::string& path) { return std::filesystem::path(path).extension() == ".clap"; }

// Lists places in order of preference without looking at the disk. For "/opt/q/bin" the first two
// are "/opt/q/bin/Quirnel.vst3" and, with the ".." folded away as text, "/opt/q/Quirnel.vst3".
std::vector<std::string> BundleCandidates(const std::string& program_directory, const char* home) {
  const std::filesystem::path beside(program_directory);
  std::vector<std::string> candidates = {(beside / "Quirnel.vst3").lexically_normal().string(),
                                         (beside / ".." / "Quirnel.vst3").lexically_normal().string()};
  // A HOME that is unset, empty or relative adds no entry, so the later places move up by one. The
  // first two entries do not depend on it.
  if (home != nullptr && home[0] == '/') {
    candidates.push_back(
        (std::filesystem::path(home) / ".vst3" / "Quirnel.vst3").lexically_normal().string());
  }
  candidates.push_back("/usr/local/lib/vst3/Quirnel.vst3");
  candidates.push_back("/usr/lib/vst3/Quirnel.vst3");
  return candidates;
}

// Gives a path even when no bundle is found, so a missing bundle shows up only when the caller
// tries to open it. If the link to the executable cannot be read, the search starts from the
// current directory.
std::string DefaultBundlePath() {
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  const std::vector<std::string> candidates =
      BundleCandidates(ec ? std::string(".") : exe.parent_path().string(), std::getenv("HOME"));
  for (const std::string& c : candidates) {
    // With an error code this overload does not throw; a place that is missing or cannot be
    // examined counts as no directory, and the search goes on.
    if (std::filesystem::is_directory(c, ec)) return c;
  }
  // Entry 1 is the one in the parent of the program's directory. It is present whatever HOME
  // holds, so the index is valid.
  return candidates[1];
}

base::Result<std::unique_ptr<BlockRenderer>> MakePluginRenderer(const std::string& bundle_path,
                                                                const std::string& script_text,
                                                                double sample_rate, int max_block,
                                                                bool samples64) {
  // The plug-in only answers yes or no to a state; compiling here first
  // keeps the compiler's line and column in the message.
  if (!script_text.empty()) {
    // Only success or failure matters here; what travels on is the text. An empty text skips the
    // check and is passed on as it is.
    base::Result<Script> compiled = Compile(script_text);
    if (!compiled) return compiled.error();
  }
  if (IsClapPath(bundle_path)) return MakeClapRenderer(bundle_path, script_text, sample_rate, max_block);
  // Kept mapped: the plug-in keeps registries in globals that it never frees,
  // which would count as leaks once its code were unloaded.
  auto module = vsthost::Module::Open(bundle_path, {.keep_loaded = true});
  if (!module) return module.error();
  auto instance = vsthost::Instance::Create(**module);
  if (!instance) return instance.error();
  // Moving the unique_ptrs hands over ownership but leaves the module and instance objects at
  // their addresses. From here a failed Start needs no cleanup of its own, since the renderer's
  // destructor takes everything down in order.
  auto renderer =
      std::make_unique<PluginRenderer>(std::move(module).value(), std::move(instance).value(), samples64);
  if (base::Error err = renderer->Start(script_text, sample_rate, max_block)) return err;
  return std::unique_ptr<BlockRenderer>(std::move(renderer));
}

}  // namespace quirnel::cli
