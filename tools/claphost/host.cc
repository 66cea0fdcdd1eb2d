/*
 * Plays the host for a plug-in under test: it offers callbacks and extensions, records the calls
 * it receives, and takes one plug-in instance through its life. The thread that constructs Host
 * counts as the main thread, and AudioThread runs closures on a second one while the caller waits.
 * Round is the main loop: it watches the timers and descriptors the plug-in registered and calls
 * it back. Calls from the wrong thread are noted as violations and do not stop the test. The mutex
 * guards counters, log, violations and flags; the timer and descriptor lists are used without it
 * and belong to the main thread.
 */
#include "claphost/host.h"

#if !defined(_WIN32)
#include <poll.h>
#endif

#include <algorithm>
#include <cstring>

#include "base/format.h"
#include "claphost/streams.h"

namespace claphost {

// Returns only after the new thread has stored its id, so the id can be compared from then on. The
// thread afterwards sleeps until Run hands it work or the destructor stops it.
AudioThread::AudioThread() {
  std::mutex started_mu;
  std::condition_variable started_cv;
  bool started = false;
  // The closure refers to locals of this constructor. That holds because the thread leaves them
  // alone once it has released started_mu, and the constructor waits for that point.
  thread_ = std::thread([&, this] {
    {
      // Notified under the lock: the constructor's waiting frame, which owns
      // the condition variable, may end as soon as the lock is free.
      std::lock_guard lock(started_mu);
      id_ = std::this_thread::get_id();
      started = true;
      started_cv.notify_one();
    }
    std::unique_lock lock(mu_);
    for (;;) {
      // The condition covers spurious wakeups and also work that was handed over before this wait
      // began.
      cv_.wait(lock, [this] { return stop_ || work_ != nullptr; });
      if (stop_) return;
      (*work_)();
      // Cleared before the next wait, or the same closure would run again.
      work_ = nullptr;
      done_ = true;
      cv_.notify_all();
    }
  });
  std::unique_lock lock(started_mu);
  started_cv.wait(lock, [&] { return started; });
}

AudioThread::~AudioThread() {
  {
    std::lock_guard lock(mu_);
    // Set under the lock, so the thread cannot miss it between testing its condition and falling
    // asleep. The join then waits for work still running.
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

// Runs the closure on the audio thread and blocks until it has finished, which is why a pointer to
// the caller's function is enough. The closure runs with mu_ held, so it must not call Run on the
// same object.
void AudioThread::Run(const std::function<void()>& work) {
  std::unique_lock lock(mu_);
  // Still true from an earlier run; without the reset the wait below could return before the work
  // is done.
  done_ = false;
  work_ = &work;
  cv_.notify_all();
  cv_.wait(lock, [this] { return done_; });
}

// ---- Host ------------------------------------------------------------------------

Host::Host() : main_(std::this_thread::get_id()) {
  record_.clap_version = abi::kVersion;
  // The static callbacks get back to this object through the record, so it must stay at its
  // address while a plug-in holds that record.
  record_.host_data = this;
  record_.name = "claphost";
  record_.vendor = "Quirnel tests";
  record_.url = "";
  record_.version = "1.0";
  record_.get_extension = GetExtension;
  // CLAP allows these three requests from any thread, so they are counted under the lock without a
  // thread check. A callback request also raises the flag that RunCallbacks looks at.
  record_.request_restart = [](const abi::Host* host) {
    std::lock_guard lock(Of(host).mu_);
    ++Of(host).calls_.request_restart;
  };
  record_.request_process = [](const abi::Host* host) {
    std::lock_guard lock(Of(host).mu_);
    ++Of(host).calls_.request_process;
  };
  record_.request_callback = [](const abi::Host* host) {
    std::lock_guard lock(Of(host).mu_);
    ++Of(host).calls_.request_callback;
    Of(host).callback_requested_ = true;
  };
}

// Takes mu_ itself, so it must be called without the lock. The callbacks below therefore report
// first and lock afterwards.
void Host::Violation(const std::string& what) {
  std::lock_guard lock(mu_);
  violations_.push_back(what);
}

// Answers the table for a known id and null for any other. The tables are static and their lambdas
// capture nothing, so the pointers stay valid for the whole run, and each function finds its own
// host through its argument.
const void* Host::GetExtension(const abi::Host* host, const char* id) {
  if (id == nullptr) return nullptr;
  const std::string want(id);
  static constexpr abi::HostThreadCheck kThreads{
      [](const abi::Host* h) { return Of(h).OnMain(); },
      [](const abi::Host* h) { return Of(h).OnAudio(); },
  };
  static constexpr abi::HostLog kLog{[](const abi::Host* h, int32_t severity, const char* message) {
    std::lock_guard lock(Of(h).mu_);
    Of(h).log_.push_back(base::Sprintf("%d: %s", severity, message != nullptr ? message : "(null)"));
  }};
  static constexpr abi::HostParams kParams{
      [](const abi::Host* h, uint32_t flags) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("params.rescan off the main thread");
        std::lock_guard lock(self.mu_);
        ++self.calls_.params_rescan;
        // Flags of several calls are merged until TakeCalls resets them.
        self.calls_.params_rescan_flags |= flags;
      },
      [](const abi::Host* h, abi::Id, uint32_t) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("params.clear off the main thread");
        std::lock_guard lock(self.mu_);
        ++self.calls_.params_clear;
      },
      [](const abi::Host* h) {
        Host& self = Of(h);
        // The reverse of the checks around it: any thread except the audio thread may ask for a
        // flush.
        if (self.OnAudio()) self.Violation("params.request_flush on the audio thread");
        std::lock_guard lock(self.mu_);
        ++self.calls_.request_flush;
      },
  };
  static constexpr abi::HostLatency kLatency{[](const abi::Host* h) {
    Host& self = Of(h);
    bool activating = false;
    {
      // The flag is copied out and the lock released first, because Violation locks again.
      // Activate holds the flag up only during the plug-in's activate call, the one time a latency
      // change may be reported.
      std::lock_guard lock(self.mu_);
      activating = self.activating_;
      ++self.calls_.latency_changed;
    }
    if (!self.OnMain() || !activating) self.Violation("latency.changed outside activate");
  }};
  static constexpr abi::HostTail kTail{[](const abi::Host* h) {
    Host& self = Of(h);
    if (!self.OnAudio()) self.Violation("tail.changed off the audio thread");
    std::lock_guard lock(self.mu_);
    ++self.calls_.tail_changed;
  }};
  static constexpr abi::HostState kState{[](const abi::Host* h) {
    Host& self = Of(h);
    if (!self.OnMain()) self.Violation("state.mark_dirty off the main thread");
    std::lock_guard lock(self.mu_);
    ++self.calls_.mark_dirty;
  }};
  // Resize requests are stored and answered with accept_resize_; requests to show or hide are
  // declined, and changed size hints are ignored.
  static constexpr abi::HostGui kGui{
      [](const abi::Host*) {},
      [](const abi::Host* h, uint32_t width, uint32_t height) {
        Host& self = Of(h);
        std::lock_guard lock(self.mu_);
        ++self.calls_.request_resize;
        self.calls_.resize_width = width;
        self.calls_.resize_height = height;
        return self.accept_resize_;
      },
      [](const abi::Host*) { return false; },
      [](const abi::Host*) { return false; },
      [](const abi::Host* h, bool) {
        Host& self = Of(h);
        std::lock_guard lock(self.mu_);
        ++self.calls_.gui_closed;
      },
  };
  static constexpr abi::HostTimerSupport kTimers{
      [](const abi::Host* h, uint32_t period_ms, abi::Id* timer_id) {
        Host& self = Of(h);
        // The violation is only recorded, and the timer is still registered; a null id pointer is
        // what makes the call fail.
        if (!self.OnMain()) self.Violation("timer_support.register_timer off the main thread");
        if (timer_id == nullptr) return false;
        // Very short periods are lengthened, as hosts do.
        const uint32_t period = std::max<uint32_t>(period_ms, 5);
        *timer_id = self.next_timer_id_++;
        // The first call is due one full period from now. Ids come from a counter, so the id of a
        // removed timer is not given to the next one.
        self.timers_.push_back(
            Timer{*timer_id, period, std::chrono::steady_clock::now() + std::chrono::milliseconds(period)});
        return true;
      },
      [](const abi::Host* h, abi::Id timer_id) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("timer_support.unregister_timer off the main thread");
        const auto it = std::find_if(self.timers_.begin(), self.timers_.end(),
                                     [&](const Timer& t) { return t.id == timer_id; });
        if (it == self.timers_.end()) {
          self.Violation("timer_support.unregister_timer of an unknown timer");
          return false;
        }
        self.timers_.erase(it);
        return true;
      },
  };
  static constexpr abi::HostPosixFdSupport kFds{
      [](const abi::Host* h, int fd, uint32_t flags) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("posix_fd_support.register_fd off the main thread");
        // One entry per descriptor: new flags for a registered one have to go through modify_fd.
        if (fd < 0 || self.FdRegistered(fd)) {
          self.Violation("posix_fd_support.register_fd of a registered or invalid descriptor");
          return false;
        }
        self.fds_.push_back(Fd{fd, flags});
        return true;
      },
      [](const abi::Host* h, int fd, uint32_t flags) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("posix_fd_support.modify_fd off the main thread");
        // An unknown descriptor answers false without a violation, unlike in unregister_fd.
        for (Fd& entry : self.fds_) {
          if (entry.fd != fd) continue;
          entry.flags = flags;
          return true;
        }
        return false;
      },
      [](const abi::Host* h, int fd) {
        Host& self = Of(h);
        if (!self.OnMain()) self.Violation("posix_fd_support.unregister_fd off the main thread");
        const auto it =
            std::find_if(self.fds_.begin(), self.fds_.end(), [&](const Fd& entry) { return entry.fd == fd; });
        if (it == self.fds_.end()) {
          self.Violation("posix_fd_support.unregister_fd of an unknown descriptor");
          return false;
        }
        self.fds_.erase(it);
        return true;
      },
  };
  if (want == abi::kExtGui) return &kGui;
  // With offers_loop_ off, timers and descriptors both answer null, as from a host without such a
  // loop.
  if (want == abi::kExtTimerSupport) return Of(host).offers_loop_ ? &kTimers : nullptr;
  if (want == abi::kExtPosixFdSupport) return Of(host).offers_loop_ ? &kFds : nullptr;
  if (want == abi::kExtThreadCheck) return &kThreads;
  if (want == abi::kExtLog) return &kLog;
  if (want == abi::kExtParams) return &kParams;
  if (want == abi::kExtLatency) return &kLatency;
  if (want == abi::kExtTail) return &kTail;
  if (want == abi::kExtState) return &kState;
  return nullptr;
}

