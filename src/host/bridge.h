// The bridge operations: flat C-callable functions through which the
// interface objects reach the component core. Every component operation
// takes the component's handle number first, looks it up in the component
// registry, runs behind the fault guard (no C++ exception ever leaves one of
// these functions) and converts the core's result into the host's result
// code or value.
//
// An unknown or released handle answers the "unregistered" result of each
// operation (mostly kResultFalse, 0 or 0.0); a fault answers the operation's
// fault result, after one log line on standard error.
//
// The records and pointers are the host's (vst3/abi); every pointer may be
// null and every count may be out of range.
#pragma once

#include <cstdint>

#include "host/utf16_text.h"
#include "vst3/abi/abi.h"

extern "C" {

// ---- Factory (no handle) -------------------------------------------------

// Fills the vendor (64 bytes), url (256) and email (128) buffers from the
// registered factory information, cut on a UTF-8 boundary and zero-filled,
// and stores the kUnicode flag in `flags`. Null buffers are skipped.
// [main-thread]
void BridgeGetFactoryInfo(char* vendor, char* url, char* email, tavrok::vst3::abi::int32* flags);
// The number of registered classes; 0 before registration. [main-thread]
tavrok::vst3::abi::int32 BridgeCountClasses();
// Fills the class record fields (cid 16 bytes, category 32, name 64) of the
// class at `index`; 1 for an index out of range. [main-thread]
tavrok::vst3::abi::tresult BridgeGetClassInfo(tavrok::vst3::abi::int32 index, char* cid,
                                              tavrok::vst3::abi::int32* cardinality, char* category,
                                              char* name);
// Creates a component of the class `cid` (16 bytes) and answers its
// IComponent pointer with a reference count of 1, or null. [main-thread]
void* BridgeCreateInstance(const char* cid);
// Called by the interface object when its last reference goes: removes the
// handle, terminates the component and drops the host's handler. A second
// call with the same handle does nothing. [thread-safe]
void BridgeReleaseComponent(std::int32_t handle);

// ---- IComponent ------------------------------------------------------------

// [main-thread] all of them.
tavrok::vst3::abi::tresult BridgeComponentInitialize(std::int32_t handle,
                                                     tavrok::vst3::abi::FUnknown* context);
tavrok::vst3::abi::tresult BridgeComponentTerminate(std::int32_t handle);
// Writes the 16 bytes of the controller class identifier (all zero).
void BridgeComponentGetControllerClassId(std::int32_t handle, char* classId);
tavrok::vst3::abi::tresult BridgeComponentSetIoMode(std::int32_t handle, tavrok::vst3::abi::int32 mode);
tavrok::vst3::abi::int32 BridgeComponentGetBusCount(std::int32_t handle, tavrok::vst3::abi::MediaType type,
                                                    tavrok::vst3::abi::BusDirection dir);
tavrok::vst3::abi::tresult BridgeComponentGetBusInfo(std::int32_t handle, tavrok::vst3::abi::MediaType type,
                                                     tavrok::vst3::abi::BusDirection dir,
                                                     tavrok::vst3::abi::int32 index,
                                                     tavrok::vst3::abi::BusInfo* bus);
tavrok::vst3::abi::tresult BridgeComponentActivateBus(std::int32_t handle, tavrok::vst3::abi::MediaType type,
                                                      tavrok::vst3::abi::BusDirection dir,
                                                      tavrok::vst3::abi::int32 index,
                                                      tavrok::vst3::abi::TBool state);
tavrok::vst3::abi::tresult BridgeComponentSetActive(std::int32_t handle, tavrok::vst3::abi::TBool state);
tavrok::vst3::abi::tresult BridgeComponentSetState(std::int32_t handle, tavrok::vst3::abi::IBStream* stream);
tavrok::vst3::abi::tresult BridgeComponentGetState(std::int32_t handle, tavrok::vst3::abi::IBStream* stream);

// ---- IAudioProcessor -------------------------------------------------------

// [main-thread] unless marked.
tavrok::vst3::abi::tresult BridgeAudioSetBusArrangements(std::int32_t handle,
                                                         tavrok::vst3::abi::SpeakerArrangement* inputs,
                                                         tavrok::vst3::abi::int32 numIns,
                                                         tavrok::vst3::abi::SpeakerArrangement* outputs,
                                                         tavrok::vst3::abi::int32 numOuts);
tavrok::vst3::abi::tresult BridgeAudioGetBusArrangement(std::int32_t handle,
                                                        tavrok::vst3::abi::BusDirection dir,
                                                        tavrok::vst3::abi::int32 index,
                                                        tavrok::vst3::abi::SpeakerArrangement* arr);
tavrok::vst3::abi::tresult BridgeAudioCanProcessSampleSize(std::int32_t handle,
                                                           tavrok::vst3::abi::int32 symbolicSampleSize);
tavrok::vst3::abi::uint32 BridgeAudioGetLatencySamples(std::int32_t handle);
tavrok::vst3::abi::tresult BridgeAudioSetupProcessing(std::int32_t handle,
                                                      tavrok::vst3::abi::ProcessSetup* setup);
// [thread-safe] the host may switch processing from its audio thread.
tavrok::vst3::abi::tresult BridgeAudioSetProcessing(std::int32_t handle, tavrok::vst3::abi::TBool state);
// [audio-thread] Allocates nothing, takes no lock.
tavrok::vst3::abi::tresult BridgeAudioProcess(std::int32_t handle, tavrok::vst3::abi::ProcessData* data);
tavrok::vst3::abi::uint32 BridgeAudioGetTailSamples(std::int32_t handle);

// ---- IEditController -------------------------------------------------------

// [main-thread] all of them.
tavrok::vst3::abi::tresult BridgeEditControllerSetComponentState(std::int32_t handle,
                                                                 tavrok::vst3::abi::IBStream* stream);
tavrok::vst3::abi::tresult BridgeEditControllerSetState(std::int32_t handle,
                                                        tavrok::vst3::abi::IBStream* stream);
tavrok::vst3::abi::tresult BridgeEditControllerGetState(std::int32_t handle,
                                                        tavrok::vst3::abi::IBStream* stream);
tavrok::vst3::abi::int32 BridgeEditControllerGetParameterCount(std::int32_t handle);
tavrok::vst3::abi::tresult BridgeEditControllerGetParameterInfo(std::int32_t handle,
                                                                tavrok::vst3::abi::int32 index,
                                                                tavrok::vst3::abi::ParameterInfo* info);
// Note the argument order: the text buffer (128 units) before the value.
tavrok::vst3::abi::tresult BridgeEditControllerGetParamStringByValue(std::int32_t handle,
                                                                     tavrok::vst3::abi::ParamID id,
                                                                     tavrok::vst3::abi::TChar* string,
                                                                     tavrok::vst3::abi::ParamValue value);
tavrok::vst3::abi::tresult BridgeEditControllerGetParamValueByString(std::int32_t handle,
                                                                     tavrok::vst3::abi::ParamID id,
                                                                     tavrok::vst3::abi::TChar* string,
                                                                     tavrok::vst3::abi::ParamValue* value);
tavrok::vst3::abi::ParamValue BridgeEditControllerNormalizedParamToPlain(std::int32_t handle,
                                                                         tavrok::vst3::abi::ParamID id,
                                                                         tavrok::vst3::abi::ParamValue value);
tavrok::vst3::abi::ParamValue BridgeEditControllerPlainParamToNormalized(std::int32_t handle,
                                                                         tavrok::vst3::abi::ParamID id,
                                                                         tavrok::vst3::abi::ParamValue value);
tavrok::vst3::abi::ParamValue BridgeEditControllerGetParamNormalized(std::int32_t handle,
                                                                     tavrok::vst3::abi::ParamID id);
tavrok::vst3::abi::tresult BridgeEditControllerSetParamNormalized(std::int32_t handle,
                                                                  tavrok::vst3::abi::ParamID id,
                                                                  tavrok::vst3::abi::ParamValue value);
tavrok::vst3::abi::tresult BridgeEditControllerSetComponentHandler(
    std::int32_t handle, tavrok::vst3::abi::IComponentHandler* handler);

// ---- IMidiMapping ----------------------------------------------------------

// 1 when the processor maps MIDI controllers, else 0. Reads immutable data
// only. [thread-safe]
tavrok::vst3::abi::int32 BridgeHasMIDIControllerMapping(std::int32_t handle);
// [main-thread]
tavrok::vst3::abi::tresult BridgeGetMIDIControllerAssignment(std::int32_t handle,
                                                             tavrok::vst3::abi::int32 busIndex,
                                                             tavrok::vst3::abi::int16 channel,
                                                             tavrok::vst3::abi::CtrlNumber controller,
                                                             tavrok::vst3::abi::ParamID* id);

// ---- IUnitInfo (factory programs) -----------------------------------------

// 1 when the component has factory programs, else 0. Reads immutable data
// only. [thread-safe]
tavrok::vst3::abi::int32 BridgeFactoryProgramListCount(std::int32_t handle);
// [main-thread]
tavrok::vst3::abi::tresult BridgeFactoryProgramListInfo(std::int32_t handle,
                                                        tavrok::vst3::abi::ProgramListInfo* info);
// Writes the name of program `programIndex` of list `listId` (128 units).
// [main-thread]
tavrok::vst3::abi::tresult BridgeFactoryProgramName(std::int32_t handle,
                                                    tavrok::vst3::abi::ProgramListID listId,
                                                    tavrok::vst3::abi::int32 programIndex,
                                                    tavrok::vst3::abi::TChar* name);

// ---- IPlugView (the editor view bridge) -----------------------------------

// Makes the bridge of a new editor view of the component `handle` for the C
// view object `view`, and sets `*contentScale` to 1 when the editor scales.
// Answers the bridge handle; 0 when the component is unknown, shows no
// editor, or the editor's initial size is unusable. [main-thread]
std::uintptr_t BridgeEditControllerCreateView(std::int32_t handle, void* view, std::uint8_t* contentScale);
// The view object's last release: removes an attached editor and deletes
// the handle. [thread-safe] as far as hosts release views anywhere; the
// editor's removal assumes the user-interface thread.
void BridgePlugViewDestroy(std::uintptr_t handle);
// The remaining ones take the bridge handle and answer kResultFalse for an
// unknown one. [main-thread] all of them.
tavrok::vst3::abi::tresult BridgePlugViewSupportsPlatform(std::uintptr_t handle, tavrok::vst3::abi::FIDString type);
tavrok::vst3::abi::tresult BridgePlugViewAttach(std::uintptr_t handle, void* parent,
                                                tavrok::vst3::abi::FIDString type);
tavrok::vst3::abi::tresult BridgePlugViewRemove(std::uintptr_t handle);
tavrok::vst3::abi::tresult BridgePlugViewGetSize(std::uintptr_t handle, tavrok::vst3::abi::ViewRect* size);
tavrok::vst3::abi::tresult BridgePlugViewResize(std::uintptr_t handle, tavrok::vst3::abi::ViewRect* size);
tavrok::vst3::abi::tresult BridgePlugViewCanResize(std::uintptr_t handle);
tavrok::vst3::abi::tresult BridgePlugViewConstrainSize(std::uintptr_t handle, tavrok::vst3::abi::ViewRect* rect);
tavrok::vst3::abi::tresult BridgePlugViewWheel(std::uintptr_t handle, float distance);
// `down`: 1 for onKeyDown, 0 for onKeyUp.
tavrok::vst3::abi::tresult BridgePlugViewKey(std::uintptr_t handle, tavrok::vst3::abi::char16 character,
                                             tavrok::vst3::abi::int16 keyCode, tavrok::vst3::abi::int16 modifiers,
                                             tavrok::vst3::abi::TBool down);
tavrok::vst3::abi::tresult BridgePlugViewFocus(std::uintptr_t handle, tavrok::vst3::abi::TBool state);
tavrok::vst3::abi::tresult BridgePlugViewScale(std::uintptr_t handle, float factor);
// Runs the timer callback of the callback handle `handle`; nothing for a
// stopped timer. [main-thread]
void BridgePlugViewTimerTick(std::uintptr_t handle);

// ---- Implemented by the view layer ----------------------------------------

// A new view object for the edit controller interface `controller` (which
// it keeps a reference on) of component `componentHandle`, with a reference
// count of 1; null when the component shows no editor. [main-thread]
tavrok::vst3::abi::IPlugView* createPlugView(void* controller, std::int32_t componentHandle);

// ---- Implemented by the interface layer -----------------------------------

// Allocates the interface object of the component `handle` with a reference
// count of 1 and answers its IComponent pointer; null when allocation fails.
// Its last release calls BridgeReleaseComponent(handle). [main-thread]
void* createComponent(std::int32_t handle);

}  // extern "C"
