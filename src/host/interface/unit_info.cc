// IUnitInfo of the component object: one root unit carrying the component's
// one factory program list. The object answers this interface only when the
// core reports a program list.
#include <cstring>

#include "host/bridge.h"
#include "host/interface/component_object.h"

namespace tavrok::host {
namespace {

using abi::tresult;

programInfo* part_of(void* self) { return static_cast<programInfo*>(self); }
std::int32_t handle_of(void* self) { return static_cast<std::int32_t>(part_of(self)->handle); }

// Slots 0-2 go through the owner's IComponent table, so the part shares the
// whole object's identity and count.
tresult programs_queryInterface(void* self, const char* iid, void** obj) noexcept {
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->queryInterface(owner, iid, obj);
}

abi::uint32 programs_addRef(void* self) noexcept {
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->addRef(owner);
}

abi::uint32 programs_release(void* self) noexcept {
  ComponentObject* owner = part_of(self)->owner;
  return owner->vtbl->release(owner);
}

// [main-thread] all of the following.

abi::int32 programs_getUnitCount(void*) noexcept { return 1; }

tresult programs_getUnitInfo(void* self, abi::int32 unitIndex, abi::UnitInfo* info) noexcept {
  if (unitIndex != 0 || info == nullptr) return abi::kInvalidArgument;
  abi::ProgramListInfo list{};
  const tresult result = BridgeFactoryProgramListInfo(handle_of(self), &list);
  if (result != abi::kResultOk) return result;
  std::memset(info, 0, sizeof(*info));
  info->id = abi::kRootUnitId;
  info->parentUnitId = abi::kNoParentUnitId;
  static_assert(sizeof(info->name) == sizeof(list.name));
  std::memcpy(info->name, list.name, sizeof(info->name));
  info->programListId = list.id;
  return abi::kResultOk;
}

abi::int32 programs_getProgramListCount(void* self) noexcept {
  return BridgeFactoryProgramListCount(handle_of(self));
}

tresult programs_getProgramListInfo(void* self, abi::int32 listIndex, abi::ProgramListInfo* info) noexcept {
  if (listIndex != 0 || info == nullptr) return abi::kInvalidArgument;
  return BridgeFactoryProgramListInfo(handle_of(self), info);
}

tresult programs_getProgramName(void* self, abi::ProgramListID listId, abi::int32 programIndex,
                                abi::TChar* name) noexcept {
  if (name == nullptr) return abi::kInvalidArgument;
  return BridgeFactoryProgramName(handle_of(self), listId, programIndex, name);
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

tresult programs_selectUnit(void*, abi::UnitID unitId) noexcept {
  return unitId == abi::kRootUnitId ? abi::kResultOk : abi::kInvalidArgument;
}

tresult programs_getUnitByBus(void*, abi::MediaType, abi::BusDirection, abi::int32, abi::int32,
                              abi::UnitID*) noexcept {
  return abi::kResultFalse;
}

tresult programs_setUnitProgramData(void*, abi::int32, abi::int32, abi::IBStream*) noexcept {
  return abi::kNotImplemented;
}

}  // namespace

const abi::IUnitInfoVtbl programs_vtable = {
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

void initProgramInfo(programInfo* part, ComponentObject* owner, std::intptr_t handle) noexcept {
  part->vtbl = &programs_vtable;
  part->owner = owner;
  part->handle = handle;
}

}  // namespace tavrok::host
