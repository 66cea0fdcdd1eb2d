// IUnitInfo of the component object: one root unit carrying the component's
// one factory program list. The object answers this interface only when the
// core reports a program list.
#include <cstring>

#include "base/fault_guard.h"
#include "component/interface/component_object.h"
#include "component/utf16_text.h"

namespace tavrok::component {
namespace {

using abi::tresult;

using ProgramsPart = InterfacePart<abi::IUnitInfoVtbl>;

// The cast is unchecked: `self` must be the address of a ProgramsPart, whose owner pointer then
// leads to the component object.
ProgramsPart* PartOf(void* self) { return static_cast<ProgramsPart*>(self); }
Core& CoreOf(void* self) { return *PartOf(self)->owner->component; }

// The component's one program list, written into `info`.
tresult WriteProgramListInfo(void* self, abi::ProgramListInfo* info) {
  // The null test comes before the struct is cleared, so a core without a list leaves the caller's
  // memory as it was.
  const plugin::FactoryProgramList* list = CoreOf(self).FactoryProgramListInfo();
  if (list == nullptr) return abi::kResultFalse;
  // Cleared whole, so any part of the name that PutUtf16 does not write reads as zero.
  std::memset(info, 0, sizeof(*info));
  info->id = list->id;
  PutUtf16(info->name, list->name);
  info->programCount = static_cast<abi::int32>(list->names.size());
  return abi::kResultOk;
}

// Slots 0-2 go through the owner's IComponent table, so the part shares the
// whole object's identity and count.
tresult ProgramsQueryInterface(void* self, const char* iid, void** obj) noexcept {
  ComponentObject* owner = PartOf(self)->owner;
  // The owner's table expects the object itself as its first argument, not this part, so `owner`
  // is passed along and `self` is not.
  return owner->vtbl->queryInterface(owner, iid, obj);
}

abi::uint32 ProgramsAddRef(void* self) noexcept {
  ComponentObject* owner = PartOf(self)->owner;
  return owner->vtbl->addRef(owner);
}

abi::uint32 ProgramsRelease(void* self) noexcept {
  ComponentObject* owner = PartOf(self)->owner;
  // This may drop the last reference, so neither the part nor the owner is read once the call
  // returns.
  return owner->vtbl->release(owner);
}

// [main-thread] all of the following.

abi::int32 ProgramsGetUnitCount(void*) noexcept { return 1; }

// Describes the root unit, which borrows its name and list id from the program list. The list is
// read into a local first: when that fails, the host's `info` is still untouched. Index 0 is the
// one accepted, matching the unit count of 1.
tresult ProgramsGetUnitInfo(void* self, abi::int32 unit_index, abi::UnitInfo* info) noexcept {
  if (unit_index != 0 || info == nullptr) return abi::kInvalidArgument;
  abi::ProgramListInfo list{};
  const tresult result = base::GuardEntry("tavrok", "IUnitInfo.getUnitInfo", abi::kResultFalse,
                                          [&] { return WriteProgramListInfo(self, &list); });
  if (result != abi::kResultOk) return result;
  std::memset(info, 0, sizeof(*info));
  info->id = abi::kRootUnitId;
  info->parentUnitId = abi::kNoParentUnitId;
  // The name is copied as raw bytes, so the two arrays must have the same size; a mismatch stops
  // the build here.
  static_assert(sizeof(info->name) == sizeof(list.name));
  std::memcpy(info->name, list.name, sizeof(info->name));
  info->programListId = list.id;
  return abi::kResultOk;
}

abi::int32 ProgramsGetProgramListCount(void* self) noexcept {
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramListCount", abi::int32{0},
                          [&] { return CoreOf(self).HasFactoryPrograms() ? 1 : 0; });
}

tresult ProgramsGetProgramListInfo(void* self, abi::int32 list_index, abi::ProgramListInfo* info) noexcept {
  if (list_index != 0 || info == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramListInfo", abi::kResultFalse,
                          [&] { return WriteProgramListInfo(self, info); });
}

tresult ProgramsGetProgramName(void* self, abi::ProgramListID list_id, abi::int32 program_index,
                               abi::TChar* name) noexcept {
  if (name == nullptr) return abi::kInvalidArgument;
  return base::GuardEntry("tavrok", "IUnitInfo.getProgramName", abi::kResultFalse, [&]() -> tresult {
    // The list id and the index go to the core unchecked; an empty answer becomes kResultFalse and
    // leaves `name` unwritten.
    const std::optional<std::string> text = CoreOf(self).FactoryProgramName(list_id, program_index);
    if (!text) return abi::kResultFalse;
    PutUtf16(name, *text);
    return abi::kResultOk;
  });
}

tresult ProgramsGetProgramInfo(void*, abi::ProgramListID, abi::int32, abi::FIDString, abi::TChar*) noexcept {
  return abi::kResultFalse;
}

tresult ProgramsHasProgramPitchNames(void*, abi::ProgramListID, abi::int32) noexcept {
  return abi::kResultFalse;
}

tresult ProgramsGetProgramPitchName(void*, abi::ProgramListID, abi::int32, abi::int16, abi::TChar*) noexcept {
  return abi::kResultFalse;
}

abi::UnitID ProgramsGetSelectedUnit(void*) noexcept { return abi::kRootUnitId; }

// Stores nothing: accepting the root alone keeps this in step with ProgramsGetSelectedUnit, which
// answers the root whatever was selected before.
tresult ProgramsSelectUnit(void*, abi::UnitID unit_id) noexcept {
  return unit_id == abi::kRootUnitId ? abi::kResultOk : abi::kInvalidArgument;
}

tresult ProgramsGetUnitByBus(void*, abi::MediaType, abi::BusDirection, abi::int32, abi::int32,
                             abi::UnitID*) noexcept {
  return abi::kResultFalse;
}

tresult ProgramsSetUnitProgramData(void*, abi::int32, abi::int32, abi::IBStream*) noexcept {
  return abi::kNotImplemented;
}

}  // namespace

// Filled by position, so the order must match the slots of IUnitInfoVtbl. The compiler does not
// catch every swap: ProgramsGetUnitCount and ProgramsGetProgramListCount have the same signature
// and would trade places silently.
const abi::IUnitInfoVtbl kProgramsVtbl = {
    ProgramsQueryInterface,
    ProgramsAddRef,
    ProgramsRelease,
    ProgramsGetUnitCount,
    ProgramsGetUnitInfo,
    ProgramsGetProgramListCount,
    ProgramsGetProgramListInfo,
    ProgramsGetProgramName,
    ProgramsGetProgramInfo,
    ProgramsHasProgramPitchNames,
    ProgramsGetProgramPitchName,
    ProgramsGetSelectedUnit,
    ProgramsSelectUnit,
    ProgramsGetUnitByBus,
    ProgramsSetUnitProgramData,
};

}  // namespace tavrok::component
