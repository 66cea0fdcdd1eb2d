// Creation, initialise and terminate, activation, processing set-up and the
// processing switch.
#include <algorithm>
#include <bit>
#include <cmath>
#include <thread>

#include "base/format.h"
#include "component/core.h"
#include "vst3/abi/constants.h"
#include "vst3/errors.h"

namespace tavrok::component {
namespace {

// The rate and block size a processor is initialised with before the host
// has set up processing.
constexpr double kInitialSampleRate = 48000.0;
// Room for output notes of one block when the processor names no capacity,
// and the least it may name.
constexpr int32_t kMinOutputEvents = 128;

}  // namespace

Core::Core(std::unique_ptr<plugin::Processor> proc) : processor_(std::move(proc)) {
  host_call_observer_ = dynamic_cast<plugin::HostCallObserver*>(processor_.get());
  const auto* sample64 = dynamic_cast<const plugin::Sample64Processor*>(processor_.get());
  processes64_ = sample64 != nullptr && sample64->Processes64BitSamples();
  auto initial = std::make_unique<ProcessState>(process::Capacities::AtCreation());
  initial->context.SetParameters(processor_->GetParameters());
  initial->block_events.reserve(initial->context.Events().Input().Capacity());
  Publish(std::move(initial));
}

// The final release drops the handler first; this covers a core whose
// interface object was never made.
Core::~Core() { ReleaseComponentHandler(); }

void Core::AttachPrograms(std::unique_ptr<FactoryPrograms> list) {
  programs_ = std::move(list);
  // The program parameter joined the registry after the initial context
  // took its parameter table.
  owned_state_->context.SetParameters(processor_->GetParameters());
}

void Core::Publish(std::unique_ptr<ProcessState> next) {
  // An exchange, not a plain store: the new pointer must be visible before
  // process_calls_ is read below. Sequential consistency promises that for a
  // store too, but qemu-user on an x86-64 machine lets an arm64 release store
  // pass a later acquire load, and a read-modify-write is ordered everywhere.
  process_ctx_.exchange(next.get());
  // A Process call that loaded the previous state has announced itself in
  // process_calls_ before loading it; once none is under way, nobody can
  // reach the previous state any more.
  while (process_calls_.load() != 0) std::this_thread::yield();
  owned_state_ = std::move(next);
}

base::Error Core::Initialize(vst3::abi::FUnknown* /*host_context*/) {
  Report("IComponent.initialize");
  if (base::Error err = processor_->Initialize(kInitialSampleRate, max_block_size_)) return err;
  bus_config_ = processor_->GetBuses();
  return base::Error();
}

base::Error Core::Terminate() {
  Report("IComponent.terminate");
  auto* terminating = dynamic_cast<plugin::TerminatingProcessor*>(processor_.get());
  if (terminating == nullptr) return base::Error();
  std::lock_guard lock(mu_);
  if (terminated_) return base::Error();
  if (base::Error err = terminating->Terminate()) return err;
  terminated_ = true;
  return base::Error();
}

base::Error Core::SetIoMode(int32_t mode) {
  Report("IComponent.setIoMode", mode);
  return base::Error();
}

base::Error Core::SetActive(bool state) {
  Report("IComponent.setActive", state ? 1 : 0);
  std::lock_guard lock(mu_);
  active_ = state;
  if (!state && owned_state_ != nullptr) {
    owned_state_->context.ResetParameterChanges();
    owned_state_->context.Events().ClearAll();
  }
  return processor_->SetActive(state);
}

base::Error Core::CanProcessSampleSize(int32_t symbolic_sample_size) {
  Report("IAudioProcessor.canProcessSampleSize", symbolic_sample_size);
  return SampleSizeSupported(symbolic_sample_size) ? base::Error() : vst3::err_not_implemented;
}

uint32_t Core::GetLatencySamples() {
  Report("IAudioProcessor.getLatencySamples");
  return static_cast<uint32_t>(processor_->GetLatencySamples());
}

uint32_t Core::GetTailSamples() {
  Report("IAudioProcessor.getTailSamples");
  return static_cast<uint32_t>(processor_->GetTailSamples());
}

std::unique_ptr<ProcessState> Core::BuildProcessState(bus::Configuration* config) {
  auto ps =
      std::make_unique<ProcessState>(process::Capacities::ForMaxBlockSize(std::max(max_block_size_, 0)));
  process::Context& ctx = ps->context;
  ctx.SetParameters(processor_->GetParameters());
  ps->block_events.reserve(ctx.Events().Input().Capacity());
  if (config == nullptr) return ps;

  ctx.SetBusConfiguration(*config);
  for (const process::BusBuffers& view : ctx.buses->input_buses) {
    ps->chunk_input_buses.push_back(process::BusBuffers{{}, view.bus_info, {}});
  }
  for (const process::BusBuffers& view : ctx.buses->output_buses) {
    ps->chunk_output_buses.push_back(process::BusBuffers{{}, view.bus_info, {}});
  }
  for (const bus::Info& info : config->EventBuses()) {
    if (info.direction == bus::Direction::kOutput) {
      ps->note_output_bus = &info;
      break;
    }
  }
  if (ps->note_output_bus != nullptr) {
    int32_t capacity = kMinOutputEvents;
    if (auto* provider = dynamic_cast<plugin::OutputEventCapacityProvider*>(processor_.get())) {
      capacity = std::max(kMinOutputEvents, provider->OutputEventCapacity(max_block_size_));
      ctx.Events().ReserveOutputEvents(static_cast<size_t>(capacity));
    }
    // The whole output queue is copied out before sending, so the copy needs
    // room for as much as the queue can hold.
    ps->output_events.reserve(std::max(static_cast<size_t>(capacity), ctx.Events().Output().Capacity()));
  }
  return ps;
}

base::Error Core::SetupProcessing(const vst3::abi::ProcessSetup* setup) {
  if (setup == nullptr) return base::Error::New("setup processing: nil process setup");
  Report("IAudioProcessor.setupProcessing", setup->maxSamplesPerBlock, setup->processMode,
         setup->symbolicSampleSize, setup->sampleRate);
  // A host asks for a sample size only after the processor said it can.
  if (!SampleSizeSupported(setup->symbolicSampleSize)) {
    return base::Errorf("setup processing: sample size %d is not supported", setup->symbolicSampleSize);
  }
  // Every rate and time a processor computes rests on this one; a host that
  // offers no finite positive rate keeps the set-up it had.
  if (!(std::isfinite(setup->sampleRate) && setup->sampleRate > 0.0)) {
    return base::Errorf("setup processing: sample rate %v is not a finite positive number",
                        setup->sampleRate);
  }
  // A latency that follows the rate is told to the host once the set-up is
  // done and the lock released: the host may come straight back.
  const bool watch_latency = ReportsLatencyChanges();
  const int32_t latency_before = watch_latency ? processor_->GetLatencySamples() : 0;
  {
    std::lock_guard lock(mu_);
    sample_rate_bits_.store(std::bit_cast<uint64_t>(setup->sampleRate));
    if (setup->maxSamplesPerBlock > 0) max_block_size_ = setup->maxSamplesPerBlock;
    if (base::Error err = processor_->Initialize(setup->sampleRate, max_block_size_)) {
      return base::Errorf("setup processing: initialize processor: %w", err);
    }
    if (bus_config_ == nullptr) bus_config_ = processor_->GetBuses();
    Publish(BuildProcessState(bus_config_));
  }
  if (watch_latency && processor_->GetLatencySamples() != latency_before) NotifyLatencyChanged();
  return base::Error();
}

base::Error Core::SetProcessing(bool state) {
  Report("IAudioProcessor.setProcessing", state ? 1 : 0);
  if (auto* switching = dynamic_cast<plugin::ProcessingStateProcessor*>(processor_.get())) {
    if (base::Error err = switching->SetProcessing(state)) return err;
  }
  if (state && programs_ != nullptr) programs_->SetProcessingMark();
  processing_.store(state);
  if (!state && programs_ != nullptr) programs_->ClearProcessingMark();
  return base::Error();
}

void Core::ReportHostCall(const plugin::HostCall& call) {
  if (host_call_observer_ != nullptr) host_call_observer_->ObserveHostCall(call);
}

bool Core::ReportsLatencyChanges() {
  return dynamic_cast<plugin::LatencyChangeProcessor*>(processor_.get()) != nullptr;
}

}  // namespace tavrok::component
