// One CLAP plug-in instance: the host's record of it (abi::Plugin, first so
// that the record's address is the object's), the host and the extensions
// it offers, and the component core everything is forwarded to.
//
// Threads follow the host's contract (the markers on each table): lifecycle,
// parameters' descriptions, state and notifications on the main thread;
// processing, reset and an active instance's flush on the audio thread.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "clap/abi/clap.h"
#include "component/clap/edit_queue.h"
#include "component/core.h"
#include "framework/process/parameter_changes.h"

namespace tavrok::component::clap {

namespace abi = tavrok::clap::abi;

class GuiObject;

// Which thread a host call must come from.
enum class ThreadRule { kMain, kAudio, kActiveAudioElseMain };

class PluginObject final : public HostNotifier {
 public:
  PluginObject(const abi::PluginDescriptor* descriptor, const abi::Host* host, std::shared_ptr<Core> core);
  ~PluginObject() override;
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;

  static PluginObject& Of(const abi::Plugin* plugin) {
    return *static_cast<PluginObject*>(plugin->plugin_data);
  }

  const abi::Plugin* Record() const { return &record_; }
  Core& CoreRef() const { return *core_; }
  const std::shared_ptr<Core>& CoreShared() const { return core_; }
  const abi::Host* HostRecord() const { return host_; }

  // In debug builds, a line in the host's log (or on standard error) when
  // the call comes from another thread than its rule names; nothing in
  // release builds. [thread-safe] Allocates nothing.
  void CheckThread(ThreadRule rule, const char* entry) const;
  // One line in the host's log, or on standard error without one. [thread-safe]
  void Log(int32_t severity, const char* text) const;

  // The plug-in record's functions.
  bool Init();
  bool Activate(double sample_rate, uint32_t min_frames, uint32_t max_frames);
  void Deactivate();
  bool StartProcessing();
  void StopProcessing();
  void Reset();
  int32_t Process(const abi::Process* process);
  const void* Extension(const char* id) const;
  void OnMainThread();

  // Parameter events outside processing (params.flush). [active ? audio-thread : main-thread]
  // The editor's queued edits go to `out` (which may be null).
  void Flush(const abi::InputEvents* in, const abi::OutputEvents* out);
  // The host's params table, or null. [thread-safe]
  const abi::HostParams* HostParamsTable() const { return host_params_; }
  // Tells the host that values, texts and descriptions changed. [main-thread]
  void RescanParameters();
  // The state extension. [main-thread]
  bool SaveState(const abi::OStream* stream);
  bool LoadState(const abi::IStream* stream);
  bool Active() const { return active_; }
  // The render extension's mode, used from the next activation on. [main-thread]
  bool SetRenderMode(int32_t mode);

  // The gui extension: whether the processor shows an editor, the gui that
  // create made (null before and after destroy). [main-thread]
  bool HasEditor() const;
  GuiObject* Gui() const { return gui_.get(); }
  bool CreateGui();
  // A gui destroyed while the host's timer or descriptor call into it runs
  // (a host answering a request made from there) goes when that call ends.
  void DestroyGui();
  // Runs the host's timer or descriptor call `dispatch` on the gui, if any.
  template <class Dispatch>
  void DispatchToGui(Dispatch dispatch) {
    if (gui_ == nullptr) return;
    ++gui_dispatches_;
    struct Leave {
      PluginObject& self;
      ~Leave() {
        if (--self.gui_dispatches_ == 0) self.doomed_gui_.reset();
      }
    } leave{*this};
    dispatch(*gui_);
  }
  // The editor's parameter edits, sent to the host from the next process or
  // flush, whose values then reach the processor at the block's start; the
  // host is asked for a flush while nothing processes. [main-thread]
  void QueueEdit(const Edit& edit);
  // The editor's change of the state: the host's state.mark_dirty.
  // [main-thread]
  base::Error MarkDirty();

  // HostNotifier: queue the work and ask the host for a main-thread call.
  void LatencyChanged() override;
  void ParametersChanged() override;

 private:
  abi::Plugin record_{};
  const abi::Host* host_;
  std::shared_ptr<Core> core_;

  const abi::HostThreadCheck* thread_check_ = nullptr;
  const abi::HostLog* log_ = nullptr;
  const abi::HostParams* host_params_ = nullptr;
  const abi::HostLatency* host_latency_ = nullptr;

  const abi::HostState* host_state_ = nullptr;

  // Sends the queued edits to `out` (which may be null) and keeps their
  // values in edit_changes_; answers how many values there are.
  // [audio-thread, or main-thread while inactive]
  size_t SendEdits(const abi::OutputEvents* out);

  bool initialized_ = false;
  bool active_ = false;
  // Read by the main thread to choose between a flush request and the next
  // process.
  std::atomic<bool> processing_{false};
  int32_t render_mode_ = abi::kRenderRealtime;
  double sample_rate_ = 0;  // set by activate, read by process
  uint32_t reported_latency_ = 0;
  std::atomic<bool> rescan_pending_{false};
  std::atomic<bool> restart_pending_{false};

  EditQueue edits_;
  // The values of the edits a block sends, applied at its start.
  std::array<process::ParameterChange, EditQueue::kCapacity> edit_changes_{};
  // Declared last: the gui's editor goes before anything it reaches.
  std::unique_ptr<GuiObject> gui_;
  std::unique_ptr<GuiObject> doomed_gui_;  // destroyed during a dispatch
  int gui_dispatches_ = 0;
};

}  // namespace tavrok::component::clap