Host::Calls Host::TakeCalls() {
  std::lock_guard lock(mu_);
  // Reads and resets in one step under the lock, so a concurrent call is counted either in this
  // batch or in the next. The pending callback request is kept apart and survives.
  return std::exchange(calls_, Calls{});
}

// Answers a copy, which the caller can walk while other threads add entries.
std::vector<std::string> Host::Violations() const {
  std::lock_guard lock(mu_);
  return violations_;
}

std::vector<std::string> Host::LogLines() const {
  std::lock_guard lock(mu_);
  return log_;
}

bool Host::CallbackRequested() const {
  std::lock_guard lock(mu_);
  return callback_requested_;
}

void Host::ClearCallbackRequest() {
  std::lock_guard lock(mu_);
  callback_requested_ = false;
}

void Host::SetActivating(bool on) {
  std::lock_guard lock(mu_);
  activating_ = on;
}

// ---- The main loop ---------------------------------------------------------------

bool Host::FdRegistered(int fd) const {
  return std::any_of(fds_.begin(), fds_.end(), [&](const Fd& entry) { return entry.fd == fd; });
}

bool Host::TimerRegistered(abi::Id id) const {
  return std::any_of(timers_.begin(), timers_.end(), [&](const Timer& t) { return t.id == id; });
}

