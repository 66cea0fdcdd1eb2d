// Units and program lists, through which a host shows factory programs.
#pragma once

#include "vst3/abi/bstream.h"
#include "vst3/abi/funknown.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

struct UnitInfo {
  // The id names the unit in later calls; it is not the unit's position in getUnitInfo.
  UnitID id;
  UnitID parentUnitId;  // kNoParentUnitId for the root unit
  String128 name;
  ProgramListID programListId;  // kNoProgramListId when none
};

// The host reads these structs as raw memory, so any change of layout must fail the build. Two
// 4-byte ids, a 256-byte name at 8 and a 4-byte list id at 264 give 268, with no padding.
static_assert(sizeof(UnitInfo) == 268);
static_assert(offsetof(UnitInfo, id) == 0);
static_assert(offsetof(UnitInfo, parentUnitId) == 4);
static_assert(offsetof(UnitInfo, name) == 8);
static_assert(offsetof(UnitInfo, programListId) == 264);

struct ProgramListInfo {
  ProgramListID id;
  String128 name;
  int32 programCount;
};

static_assert(sizeof(ProgramListInfo) == 264);
static_assert(offsetof(ProgramListInfo, id) == 0);
static_assert(offsetof(ProgramListInfo, name) == 4);
static_assert(offsetof(ProgramListInfo, programCount) == 260);

// [main-thread]
struct IUnitInfoVtbl {
  // The three FUnknown entries come first, so that the object can also be called through a plain
  // FUnknown pointer.
  QueryInterfaceFn queryInterface;
  AddRefFn addRef;
  ReleaseFn release;
  int32 (*getUnitCount)(void* self);
  tresult (*getUnitInfo)(void* self, int32 unitIndex, UnitInfo* info);
  int32 (*getProgramListCount)(void* self);
  tresult (*getProgramListInfo)(void* self, int32 listIndex, ProgramListInfo* info);
  // Takes the list's id, where getProgramListInfo takes a position. The bare pointer carries no
  // length; VST3 declares the text as a String128, which leaves 128 characters including the
  // terminator.
  tresult (*getProgramName)(void* self, ProgramListID listId, int32 programIndex, TChar* name);
  tresult (*getProgramInfo)(void* self, ProgramListID listId, int32 programIndex, FIDString attributeId,
                            TChar* attributeValue);
  tresult (*hasProgramPitchNames)(void* self, ProgramListID listId, int32 programIndex);
  tresult (*getProgramPitchName)(void* self, ProgramListID listId, int32 programIndex, int16 midiPitch,
                                 TChar* name);
  UnitID (*getSelectedUnit)(void* self);
  tresult (*selectUnit)(void* self, UnitID unitId);
  tresult (*getUnitByBus)(void* self, MediaType type, BusDirection dir, int32 busIndex, int32 channel,
                          UnitID* unitId);
  tresult (*setUnitProgramData)(void* self, int32 listOrUnitId, int32 programIndex, IBStream* data);
};

struct IUnitInfo {
  const IUnitInfoVtbl* vtbl;
};

// Three base entries and twelve of its own make 15 slots. Callers reach an entry by its slot
// alone, so getProgramName must stay at 3 + 4 = 7.
static_assert(sizeof(IUnitInfoVtbl) == 15 * kSlot);
static_assert(offsetof(IUnitInfoVtbl, getUnitCount) == 3 * kSlot);
static_assert(offsetof(IUnitInfoVtbl, getProgramName) == 7 * kSlot);
static_assert(offsetof(IUnitInfoVtbl, getSelectedUnit) == 11 * kSlot);
static_assert(offsetof(IUnitInfoVtbl, setUnitProgramData) == 14 * kSlot);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
