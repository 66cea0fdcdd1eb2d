// Creation, initialise and terminate, activation, processing set-up and the
// processing switch.
#include <algorithm>
#include <bit>
#include <thread>

#include "base/format.h"
#include "host/component_impl.h"
#include "vst3/abi/constants.h"
#include "vst3/errors.h"

namespace tavrok::host {
namespace {

// The rate and block size a processor is initialised with before the host
// has set up processing.
constexpr double kInitialSampleRate = 48000.0;
// Room for output notes of one block when the processor names no capacity,
// and the least it may name.
constexpr int32_t kMinOutputEvents = 128;

}  // namespace

componentImpl::componentImpl(std::unique_ptr<plugin::Processor> proc) : processor(std::move(proc)) {
  hostCallObserver = dynamic_cast<plugin::HostCallObserver*>(processor.get());
  auto initial = std::make_unique<processState>(process::Capacities::AtCreation());
  initial->context.SetParameters(processor->GetParameters());
  initial->blockEvents.reserve(initial->context.Events().Input().Capacity());
  publish(std::move(initial));
}

componentImpl::~componentImpl() = default;

void componentImpl::attachPrograms(std::unique_ptr<factoryPrograms> list) {
  programs = std::move(list);
  // The program parameter joined the registry after the initial context
  // took its parameter table.
  ownedState->context.SetParameters(processor->GetParameters());
}

void componentImpl::publish(std::unique_ptr<processState> next) {
  // An exchange, not a plain store: the new pointer must be visible before
  // processCalls is read below. Sequential consistency promises that for a
  // store too, but qemu-user on an x86-64 machine lets an arm64 release store
  // pass a later acquire load, and a read-modify-write is ordered everywhere.
  processCtx.exchange(next.get());
  // A Process call that loaded the previous state has announced itself in
  // processCalls before loading it; once none is under way, nobody can
  // reach the previous state any more.
  while (processCalls.load() != 0) std::this_thread::yield();
  ownedState = std::move(next);
}

base::Error componentImpl::Initialize(vst3::abi::FUnknown* /*hostContext*/) {
  report("IComponent.initialize");
  if (base::Error err = processor->Initialize(kInitialSampleRate, maxBlockSize)) return err;
  busConfig = processor->GetBuses();
  return base::Error();
}

base::Error componentImpl::Terminate() {
  report("IComponent.terminate");
  auto* terminating = dynamic_cast<plugin::TerminatingProcessor*>(processor.get());
  if (terminating == nullptr) return base::Error();
  std::lock_guard lock(mu);
  if (terminated) return base::Error();
  if (base::Error err = terminating->Terminate()) return err;
  terminated = true;
  return base::Error();
}

ClassID componentImpl::GetControllerClassID() {
  report("IComponent.getControllerClassId");
  return ClassID{};
}

base::Error componentImpl::SetIOMode(int32_t mode) {
  report("IComponent.setIoMode", mode);
  return base::Error();
}

base::Error componentImpl::SetActive(bool state) {
  report("IComponent.setActive", state ? 1 : 0);
  std::lock_guard lock(mu);
  active = state;
  if (!state && ownedState != nullptr) {
    ownedState->context.ResetParameterChanges();
    ownedState->context.Events().ClearAll();
  }
  return processor->SetActive(state);
}

base::Error componentImpl::CanProcessSampleSize(int32_t symbolicSampleSize) {
  report("IAudioProcessor.canProcessSampleSize", symbolicSampleSize);
  return symbolicSampleSize == vst3::abi::kSample32 ? base::Error() : vst3::ErrNotImplemented;
}

uint32_t componentImpl::GetLatencySamples() {
  report("IAudioProcessor.getLatencySamples");
  return static_cast<uint32_t>(processor->GetLatencySamples());
}

uint32_t componentImpl::GetTailSamples() {
  report("IAudioProcessor.getTailSamples");
  return static_cast<uint32_t>(processor->GetTailSamples());
}

std::unique_ptr<processState> componentImpl::buildProcessState(bus::Configuration* config) {
  auto ps = std::make_unique<processState>(process::Capacities::ForMaxBlockSize(std::max(maxBlockSize, 0)));
  process::Context& ctx = ps->context;
  ctx.SetParameters(processor->GetParameters());
  ps->blockEvents.reserve(ctx.Events().Input().Capacity());
  if (config == nullptr) return ps;

  ctx.SetBusConfiguration(*config);
  for (const process::BusBuffers& view : ctx.Buses->InputBuses) {
    ps->chunkInputBuses.push_back(process::BusBuffers{{}, view.BusInfo});
  }
  for (const process::BusBuffers& view : ctx.Buses->OutputBuses) {
    ps->chunkOutputBuses.push_back(process::BusBuffers{{}, view.BusInfo});
  }
  for (const bus::Info& info : config->EventBuses()) {
    if (info.Direction == bus::Direction::Output) {
      ps->noteOutputBus = &info;
      break;
    }
  }
  if (ps->noteOutputBus != nullptr) {
    int32_t capacity = kMinOutputEvents;
    if (auto* provider = dynamic_cast<plugin::OutputEventCapacityProvider*>(processor.get())) {
      capacity = std::max(kMinOutputEvents, provider->OutputEventCapacity(maxBlockSize));
      ctx.Events().ReserveOutputEvents(static_cast<size_t>(capacity));
    }
    // The whole output queue is copied out before sending, so the copy needs
    // room for as much as the queue can hold.
    ps->outputEvents.reserve(std::max(static_cast<size_t>(capacity), ctx.Events().Output().Capacity()));
  }
  return ps;
}

base::Error componentImpl::SetupProcessing(const ProcessSetup* setup) {
  if (setup == nullptr) return base::Error::New("setup processing: nil process setup");
  report("IAudioProcessor.setupProcessing", setup->MaxSamplesPerBlock, setup->ProcessMode,
         setup->SymbolicSampleSize, setup->SampleRate);
  std::lock_guard lock(mu);
  sampleRateBits.store(std::bit_cast<uint64_t>(setup->SampleRate));
  if (setup->MaxSamplesPerBlock > 0) maxBlockSize = setup->MaxSamplesPerBlock;
  if (base::Error err = processor->Initialize(setup->SampleRate, maxBlockSize)) {
    return base::Errorf("setup processing: initialize processor: %w", err);
  }
  if (busConfig == nullptr) busConfig = processor->GetBuses();
  publish(buildProcessState(busConfig));
  return base::Error();
}

base::Error componentImpl::SetProcessing(bool state) {
  report("IAudioProcessor.setProcessing", state ? 1 : 0);
  if (auto* switching = dynamic_cast<plugin::ProcessingStateProcessor*>(processor.get())) {
    if (base::Error err = switching->SetProcessing(state)) return err;
  }
  if (state && programs != nullptr) programs->setProcessingMark();
  processing.store(state);
  if (!state && programs != nullptr) programs->clearProcessingMark();
  return base::Error();
}

void componentImpl::ReportHostCall(const plugin::HostCall& call) {
  if (hostCallObserver != nullptr) hostCallObserver->ObserveHostCall(call);
}

bool componentImpl::ReportsLatencyChanges() {
  return dynamic_cast<plugin::LatencyChangeProcessor*>(processor.get()) != nullptr;
}

}  // namespace tavrok::host