std::vector<uint32_t> Host::TimerPeriods() const {
  std::vector<uint32_t> periods;
  for (const Timer& t : timers_) periods.push_back(t.period_ms);
  return periods;
}

// One turn of the main loop: waits up to max_wait_ms, or less if a timer is due sooner, then
// reports ready descriptors and after them due timers. Without a plug-in it only waits and moves
// the timers on.
void Host::Round(int max_wait_ms) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point now = Clock::now();
  int wait = max_wait_ms;
  for (const Timer& t : timers_) {
    const auto until = std::chrono::duration_cast<std::chrono::milliseconds>(t.due - now).count();
    // A timer can only shorten the wait: with a limit of 50 and timers due in 120 and 12 ms it
    // goes 50, 50, 12. An overdue timer makes it 0. The limit must not be negative, since clamp
    // needs bounds in order.
    wait = std::clamp(static_cast<int>(std::max<int64_t>(until, 0)), 0, wait);
  }
  // The lists may change during every call below: each round works on a
  // copy and calls only what is still registered when its turn comes.
#if defined(_WIN32)
  // No descriptors to watch here: the wait is the timers'.
  std::this_thread::sleep_for(std::chrono::milliseconds(wait));
#else
  std::vector<pollfd> polled;
  for (const Fd& entry : fds_) {
    short events = 0;
    if ((entry.flags & abi::kPosixFdRead) != 0) events |= POLLIN;
    if ((entry.flags & abi::kPosixFdWrite) != 0) events |= POLLOUT;
    polled.push_back(pollfd{entry.fd, events, 0});
  }
  // After a failure, such as an interrupting signal, there are no results to use, so the round
  // goes straight on to the timers.
  if (poll(polled.data(), polled.size(), wait) < 0) polled.clear();
  const auto* fd_support = plugin_ != nullptr ? static_cast<const abi::PluginPosixFdSupport*>(
                                                    plugin_->get_extension(plugin_, abi::kExtPosixFdSupport))
                                              : nullptr;
  for (const pollfd& p : polled) {
    if (p.revents == 0 || !FdRegistered(p.fd) || fd_support == nullptr) continue;
    uint32_t flags = 0;
    if ((p.revents & POLLIN) != 0) flags |= abi::kPosixFdRead;
    if ((p.revents & POLLOUT) != 0) flags |= abi::kPosixFdWrite;
    // poll reports these conditions even when they were not asked for, so an error can reach a
    // descriptor registered without flags.
    if ((p.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) flags |= abi::kPosixFdError;
    fd_support->on_fd(plugin_, p.fd, flags);
  }
#endif
  const auto* timer_support = plugin_ != nullptr ? static_cast<const abi::PluginTimerSupport*>(
                                                       plugin_->get_extension(plugin_, abi::kExtTimerSupport))
                                                 : nullptr;
  // Time has passed in the wait and in the descriptor handlers; with the old value, timers that
  // came due meanwhile would be put off to the next round.
  now = Clock::now();
  std::vector<abi::Id> due;
  for (Timer& t : timers_) {
    if (t.due > now) continue;
    due.push_back(t.id);
    // Counted from now, not from the missed time, so a late timer does not catch up: a 5 ms timer
    // found 20 ms late is called once.
    t.due = now + std::chrono::milliseconds(t.period_ms);
  }
  for (const abi::Id id : due) {
    if (TimerRegistered(id) && timer_support != nullptr) timer_support->on_timer(plugin_, id);
  }
}

