/*
 * Defines the C bridge operations over one FakeCore shared by the whole process. Each operation
 * first appends its name, handle and arguments to the call list, then answers from fields that the
 * test filled in beforehand. Few of them write through the pointers they get, so output arguments
 * mostly stay as the caller left them. Calls and answers persist until Reset, so a test has to
 * reset before it sets its answers and reads the list. The list has no lock, so operations must
 * not run on several threads at once.
 */
#include "module/fake_bridge.h"

#include <cstring>

#include "host/bridge.h"
#include "host/interface/component_object.h"

namespace tavrok::host::testing {

// Built on first use, so it is ready whenever a bridge operation first runs. It returns the same
// object by reference, which is how answers set by a test reach the operations.
FakeCore& Core() {
  static FakeCore core;
  return core;
}

namespace {

// Integers are widened to double so that one list holds both them and parameter values; a double
// holds every 32-bit integer exactly, so tests can compare with ==. Pointers are kept as addresses
// and never followed: a test can check which pointer arrived, but what it pointed to may have
// changed or gone by then. Operations without a component pass handle 0.
void record(const char* name, std::int32_t handle, std::vector<double> args = {},
            std::vector<const void*> pointers = {}) {
  Core().calls.push_back(BridgeCall{name, handle, std::move(args), std::move(pointers)});
}

}  // namespace
}  // namespace tavrok::host::testing

using tavrok::host::testing::Core;
using tavrok::host::testing::record;
namespace abi = tavrok::vst3::abi;

