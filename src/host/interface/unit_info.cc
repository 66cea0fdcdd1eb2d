// IUnitInfo of the component object: one root unit carrying the component's
// one factory program list. The object answers this interface only when the
// core reports a program list.
#include <cstring>

#include "base/fault_guard.h"
#include "host/interface/component_object.h"
#include "host/utf16_text.h"

namespace tavrok::host {
namespace {

using abi::tresult;

using programsPart = interfacePart<abi::IUnitInfoVtbl>;

// The cast is unchecked: `self` has to be the address of the IUnitInfo part, not of the whole
// object, because the owner is read from the word after the table pointer.
programsPart* part_of(void* self) { return static_cast<programsPart*>(self); }
Component& core_of(void* self) { return part_of(self)->owner->component->component(); }

// The component's one program list, written into `info`.
tresult programListInfo(void* self, abi::ProgramListInfo* info) {
  // With no list the function returns before touching `info`, so the caller's struct keeps its old
  // contents.
  const std::optional<ProgramListInfo> list = core_of(self).FactoryProgramListInfo();
  if (!list) return abi::kResultFalse;
  std::memset(info, 0, sizeof(*info));
  info->id = list->ID;
  putUTF16(info->name, list->Name);
  info->programCount = list->ProgramCount;
  return abi::kResultOk;
}

// Slots 0-2 go through the owner's IComponent table, so the part shares the
// whole object's identity and count.
tresult programs_queryInterface(void* self, const char* iid, void** obj) noexcept {
  // The call passes `owner`, not `self`: the component's functions expect the object's own
  // address, and the part's address would make them read the wrong words.
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->queryInterface(owner, iid, obj);
}

abi::uint32 programs_addRef(void* self) noexcept {
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->addRef(owner);
}

abi::uint32 programs_release(void* self) noexcept {
  // This release may be the last and free the object with this part inside it, so neither `self`
  // nor `owner` may be used after the call.
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->release(owner);
}

// [main-thread] all of the following.

abi::int32 programs_getUnitCount(void*) noexcept { return 1; }

// Builds the root unit out of the program list: a list with id 7 named "Factory" yields a unit
// with id kRootUnitId, name "Factory" and programListId 7. The list goes into a local first, so
// `info` stays unwritten when there is none.
tresult programs_getUnitInfo(void* self, abi::int32 unitIndex, abi::UnitInfo* info) noexcept {
  if (unitIndex != 0 || info == nullptr) return abi::kInvalidArgument;
  abi::ProgramListInfo list{};
  const tresult result =
      base::GuardEntry("tavrok", "IUnitInfo.getUnitInfo", abi::kResultFalse, [&] { return programListInfo(self, &list); });
  if (result != abi::kResultOk) return result;
  std::memset(info, 0, sizeof(*info));
  info->id = abi::kRootUnitId;
  info->parentUnitId = abi::kNoParentUnitId;
  // The copy below takes its size from the destination, so a shorter source array would be read
  // past its end.
  static_assert(sizeof(info->name) == sizeof(list.name));
  std::memcpy(info->name, list.name, sizeof(info->name));
  info->programListId = list.id;
  return abi::kResultOk;
}

abi::int32 programs_getProgramListCount(void* self) noexcept {
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramListCount", abi::int32{0},
                    [&] { return core_of(self).HasFactoryPrograms() ? 1 : 0; });
}

// Index 0 is the one index accepted, in step with a list count of 0 or 1. Index 1 gives
// kInvalidArgument, while index 0 without a list gives kResultFalse.
tresult programs_getProgramListInfo(void* self, abi::int32 listIndex, abi::ProgramListInfo* info) noexcept {
  if (listIndex != 0 || info == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramListInfo", abi::kResultFalse,
                    [&] { return programListInfo(self, info); });
}

// `listId` and `programIndex` go to the component as received; its empty answer becomes
// kResultFalse with `name` unwritten. No buffer size is passed, so the caller must supply enough
// room.
tresult programs_getProgramName(void* self, abi::ProgramListID listId, abi::int32 programIndex,
                                abi::TChar* name) noexcept {
  if (name == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramName", abi::kResultFalse, [&]() -> tresult {
    const std::optional<std::string> text = core_of(self).FactoryProgramName(listId, programIndex);
    if (!text) return abi::kResultFalse;
    putUTF16(name, *text);
    return abi::kResultOk;
  });
}

tresult programs_getProgramInfo(void*, abi::ProgramListID, abi::int32, abi::FIDString, abi::TChar*) noexcept {
  return abi::kResultFalse;
}

tresult programs_hasProgramPitchNames(void*, abi::ProgramListID, abi::int32) noexcept {
  return abi::kResultFalse;
}

tresult programs_getProgramPitchName(void*, abi::ProgramListID, abi::int32, abi::int16,
                                     abi::TChar*) noexcept {
  return abi::kResultFalse;
}

abi::UnitID programs_getSelectedUnit(void*) noexcept { return abi::kRootUnitId; }

// Nothing is stored: the root is the only unit that can be selected, which is why getSelectedUnit
// can answer a constant.
tresult programs_selectUnit(void*, abi::UnitID unitId) noexcept {
  return unitId == abi::kRootUnitId ? abi::kResultOk : abi::kInvalidArgument;
}

// The output unit is left unwritten, so callers must check the result before reading it.
tresult programs_getUnitByBus(void*, abi::MediaType, abi::BusDirection, abi::int32, abi::int32,
                              abi::UnitID*) noexcept {
  return abi::kResultFalse;
}

tresult programs_setUnitProgramData(void*, abi::int32, abi::int32, abi::IBStream*) noexcept {
  return abi::kNotImplemented;
}

}  // namespace

// The host calls by slot position, so the order is binding. The compiler catches only mismatched
// signatures: swapping addRef and release would still build and break the reference count.
const abi::IUnitInfoVtbl programsVtbl = {
    programs_queryInterface,
    programs_addRef,
    programs_release,
    programs_getUnitCount,
    programs_getUnitInfo,
    programs_getProgramListCount,
    programs_getProgramListInfo,
    programs_getProgramName,
    programs_getProgramInfo,
    programs_hasProgramPitchNames,
    programs_getProgramPitchName,
    programs_getSelectedUnit,
    programs_selectUnit,
    programs_getUnitByBus,
    programs_setUnitProgramData,
};

}  // namespace tavrok::host
