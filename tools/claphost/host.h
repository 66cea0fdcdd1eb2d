// The host side of a CLAP plug-in instance for tests: the host record with
// the extensions a plug-in looks for (thread-check, log, params, state,
// latency, tail, gui, timer-support, posix-fd-support), one audio thread, a
// main loop that polls the registered descriptors and timers, and an
// instance wrapper that calls each plug-in function from the thread its
// contract names.
//
// The host records what the plug-in asks of it, and any host function
// called from a thread or at a time its contract forbids.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/result.h"
#include "claphost/events.h"
#include "claphost/module.h"

namespace claphost {

// One worker thread that runs what it is given, one call at a time, while
// the caller waits: the host's audio thread.
class AudioThread {
 public:
  AudioThread();
  ~AudioThread();
  AudioThread(const AudioThread&) = delete;
  AudioThread& operator=(const AudioThread&) = delete;

  void Run(const std::function<void()>& work);
  std::thread::id Id() const { return id_; }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const std::function<void()>* work_ = nullptr;
  bool done_ = false;
  bool stop_ = false;
  std::thread::id id_;
  std::thread thread_;
};

class Host {
 public:
  // The calling thread is the main thread.
  Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  const abi::Host* Record() const { return &record_; }
  AudioThread& Audio() { return audio_; }

  struct Calls {
    int params_rescan = 0;
    uint32_t params_rescan_flags = 0;  // all flags seen
    int params_clear = 0;
    int request_flush = 0;
    int latency_changed = 0;
    int tail_changed = 0;
    int mark_dirty = 0;
    int request_restart = 0;
    int request_process = 0;
    int request_callback = 0;
    int request_resize = 0;
    uint32_t resize_width = 0;  // the last size asked for
    uint32_t resize_height = 0;
    int gui_closed = 0;
  };
  Calls TakeCalls();
  // Host functions called from the wrong thread or state, and log lines.
  std::vector<std::string> Violations() const;
  std::vector<std::string> LogLines() const;
  bool CallbackRequested() const;
  void ClearCallbackRequest();
  // Records a host function called from the wrong thread or state.
  void Violation(const std::string& what);
  // While set, latency.changed is allowed (inside activate).
  void SetActivating(bool on);
  // What gui.request_resize answers (true at first).
  void SetAcceptResize(bool accept) { accept_resize_ = accept; }
  // Whether the host offers timer-support and posix-fd-support (at first it
  // does), as a host without a loop of its own for plug-ins would not.
  void SetOffersLoop(bool offers) { offers_loop_ = offers; }

  // The main loop: dispatches ready descriptors and due timers to the
  // plug-in's posix-fd-support and timer-support for `ms` milliseconds, or
  // until `done` answers true (checked after every round) or `timeout_ms`
  // passed; RunUntil answers the last answer of `done`. Like a real host it
  // walks its own lists while it calls the plug-in, which may register and
  // unregister from inside its calls. [main-thread]
  void RunFor(int ms);
  bool RunUntil(const std::function<bool()>& done, int timeout_ms = 3000);
  size_t FdCount() const { return fds_.size(); }
  // The periods of the registered timers, in milliseconds.
  std::vector<uint32_t> TimerPeriods() const;

  // The instance the loop calls; set by Instance. [main-thread]
  void SetPlugin(const abi::Plugin* plugin) { plugin_ = plugin; }

 private:
  struct Fd {
    int fd;
    uint32_t flags;
  };
  struct Timer {
    abi::Id id;
    uint32_t period_ms;
    std::chrono::steady_clock::time_point due;
  };
  void Round(int max_wait_ms);
  bool FdRegistered(int fd) const;
  bool TimerRegistered(abi::Id id) const;

  bool OnMain() const { return std::this_thread::get_id() == main_; }
  bool OnAudio() const { return std::this_thread::get_id() == audio_.Id(); }
  static const void* GetExtension(const abi::Host* host, const char* id);
  static Host& Of(const abi::Host* host) { return *static_cast<Host*>(host->host_data); }

  abi::Host record_{};
  std::thread::id main_;
  AudioThread audio_;
  mutable std::mutex mu_;
  Calls calls_;
  bool callback_requested_ = false;
  bool activating_ = false;
  std::vector<std::string> violations_;
  std::vector<std::string> log_;
  bool accept_resize_ = true;
  bool offers_loop_ = true;
  // Main-thread state of the loop.
  const abi::Plugin* plugin_ = nullptr;
  std::vector<Fd> fds_;
  std::vector<Timer> timers_;
  abi::Id next_timer_id_ = 1;
};

// One plug-in instance, created by the factory and destroyed with the wrapper
// (stopped and deactivated first when needed). [main-thread]
class Instance {
 public:
  static base::Result<std::unique_ptr<Instance>> Create(const Module& module, Host& host,
                                                        const std::string& id);
  ~Instance();
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;

  const abi::Plugin* Plugin() const { return plugin_; }
  template <class Table>
  const Table* Extension(const char* id) const {
    return static_cast<const Table*>(plugin_->get_extension(plugin_, id));
  }

  bool Init();
  bool Activate(double sample_rate, uint32_t max_frames);
  void Deactivate();
  bool StartProcessing();  // on the audio thread
  void StopProcessing();   // on the audio thread
  void Reset();            // on the audio thread
  // One stereo block on the audio thread: `left`/`right` in, written over
  // with the output. Answers the process status.
  int32_t Process(std::vector<float>& left, std::vector<float>& right, const InputEventList* in = nullptr,
                  OutputEventList* out = nullptr, const abi::EventTransport* transport = nullptr);
  // params.flush on the thread the state asks for.
  void Flush(const InputEventList& in, OutputEventList* out = nullptr);
  // Answers a pending request_callback with on_main_thread.
  void RunCallbacks();

  base::Result<std::vector<uint8_t>> SaveState();
  bool LoadState(const std::vector<uint8_t>& bytes);

  uint32_t ParamCount() const;
  base::Result<abi::ParamInfo> ParamInfo(uint32_t index) const;
  base::Result<double> ParamValue(abi::Id id) const;
  base::Result<std::string> ValueText(abi::Id id, double value) const;
  base::Result<double> TextValue(abi::Id id, const std::string& text) const;

  bool Active() const { return active_; }
  bool Processing() const { return processing_; }

 private:
  Instance(Host& host, const abi::Plugin* plugin) : host_(host), plugin_(plugin) {}
  Host& host_;
  const abi::Plugin* plugin_;
  bool active_ = false;
  bool processing_ = false;
  int64_t steady_time_ = 0;
};

}  // namespace claphost