extern "C" {

// Writes only vendor and flags, each when not null; url and email are recorded but left untouched.
// The vendor buffer needs at least 7 bytes, six letters and the terminating zero.
void BridgeGetFactoryInfo(char* vendor, char* url, char* email, abi::int32* flags) {
  record("BridgeGetFactoryInfo", 0, {}, {vendor, url, email, flags});
  if (vendor != nullptr) std::strcpy(vendor, "Vendor");
  if (flags != nullptr) *flags = abi::kUnicode;
}

// The count comes from the same field as the result codes, so setting result to 3 gives three
// classes here and also makes the other operations that use it answer 3.
abi::int32 BridgeCountClasses() {
  record("BridgeCountClasses", 0);
  return Core().result;
}

// Fills in none of the four outputs, even when the answer is 0. A caller that reads them sees its
// own initial contents.
abi::tresult BridgeGetClassInfo(abi::int32 index, char* cid, abi::int32* cardinality, char* category,
                                char* name) {
  record("BridgeGetClassInfo", 0, {double(index)}, {cid, cardinality, category, name});
  return Core().result;
}

// Recorded with handle 0, because the new component has no handle yet.
void* BridgeCreateInstance(const char* cid) {
  record("BridgeCreateInstance", 0, {}, {cid});
  // Checked before the handle is taken, so a failed creation uses none up: after one failure the
  // next success still gets handle 1.
  if (Core().createFails) return nullptr;
  // The post-increment passes the current number on, so after a reset the objects get 1, 2, 3 and
  // so on.
  return createComponent(Core().nextHandle++);
}

// Besides the call list, released keeps the handles alone in order of release, so a test can see
// at once that a handle was given back exactly once.
void BridgeReleaseComponent(std::int32_t handle) {
  record("BridgeReleaseComponent", handle);
  Core().released.push_back(handle);
}

// The context is neither called nor given a reference; only its address is kept.
abi::tresult BridgeComponentInitialize(std::int32_t handle, abi::FUnknown* context) {
  record("BridgeComponentInitialize", handle, {}, {context});
  return Core().result;
}

abi::tresult BridgeComponentTerminate(std::int32_t handle) {
  record("BridgeComponentTerminate", handle);
  return Core().result;
}

// Has no result to answer and leaves classId unwritten, so the caller's bytes stay.
void BridgeComponentGetControllerClassId(std::int32_t handle, char* classId) {
  record("BridgeComponentGetControllerClassId", handle, {}, {classId});
}

abi::tresult BridgeComponentSetIoMode(std::int32_t handle, abi::int32 mode) {
  record("BridgeComponentSetIoMode", handle, {double(mode)});
  return Core().result;
}

abi::int32 BridgeComponentGetBusCount(std::int32_t handle, abi::MediaType type, abi::BusDirection dir) {
  record("BridgeComponentGetBusCount", handle, {double(type), double(dir)});
  return Core().result;
}

abi::tresult BridgeComponentGetBusInfo(std::int32_t handle, abi::MediaType type, abi::BusDirection dir,
                                       abi::int32 index, abi::BusInfo* bus) {
  record("BridgeComponentGetBusInfo", handle, {double(type), double(dir), double(index)}, {bus});
  return Core().result;
}

// The order in args follows the parameters: type, direction, index, state. For type 0, direction
// 1, index 2 and state 1 a test finds {0, 1, 2, 1}.
abi::tresult BridgeComponentActivateBus(std::int32_t handle, abi::MediaType type, abi::BusDirection dir,
                                        abi::int32 index, abi::TBool state) {
  record("BridgeComponentActivateBus", handle, {double(type), double(dir), double(index), double(state)});
  return Core().result;
}

abi::tresult BridgeComponentSetActive(std::int32_t handle, abi::TBool state) {
  record("BridgeComponentSetActive", handle, {double(state)});
  return Core().result;
}

// The stream is not read, so its position does not move.
abi::tresult BridgeComponentSetState(std::int32_t handle, abi::IBStream* stream) {
  record("BridgeComponentSetState", handle, {}, {stream});
  return Core().result;
}

abi::tresult BridgeComponentGetState(std::int32_t handle, abi::IBStream* stream) {
  record("BridgeComponentGetState", handle, {}, {stream});
  return Core().result;
}

// Counts and arrays go to separate lists, so inputs is pointers[0] with its length in args[0], and
// outputs is pointers[1] with its length in args[1].
abi::tresult BridgeAudioSetBusArrangements(std::int32_t handle, abi::SpeakerArrangement* inputs,
                                           abi::int32 numIns, abi::SpeakerArrangement* outputs,
                                           abi::int32 numOuts) {
  record("BridgeAudioSetBusArrangements", handle, {double(numIns), double(numOuts)}, {inputs, outputs});
  return Core().result;
}

abi::tresult BridgeAudioGetBusArrangement(std::int32_t handle, abi::BusDirection dir, abi::int32 index,
                                          abi::SpeakerArrangement* arr) {
  record("BridgeAudioGetBusArrangement", handle, {double(dir), double(index)}, {arr});
  return Core().result;
}

abi::tresult BridgeAudioCanProcessSampleSize(std::int32_t handle, abi::int32 symbolicSampleSize) {
  record("BridgeAudioCanProcessSampleSize", handle, {double(symbolicSampleSize)});
  return Core().result;
}

// The signed result is converted to unsigned, so -1 comes out as 4294967295.
abi::uint32 BridgeAudioGetLatencySamples(std::int32_t handle) {
  record("BridgeAudioGetLatencySamples", handle);
  return abi::uint32(Core().result);
}

abi::tresult BridgeAudioSetupProcessing(std::int32_t handle, abi::ProcessSetup* setup) {
  record("BridgeAudioSetupProcessing", handle, {}, {setup});
  return Core().result;
}

abi::tresult BridgeAudioSetProcessing(std::int32_t handle, abi::TBool state) {
  record("BridgeAudioSetProcessing", handle, {double(state)});
  return Core().result;
}

// Renders nothing: the output buffers behind data keep what the caller put there.
abi::tresult BridgeAudioProcess(std::int32_t handle, abi::ProcessData* data) {
  record("BridgeAudioProcess", handle, {}, {data});
  return Core().result;
}

abi::uint32 BridgeAudioGetTailSamples(std::int32_t handle) {
  record("BridgeAudioGetTailSamples", handle);
  return abi::uint32(Core().result);
}

abi::tresult BridgeEditControllerSetComponentState(std::int32_t handle, abi::IBStream* stream) {
  record("BridgeEditControllerSetComponentState", handle, {}, {stream});
  return Core().result;
}

abi::tresult BridgeEditControllerSetState(std::int32_t handle, abi::IBStream* stream) {
  record("BridgeEditControllerSetState", handle, {}, {stream});
  return Core().result;
}

abi::tresult BridgeEditControllerGetState(std::int32_t handle, abi::IBStream* stream) {
  record("BridgeEditControllerGetState", handle, {}, {stream});
  return Core().result;
}

abi::int32 BridgeEditControllerGetParameterCount(std::int32_t handle) {
  record("BridgeEditControllerGetParameterCount", handle);
  return Core().result;
}

abi::tresult BridgeEditControllerGetParameterInfo(std::int32_t handle, abi::int32 index,
                                                  abi::ParameterInfo* info) {
  record("BridgeEditControllerGetParameterInfo", handle, {double(index)}, {info});
  return Core().result;
}

abi::tresult BridgeEditControllerGetParamStringByValue(std::int32_t handle, abi::ParamID id,
                                                       abi::TChar* string, abi::ParamValue value) {
  record("BridgeEditControllerGetParamStringByValue", handle, {double(id), value}, {string});
  return Core().result;
}

// The value pointer is recorded but not written, so the caller's variable keeps its content even
// on success.
abi::tresult BridgeEditControllerGetParamValueByString(std::int32_t handle, abi::ParamID id,
                                                       abi::TChar* string, abi::ParamValue* value) {
  record("BridgeEditControllerGetParamValueByString", handle, {double(id)}, {string, value});
  return Core().result;
}

// No conversion takes place. The answer is the preset value whatever comes in: with value at 0.25,
// an input of 0.5 still gives 0.25, and the 0.5 is found in args[1].
abi::ParamValue BridgeEditControllerNormalizedParamToPlain(std::int32_t handle, abi::ParamID id,
                                                           abi::ParamValue value) {
  record("BridgeEditControllerNormalizedParamToPlain", handle, {double(id), value});
  return Core().value;
}

abi::ParamValue BridgeEditControllerPlainParamToNormalized(std::int32_t handle, abi::ParamID id,
                                                           abi::ParamValue value) {
  record("BridgeEditControllerPlainParamToNormalized", handle, {double(id), value});
  return Core().value;
}

abi::ParamValue BridgeEditControllerGetParamNormalized(std::int32_t handle, abi::ParamID id) {
  record("BridgeEditControllerGetParamNormalized", handle, {double(id)});
  return Core().value;
}

// The value is recorded and not stored, so a later BridgeEditControllerGetParamNormalized still
// answers the preset value.
abi::tresult BridgeEditControllerSetParamNormalized(std::int32_t handle, abi::ParamID id,
                                                    abi::ParamValue value) {
  record("BridgeEditControllerSetParamNormalized", handle, {double(id), value});
  return Core().result;
}

// Takes no reference on the handler, so the fake does not affect its lifetime.
abi::tresult BridgeEditControllerSetComponentHandler(std::int32_t handle, abi::IComponentHandler* handler) {
  record("BridgeEditControllerSetComponentHandler", handle, {}, {handler});
  return Core().result;
}

// Has a field of its own, so a test can switch the mapping on without changing the result codes of
// other operations. After a reset it answers 0.
abi::int32 BridgeHasMIDIControllerMapping(std::int32_t handle) {
  record("BridgeHasMIDIControllerMapping", handle);
  return Core().hasMIDIMapping;
}

abi::tresult BridgeGetMIDIControllerAssignment(std::int32_t handle, abi::int32 busIndex, abi::int16 channel,
                                               abi::CtrlNumber controller, abi::ParamID* id) {
  record("BridgeGetMIDIControllerAssignment", handle, {double(busIndex), double(channel), double(controller)},
         {id});
  return Core().result;
}

abi::int32 BridgeFactoryProgramListCount(std::int32_t handle) {
  record("BridgeFactoryProgramListCount", handle);
  return Core().programListCount;
}

// The one operation that copies a whole preset record to the caller. It does so only when the
// preset result is 0 and info is not null; on a failure the caller's record stays as it was.
abi::tresult BridgeFactoryProgramListInfo(std::int32_t handle, abi::ProgramListInfo* info) {
  record("BridgeFactoryProgramListInfo", handle, {}, {info});
  if (Core().programListResult == 0 && info != nullptr) *info = Core().programList;
  return Core().programListResult;
}

// Answers the general result and not programListResult, so making the list info fail leaves this
// operation's answer unchanged. The name buffer is not written.
abi::tresult BridgeFactoryProgramName(std::int32_t handle, abi::ProgramListID listId, abi::int32 programIndex,
                                      abi::TChar* name) {
  record("BridgeFactoryProgramName", handle, {double(listId), double(programIndex)}, {name});
  return Core().result;
}

// The view layer's entry (it lives beside the core): no view here.
abi::IPlugView* createPlugView(void*, std::int32_t) { return nullptr; }

}  // extern "C"