void Host::RunFor(int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now()).count();
    // The cast drops fractions, so less than a whole millisecond ends the loop and Round gets at
    // least 1.
    if (left <= 0) return;
    Round(static_cast<int>(std::min<int64_t>(left, 50)));
  }
}

// The deadline is looked at only between rounds, so the call can overrun it by a round and its
// handlers. A condition that already holds returns before anything is polled.
bool Host::RunUntil(const std::function<bool()>& done, int timeout_ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    if (done()) return true;
    // Asked once more at the deadline, so a condition met at the last moment still counts.
    if (std::chrono::steady_clock::now() >= end) return done();
    Round(10);
  }
}

// ---- Instance --------------------------------------------------------------------

base::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module, Host& host,
                                                         const std::string& id) {
  // Only creates the plug-in; Init has to follow before it is used further. A null answer becomes
  // an error and leaves the host's plug-in pointer as it was.
  const abi::PluginFactory& factory = module.Factory();
  const abi::Plugin* plugin = factory.create_plugin(&factory, host.Record(), id.c_str());
  if (plugin == nullptr) return base::Errorf("create_plugin(%q) answered null", id);
  // Set before init, so Round can already serve timers and descriptors registered there.
  host.SetPlugin(plugin);
  return std::unique_ptr<Instance>(new Instance(host, plugin));
}

