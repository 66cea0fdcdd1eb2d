#include "claphost/host.h"

#include <cstring>

#include "base/format.h"
#include "claphost/streams.h"

namespace claphost {

AudioThread::AudioThread() {
  std::mutex started_mu;
  std::condition_variable started_cv;
  bool started = false;
  thread_ = std::thread([&, this] {
    {
      std::lock_guard lock(started_mu);
      id_ = std::this_thread::get_id();
      started = true;
    }
    started_cv.notify_one();
    std::unique_lock lock(mu_);
    for (;;) {
      cv_.wait(lock, [this] { return stop_ || work_ != nullptr; });
      if (stop_) return;
      (*work_)();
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
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
}

void AudioThread::Run(const std::function<void()>& work) {
  std::unique_lock lock(mu_);
  done_ = false;
  work_ = &work;
  cv_.notify_all();
  cv_.wait(lock, [this] { return done_; });
}

// ---- Host ------------------------------------------------------------------------

Host::Host() : main_(std::this_thread::get_id()) {
  record_.clap_version = abi::kVersion;
  record_.host_data = this;
  record_.name = "claphost";
  record_.vendor = "Quirnel tests";
  record_.url = "";
  record_.version = "1.0";
  record_.get_extension = GetExtension;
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

void Host::Violation(const std::string& what) {
  std::lock_guard lock(mu_);
  violations_.push_back(what);
}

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
        if (self.OnAudio()) self.Violation("params.request_flush on the audio thread");
        std::lock_guard lock(self.mu_);
        ++self.calls_.request_flush;
      },
  };
  static constexpr abi::HostLatency kLatency{[](const abi::Host* h) {
    Host& self = Of(h);
    bool activating = false;
    {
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
  (void)host;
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
  return std::exchange(calls_, Calls{});
}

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

// ---- Instance --------------------------------------------------------------------

base::Result<std::unique_ptr<Instance>> Instance::Create(const Module& module, Host& host,
                                                         const std::string& id) {
  const abi::PluginFactory& factory = module.Factory();
  const abi::Plugin* plugin = factory.create_plugin(&factory, host.Record(), id.c_str());
  if (plugin == nullptr) return base::Errorf("create_plugin(%q) answered null", id);
  return std::unique_ptr<Instance>(new Instance(host, plugin));
}

Instance::~Instance() {
  if (processing_) StopProcessing();
  if (active_) Deactivate();
  plugin_->destroy(plugin_);
}

bool Instance::Init() { return plugin_->init(plugin_); }

bool Instance::Activate(double sample_rate, uint32_t max_frames) {
  host_.SetActivating(true);
  active_ = plugin_->activate(plugin_, sample_rate, 1, max_frames);
  host_.SetActivating(false);
  return active_;
}

void Instance::Deactivate() {
  plugin_->deactivate(plugin_);
  active_ = false;
}

bool Instance::StartProcessing() {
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

int32_t Instance::Process(std::vector<float>& left, std::vector<float>& right, const InputEventList* in,
                          OutputEventList* out, const abi::EventTransport* transport) {
  const std::vector<float> in_left = left, in_right = right;
  float* in_channels[2] = {const_cast<float*>(in_left.data()), const_cast<float*>(in_right.data())};
  float* out_channels[2] = {left.data(), right.data()};
  abi::AudioBuffer input{in_channels, nullptr, 2, 0, 0};
  abi::AudioBuffer output{out_channels, nullptr, 2, 0, 0};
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
  steady_time_ += static_cast<int64_t>(left.size());
  return status;
}

void Instance::Flush(const InputEventList& in, OutputEventList* out) {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  OutputEventList ignored;
  const abi::OutputEvents* sink = out != nullptr ? out->Record() : ignored.Record();
  if (active_) {
    host_.Audio().Run([&] { params->flush(plugin_, in.Record(), sink); });
  } else {
    params->flush(plugin_, in.Record(), sink);
  }
}

void Instance::RunCallbacks() {
  if (!host_.CallbackRequested()) return;
  host_.ClearCallbackRequest();
  plugin_->on_main_thread(plugin_);
}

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
  return params != nullptr ? params->count(plugin_) : 0;
}

base::Result<abi::ParamInfo> Instance::ParamInfo(uint32_t index) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  abi::ParamInfo info{};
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
  char text[256] = {};
  if (params == nullptr || !params->value_to_text(plugin_, id, value, text, sizeof(text))) {
    return base::Errorf("params.value_to_text(%d) answered false", id);
  }
  return std::string(text);
}

base::Result<double> Instance::TextValue(abi::Id id, const std::string& text) const {
  const auto* params = Extension<abi::PluginParams>(abi::kExtParams);
  double value = 0;
  if (params == nullptr || !params->text_to_value(plugin_, id, text.c_str(), &value)) {
    return base::Errorf("params.text_to_value(%d) answered false", id);
  }
  return value;
}

}  // namespace claphost
