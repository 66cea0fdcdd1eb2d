/*
 * Adapts one component core to the CLAP plug-in record: each C function in the record enters a
 * fault guard, finds its object through plugin_data and forwards to a method that tests the state
 * flags before it reaches the core. Init must succeed before Activate, and Activate before
 * StartProcessing; Process answers an error until all three have. Edits from the editor wait in a
 * queue that Process and Flush drain through SendEdits, which turns them into host events and into
 * value changes for the core. Latency and parameter notifications only set an atomic flag and ask
 * for a callback; OnMainThread then does the work.
 */
#include "component/clap/plugin_object.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/fault_guard.h"
#include "component/clap/block_io.h"
#include "component/clap/gui_object.h"
#include "framework/plugin/editor.h"
#include "vst3/abi/constants.h"
#include "vst3/abi/process_data.h"

namespace tavrok::component::clap {
namespace {

// Binding the object as const holds the thread-safe extension query to const methods.
const PluginObject& ObjectOf(const abi::Plugin* plugin) { return PluginObject::Of(plugin); }

// The cast is unchecked, so Table must be the type that belongs to `id`. The result may be null,
// and a table may lack a function, so both are tested before a call is made through it.
template <class Table>
const Table* HostExtension(const abi::Host* host, const char* id) {
  if (host == nullptr || host->get_extension == nullptr) return nullptr;
  return static_cast<const Table*>(host->get_extension(host, id));
}

// ---- The plug-in record ------------------------------------------------------
// Every function behind one fault guard; the thread markers are the host's.

// [main-thread]
bool PluginInit(const abi::Plugin* plugin) {
  // The false is what the host receives if the guarded body faults, the same answer as a failed
  // start.
  return base::GuardEntry("tavrok", "clap_plugin.init", false,
                          [&] { return PluginObject::Of(plugin).Init(); });
}

// [main-thread & !active] An active instance is deactivated first: a host
// that skips it still gets its processor stopped before it goes.
void PluginDestroy(const abi::Plugin* plugin) {
  base::GuardEntry("tavrok", "clap_plugin.destroy", [&] {
    PluginObject* object = &PluginObject::Of(plugin);
    object->CheckThread(ThreadRule::kMain, "clap_plugin.destroy");
    if (object->Active()) object->Deactivate();
    // The record is a member of the object, so `plugin` itself is gone after this line.
    delete object;
  });
}

// [main-thread & !active]
bool PluginActivate(const abi::Plugin* plugin, double sample_rate, uint32_t min_frames, uint32_t max_frames) {
  return base::GuardEntry("tavrok", "clap_plugin.activate", false, [&] {
    return PluginObject::Of(plugin).Activate(sample_rate, min_frames, max_frames);
  });
}

// [main-thread & active]
void PluginDeactivate(const abi::Plugin* plugin) {
  base::GuardEntry("tavrok", "clap_plugin.deactivate", [&] { PluginObject::Of(plugin).Deactivate(); });
}

// [audio-thread & active & !processing]
bool PluginStartProcessing(const abi::Plugin* plugin) {
  return base::GuardEntry("tavrok", "clap_plugin.start_processing", false,
                          [&] { return PluginObject::Of(plugin).StartProcessing(); });
}

// [audio-thread & active & processing]
void PluginStopProcessing(const abi::Plugin* plugin) {
  base::GuardEntry("tavrok", "clap_plugin.stop_processing",
                   [&] { PluginObject::Of(plugin).StopProcessing(); });
}

// [audio-thread & active]
void PluginReset(const abi::Plugin* plugin) {
  base::GuardEntry("tavrok", "clap_plugin.reset", [&] { PluginObject::Of(plugin).Reset(); });
}

// [audio-thread & active & processing] A fault answers "error": the host
// drops the block's output.
int32_t PluginProcess(const abi::Plugin* plugin, const abi::Process* process) {
  return base::GuardEntry("tavrok", "clap_plugin.process", int32_t{abi::kProcessError},
                          [&] { return PluginObject::Of(plugin).Process(process); });
}

// [thread-safe]
const void* PluginGetExtension(const abi::Plugin* plugin, const char* id) {
  return base::GuardEntry("tavrok", "clap_plugin.get_extension", static_cast<const void*>(nullptr),
                          [&] { return ObjectOf(plugin).Extension(id); });
}

// [main-thread]
void PluginOnMainThread(const abi::Plugin* plugin) {
  base::GuardEntry("tavrok", "clap_plugin.on_main_thread", [&] { PluginObject::Of(plugin).OnMainThread(); });
}

}  // namespace

// The record points back at this object through plugin_data, so the object must stay at one
// address for as long as the host holds the record. The host pointer is borrowed. No extension is
// asked for here; that waits for Init.
PluginObject::PluginObject(const abi::PluginDescriptor* descriptor, const abi::Host* host,
                           std::shared_ptr<Core> core)
    : host_(host), core_(std::move(core)) {
  record_.desc = descriptor;
  record_.plugin_data = this;
  record_.init = PluginInit;
  record_.destroy = PluginDestroy;
  record_.activate = PluginActivate;
  record_.deactivate = PluginDeactivate;
  record_.start_processing = PluginStartProcessing;
  record_.stop_processing = PluginStopProcessing;
  record_.reset = PluginReset;
  record_.process = PluginProcess;
  record_.get_extension = PluginGetExtension;
  record_.on_main_thread = PluginOnMainThread;
}

PluginObject::~PluginObject() {
  // A host that skipped gui.destroy: the editor closes before the rest goes.
  gui_.reset();
  doomed_gui_.reset();
  // The core is shared and may outlive this object, so its pointer back is cleared first. This
  // also keeps Terminate from notifying an object that is half torn down.
  core_->SetHostNotifier(nullptr);
  // Terminate pairs with a successful Initialize; an instance whose Init failed or never ran skips
  // it.
  if (initialized_) {
    if (base::Error err = core_->Terminate()) Log(abi::kLogError, "terminate failed");
  }
}

// Before Init has fetched the log table, every line goes to standard error.
void PluginObject::Log(int32_t severity, const char* text) const {
  if (log_ != nullptr && log_->log != nullptr) {
    log_->log(host_, severity, text);
    return;
  }
  std::fprintf(stderr, "tavrok: %s\n", text);
}

void PluginObject::CheckThread([[maybe_unused]] ThreadRule rule, [[maybe_unused]] const char* entry) const {
#ifndef NDEBUG
  if (thread_check_ == nullptr || thread_check_->is_main_thread == nullptr ||
      thread_check_->is_audio_thread == nullptr) {
    return;
  }
  // Settles the conditional rule first, so that below it is either main or audio and a two-way
  // choice is enough.
  if (rule == ThreadRule::kActiveAudioElseMain) rule = active_ ? ThreadRule::kAudio : ThreadRule::kMain;
  const bool right = rule == ThreadRule::kMain ? thread_check_->is_main_thread(host_)
                                               : thread_check_->is_audio_thread(host_);
  if (right) return;
  // A fixed buffer keeps this usable on the audio thread; snprintf cuts a longer line to 159
  // characters.
  char line[160];
  std::snprintf(line, sizeof(line), "%s called off the %s thread", entry,
                rule == ThreadRule::kMain ? "main" : "audio");
  Log(abi::kLogHostMisbehaving, line);
#endif
}

bool PluginObject::Init() {
  // Host extensions may be asked from here on, not before.
  thread_check_ = HostExtension<abi::HostThreadCheck>(host_, abi::kExtThreadCheck);
  log_ = HostExtension<abi::HostLog>(host_, abi::kExtLog);
  host_params_ = HostExtension<abi::HostParams>(host_, abi::kExtParams);
  host_latency_ = HostExtension<abi::HostLatency>(host_, abi::kExtLatency);
  host_state_ = HostExtension<abi::HostState>(host_, abi::kExtState);
  CheckThread(ThreadRule::kMain, "clap_plugin.init");
  // A repeated init fetches the tables again but does not start the core twice.
  if (initialized_) return true;
  if (base::Error err = core_->Initialize(nullptr)) {
    Log(abi::kLogError, "the processor could not start");
    return false;
  }
  initialized_ = true;
  // Set only after a successful start, so nothing the core reports while initialising comes back
  // here.
  core_->SetHostNotifier(this);
  return true;
}

bool PluginObject::Activate(double sample_rate, uint32_t /*min_frames*/, uint32_t max_frames) {
  CheckThread(ThreadRule::kMain, "clap_plugin.activate");
  if (!initialized_ || active_) return false;
  vst3::abi::ProcessSetup setup{};
  setup.processMode = render_mode_ == abi::kRenderOffline ? vst3::abi::kOffline : vst3::abi::kRealtime;
  setup.symbolicSampleSize = vst3::abi::kSample32;
  // The setup field is signed: a maximum of 4294967295 frames becomes 2147483647 instead of
  // turning into -1.
  setup.maxSamplesPerBlock = static_cast<int32_t>(std::min<uint32_t>(max_frames, INT32_MAX));
  setup.sampleRate = sample_rate;
  // A core error converts to true when it holds a failure. The setup goes in before the core is
  // made active, and active_ stays false unless both steps succeed.
  if (core_->SetupProcessing(&setup)) return false;
  if (core_->SetActive(true)) return false;
  active_ = true;
  sample_rate_ = sample_rate;
  // This activation reads the latency afresh just below, so a restart still waiting for that
  // purpose is no longer needed.
  restart_pending_.store(false);
  // The one moment a host hears of a new latency.
  const uint32_t latency = core_->GetLatencySamples();
  // The reported value starts at 0: a first activation with latency 0 says nothing, one with 64
  // calls changed once, and a later one still at 64 is silent.
  if (latency != reported_latency_) {
    reported_latency_ = latency;
    if (host_latency_ != nullptr && host_latency_->changed != nullptr) host_latency_->changed(host_);
  }
  return true;
}

// Undoes activation in reverse order, processing before the active state. Calling it on an
// inactive instance does nothing.
void PluginObject::Deactivate() {
  CheckThread(ThreadRule::kMain, "clap_plugin.deactivate");
  if (!active_) return;
  if (processing_) {
    // A host that deactivates while processing: stop it first.
    (void)core_->SetProcessing(false);
    processing_ = false;
  }
  (void)core_->SetActive(false);
  active_ = false;
}

bool PluginObject::StartProcessing() {
  CheckThread(ThreadRule::kAudio, "clap_plugin.start_processing");
  if (!active_) return false;
  // A second start is answered as a success without reaching the core again.
  if (processing_) return true;
  if (core_->SetProcessing(true)) return false;
  processing_ = true;
  return true;
}

void PluginObject::StopProcessing() {
  CheckThread(ThreadRule::kAudio, "clap_plugin.stop_processing");
  if (!processing_) return;
  (void)core_->SetProcessing(false);
  processing_ = false;
}

// Parameter values stay; the effect keeps no buffers of its own beyond the
// script's variables, which belong to the script's meaning.
void PluginObject::Reset() { CheckThread(ThreadRule::kAudio, "clap_plugin.reset"); }

int32_t PluginObject::Process(const abi::Process* process) {
  CheckThread(ThreadRule::kAudio, "clap_plugin.process");
  if (process == nullptr || !processing_ || !core_->IsProcessing()) return abi::kProcessError;
  // Must come before the block io is built: it fills edit_changes_, and the span below covers just
  // the first `edits` entries. The span borrows that member, so the next SendEdits overwrites what
  // it shows.
  const size_t edits = SendEdits(process->out_events);
  ClapBlockIo io(process, process->in_events, process->out_events,
                 std::span<const process::ParameterChange>(edit_changes_.data(), edits));
  base::Error err;
  if (process->transport != nullptr) {
    // A local copy that outlives the call below, which receives only its address. Without a host
    // transport the core gets null instead.
    const process::HostTransport transport = HostTransportOf(*process->transport, sample_rate_);
    err = core_->ProcessBlock(process->frames_count, &transport, io);
  } else {
    err = core_->ProcessBlock(process->frames_count, nullptr, io);
  }
  return err ? abi::kProcessError : abi::kProcessContinue;
}

void PluginObject::Flush(const abi::InputEvents* in, const abi::OutputEvents* out) {
  CheckThread(ThreadRule::kActiveAudioElseMain, "clap_plugin_params.flush");
  const size_t edits = SendEdits(out);
  // The io gets neither audio nor an output list here; `out` has already received the editor's
  // edits from SendEdits.
  ClapBlockIo io(nullptr, in, nullptr,
                 std::span<const process::ParameterChange>(edit_changes_.data(), edits));
  // An empty block through the processing path: the values land where
  // processed ones do (program selection included), and no audio runs.
  if (io.HasParameterValues()) (void)core_->ProcessBlock(0, nullptr, io);
}

void PluginObject::RescanParameters() {
  // Cleared before the host is called, so a change that arrives during the rescan sets the flag
  // again and is not lost.
  rescan_pending_.store(false);
  if (host_params_ != nullptr && host_params_->rescan != nullptr) {
    host_params_->rescan(host_, abi::kParamRescanValues | abi::kParamRescanText | abi::kParamRescanInfo);
  }
}

// The restart flag is taken even while inactive, because the next Activate reads the latency
// anyway. Comparing with the reported value drops changes that cancelled out: 64 to 128 and back
// to 64 asks for no restart.
void PluginObject::OnMainThread() {
  CheckThread(ThreadRule::kMain, "clap_plugin.on_main_thread");
  if (rescan_pending_.load()) RescanParameters();
  // A new latency reaches the host through a restart: deactivate, and the
  // next activate reports it.
  if (restart_pending_.exchange(false) && active_ && core_->GetLatencySamples() != reported_latency_ &&
      host_->request_restart != nullptr) {
    host_->request_restart(host_);
  }
}

void PluginObject::LatencyChanged() {
  // The flag is stored before the callback is requested, so the resulting OnMainThread call finds
  // it set.
  restart_pending_.store(true);
  if (host_->request_callback != nullptr) host_->request_callback(host_);
}

void PluginObject::ParametersChanged() {
  rescan_pending_.store(true);
  if (host_->request_callback != nullptr) host_->request_callback(host_);
}

bool PluginObject::SaveState(const abi::OStream* stream) {
  CheckThread(ThreadRule::kMain, "clap_plugin_state.save");
  if (stream == nullptr || stream->write == nullptr) return false;
  base::Result<std::vector<uint8_t>> bytes = core_->GetState();
  if (!bytes.Ok()) return false;
  const std::vector<uint8_t>& image = bytes.value();
  size_t done = 0;
  // The host may take fewer bytes than offered. With a 10000-byte image and 4096 accepted at a
  // time, the writes take 4096, 4096 and 1808. An empty image succeeds without a write.
  while (done < image.size()) {
    const int64_t wrote = stream->write(stream, image.data() + done, image.size() - done);
    // Zero bytes written means nothing either way; refusing to loop forever
    // on it is the safe answer.
    if (wrote <= 0 || static_cast<uint64_t>(wrote) > image.size() - done) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

namespace {

// A state image is small; a stream that goes on past this is not one.
constexpr size_t kMaxStateBytes = size_t{256} << 20;

}  // namespace

bool PluginObject::LoadState(const abi::IStream* stream) {
  CheckThread(ThreadRule::kMain, "clap_plugin_state.load");
  if (stream == nullptr || stream->read == nullptr) return false;
  // The whole image is gathered before the core sees any of it, so a failed or oversized read
  // leaves the current state as it was.
  std::vector<uint8_t> image;
  uint8_t chunk[16384];
  for (;;) {
    const int64_t got = stream->read(stream, chunk, sizeof(chunk));
    // A count above the chunk size would make the insert below read past the buffer.
    if (got < 0 || static_cast<uint64_t>(got) > sizeof(chunk)) return false;
    // Zero bytes mark the end of the stream.
    if (got == 0) break;
    // Tested before the bytes are added, so the image never grows past the limit; exactly 256 MiB
    // still passes.
    if (image.size() + static_cast<size_t>(got) > kMaxStateBytes) return false;
    image.insert(image.end(), chunk, chunk + got);
  }
  if (core_->SetState(image)) return false;
  // Values changed, and with a new script the descriptions and texts too.
  RescanParameters();
  // This already runs on the main thread, so the restart is requested directly rather than through
  // the pending flag. An inactive instance reports the latency at its next activation.
  if (active_ && core_->GetLatencySamples() != reported_latency_ && host_->request_restart != nullptr) {
    host_->request_restart(host_);
  }
  return true;
}

// Drains the queue in order. Gesture marks go only to the host, while values go to the host and
// into edit_changes_. Begin, 0.3, 0.5, End pushes four events and answers 2. With no usable `out`
// the queue is still emptied, and the values are kept for the core.
size_t PluginObject::SendEdits(const abi::OutputEvents* out) {
  const bool push = out != nullptr && out->try_push != nullptr;
  size_t values = 0;
  Edit edit;
  while (edits_.Pop(edit)) {
    // Live user actions at the block's start; an event the host cannot take
    // is lost to it, and the value still reaches the processor.
    if (edit.kind == EditKind::kValue) {
      edit_changes_[values++] = process::ParameterChange{edit.id, edit.value, 0};
      if (!push) continue;
      abi::EventParamValue event{};
      event.header = abi::EventHeader{sizeof(abi::EventParamValue), 0, abi::kCoreEventSpaceId,
                                      abi::kEventParamValue, abi::kEventIsLive};
      event.param_id = edit.id;
      event.cookie = nullptr;
      // In CLAP, -1 in these four fields matches everything, so the value applies to the parameter
      // as a whole and not to one note, port, channel or key.
      event.note_id = -1;
      event.port_index = -1;
      event.channel = -1;
      event.key = -1;
      event.value = edit.value;
      (void)out->try_push(out, &event.header);
      continue;
    }
    if (!push) continue;
    abi::EventParamGesture event{};
    event.header = abi::EventHeader{
        sizeof(abi::EventParamGesture), 0, abi::kCoreEventSpaceId,
        edit.kind == EditKind::kBegin ? abi::kEventParamGestureBegin : abi::kEventParamGestureEnd,
        abi::kEventIsLive};
    event.param_id = edit.id;
    (void)out->try_push(out, &event.header);
  }
  return values;
}

// Asks by cast whether the processor also implements the editor interface, so no gui has to be
// made to answer.
bool PluginObject::HasEditor() const {
  return dynamic_cast<plugin::EditorProvider*>(&core_->ProcessorRef()) != nullptr;
}

bool PluginObject::CreateGui() {
  if (gui_ != nullptr || !initialized_) return false;
  // Built in a local first: if it is not usable it is freed on return, and gui_ stays null for
  // another try.
  auto gui = std::make_unique<GuiObject>(*this);
  if (!gui->Ok()) return false;
  gui_ = std::move(gui);
  return true;
}

void PluginObject::DestroyGui() {
  // The object goes after the member is cleared: calls the editor makes
  // while it closes find no gui.
  std::unique_ptr<GuiObject> gui = std::move(gui_);
  if (gui == nullptr) return;
  // A dispatch is running inside this gui further up the stack, and deleting it now would free the
  // object under its own call. It is parked until DispatchToGui counts back to zero.
  if (gui_dispatches_ > 0) {
    doomed_gui_ = std::move(gui);
    return;
  }
  gui.reset();
}

void PluginObject::QueueEdit(const Edit& edit) {
  if (!edits_.Push(edit)) return;
  // While processing, the next block carries the edit.
  if (processing_.load() || host_params_ == nullptr || host_params_->request_flush == nullptr) return;
  // Nothing is processing, so without this request the edit could sit in the queue until
  // processing starts.
  host_params_->request_flush(host_);
}

base::Error PluginObject::MarkDirty() {
  if (host_state_ == nullptr || host_state_->mark_dirty == nullptr) {
    return base::Error::New("the host offers no state extension");
  }
  host_state_->mark_dirty(host_);
  return {};
}

bool PluginObject::SetRenderMode(int32_t mode) {
  CheckThread(ThreadRule::kMain, "clap_plugin_render.set");
  // Activate treats whatever is not offline as realtime, so an unknown mode is refused here and
  // the previous one stays.
  if (mode != abi::kRenderRealtime && mode != abi::kRenderOffline) return false;
  render_mode_ = mode;
  return true;
}

}  // namespace tavrok::component::clap