// Undoes the life cycle in reverse: stop on the audio thread, deactivate, destroy. The flags skip
// steps whose counterpart did not succeed or was undone already.
Instance::~Instance() {
  if (processing_) StopProcessing();
  if (active_) Deactivate();
  plugin_->destroy(plugin_);
  // Cleared after destroy, so a later Round finds no plug-in to call.
  host_.SetPlugin(nullptr);
  // What the plug-in left registered would be polled for a plug-in that is
  // gone.
  if (host_.FdCount() != 0 || !host_.TimerPeriods().empty()) {
    host_.Violation("descriptors or timers left registered after destroy");
  }
}

bool Instance::Init() { return plugin_->init(plugin_); }

bool Instance::Activate(double sample_rate, uint32_t max_frames) {
  // Raised around this one call, because latency.changed is accepted only inside it. The 1 passed
  // below is the smallest block size.
  host_.SetActivating(true);
  active_ = plugin_->activate(plugin_, sample_rate, 1, max_frames);
  host_.SetActivating(false);
  return active_;
}

// Does not look at the flags itself: the plug-in must be active, and processing must have been
// stopped.
void Instance::Deactivate() {
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool Instance::StartProcessing() {
  // The flag is set on the audio thread, but Run waits for that, so it can be read right after.
  host_.Audio().Run([this] { processing_ = plugin_->start_processing(plugin_); });
  return processing_;
}

void Instance::StopProcessing() {
  host_.Audio().Run([this] { plugin_->stop_processing(plugin_); });
  processing_ = false;
}

void Instance::Reset() {
  host_.Audio().Run([this] { plugin_->reset(plugin_); });
}

// The vectors are input and output at once: the plug-in's result replaces what the caller passed.
// The frame count comes from left, so right must be at least as long.
int32_t Instance::Process(std::vector<float>& left, std::vector<float>& right, const InputEventList* in,
                          OutputEventList* out, const abi::EventTransport* transport) {
  // Copied so that input and output do not share memory. The casts below serve only the ABI's
  // non-const channel pointers.
  const std::vector<float> in_left = left, in_right = right;
  float* in_channels[2] = {const_cast<float*>(in_left.data()), const_cast<float*>(in_right.data())};
  float* out_channels[2] = {left.data(), right.data()};
  abi::AudioBuffer input{in_channels, nullptr, 2, 0, 0};
  abi::AudioBuffer output{out_channels, nullptr, 2, 0, 0};
  // These take the place of lists the caller left out, so the plug-in gets valid records in either
  // case. They live until the call has returned.
  InputEventList empty;
  OutputEventList ignored;
  abi::Process process{};
  process.steady_time = steady_time_;
  process.frames_count = static_cast<uint32_t>(left.size());
  process.transport = transport;
  process.audio_inputs = &input;
  process.audio_outputs = &output;
  process.audio_inputs_count = 1;
  process.audio_outputs_count = 1;
  process.in_events = in != nullptr ? in->Record() : empty.Record();
  process.out_events = out != nullptr ? out->Record() : ignored.Record();
  int32_t status = abi::kProcessError;
  host_.Audio().Run([&] { status = plugin_->process(plugin_, &process); });
  // Moves on whatever the status was: after a 64-frame block the next one starts 64 higher.
  steady_time_ += static_cast<int64_t>(left.size());
  return status;
}

void Instance::Flush(const InputEventList& in, OutputEventList* out) {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  OutputEventList ignored;
  const abi::OutputEvents* sink = out != nullptr ? out->Record() : ignored.Record();
  // CLAP wants the flush of an active plug-in on the audio thread and that of an inactive one on
  // the main thread.
  if (active_) {
    host_.Audio().Run([&] { params->flush(plugin_, in.Record(), sink); });
  } else {
    params->flush(plugin_, in.Record(), sink);
  }
}

void Instance::RunCallbacks() {
  if (!host_.CallbackRequested()) return;
  // Cleared before the call, so a request the plug-in makes from inside on_main_thread stays
  // pending for the next RunCallbacks.
  host_.ClearCallbackRequest();
  plugin_->on_main_thread(plugin_);
}

// An absent extension and a failed save give different messages; LoadState answers false for both.
base::Result<std::vector<uint8_t>> Instance::SaveState() {
  const auto* state = Extension<abi::PluginState>(abi::kExtState);
  if (state == nullptr) return base::Error::New("no state extension");
  MemoryOStream stream;
  if (!state->save(plugin_, stream.Record())) return base::Error::New("state.save answered false");
  return stream.Bytes();
}

bool Instance::LoadState(const std::vector<uint8_t>& bytes) {
  const auto* state = Extension<abi::PluginState>(abi::kExtState);
  if (state == nullptr) return false;
  MemoryIStream stream(bytes);
  return state->load(plugin_, stream.Record());
}

uint32_t Instance::ParamCount() const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  // A plug-in without the params extension counts as having no parameters.
  return params != nullptr ? params->count(plugin_) : 0;
}

base::Result<abi::ParamInfo> Instance::ParamInfo(uint32_t index) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  abi::ParamInfo info{};
  // The test for null comes first, so get_info is not called without the extension; both cases end
  // in the same error. The other parameter queries follow this pattern.
  if (params == nullptr || !params->get_info(plugin_, index, &info)) {
    return base::Errorf("params.get_info(%d) answered false", index);
  }
  return info;
}

base::Result<double> Instance::ParamValue(abi::Id id) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  double value = 0;
  if (params == nullptr || !params->get_value(plugin_, id, &value)) {
    return base::Errorf("params.get_value(%d) answered false", id);
  }
  return value;
}

base::Result<std::string> Instance::ValueText(abi::Id id, double value) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  // Zeroed, so a plug-in that answers true but writes nothing yields an empty string. The size
  // passed along includes the terminator.
  char text[256] = {};
  if (params == nullptr || !params->value_to_text(plugin_, id, value, text, sizeof(text))) {
    return base::Errorf("params.value_to_text(%d) answered false", id);
  }
  return std::string(text);
}

base::Result<double> Instance::TextValue(abi::Id id, const std::string& text) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  // Handed on only if the plug-in answers true, so the 0 does not pass for a parsed value.
  double value = 0;
  if (params == nullptr || !params->text_to_value(plugin_, id, text.c_str(), &value)) {
    return base::Errorf("params.text_to_value(%d) answered false", id);
  }
  return value;
}

}  // namespace claphost
