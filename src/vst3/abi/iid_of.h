// The identifier that belongs to each interface record, so generic code
// (queries, smart references) can name an interface by its type.
#pragma once

#include "vst3/abi/audio_processor.h"
#include "vst3/abi/bstream.h"
#include "vst3/abi/component.h"
#include "vst3/abi/component_handler.h"
#include "vst3/abi/edit_controller.h"
#include "vst3/abi/event.h"
#include "vst3/abi/factory.h"
#include "vst3/abi/funknown.h"
#include "vst3/abi/iids.h"
#include "vst3/abi/midi_mapping.h"
#include "vst3/abi/parameter_changes.h"
#include "vst3/abi/plug_view.h"
#include "vst3/abi/run_loop.h"
#include "vst3/abi/unit_info.h"

namespace tavrok::vst3::abi {
// NOLINTBEGIN(readability-identifier-naming)

template <class Interface>
struct IidOf;  // no identifier: not an interface

// One token serves twice: as the record type in this namespace and as the constant of the same
// name in `iid`, so both must be spelled alike. The member is a reference, so no identifier bytes
// are copied.
#define TAVROK_ABI_IID_OF(Interface)                     \
  template <>                                            \
  struct IidOf<Interface> {                              \
    static constexpr const TUID& value = iid::Interface; \
  };

// Expands to IidOf<FUnknown> with `value` bound to iid::FUnknown, which makes kIidOf<FUnknown> the
// same object. A type without such a line keeps the undefined primary template, so using kIidOf
// with it stops compilation instead of yielding a wrong identifier. A new interface needs its
// record, its constant and a line here.
TAVROK_ABI_IID_OF(FUnknown)
TAVROK_ABI_IID_OF(IPluginFactory)
TAVROK_ABI_IID_OF(IPluginBase)
TAVROK_ABI_IID_OF(IComponent)
TAVROK_ABI_IID_OF(IAudioProcessor)
TAVROK_ABI_IID_OF(IEditController)
TAVROK_ABI_IID_OF(IUnitInfo)
TAVROK_ABI_IID_OF(IMidiMapping)
TAVROK_ABI_IID_OF(IComponentHandler)
TAVROK_ABI_IID_OF(IComponentHandler2)
TAVROK_ABI_IID_OF(IBStream)
TAVROK_ABI_IID_OF(IEventList)
TAVROK_ABI_IID_OF(IParameterChanges)
TAVROK_ABI_IID_OF(IParamValueQueue)
TAVROK_ABI_IID_OF(IPlugView)
TAVROK_ABI_IID_OF(IPlugFrame)
TAVROK_ABI_IID_OF(IPlugViewContentScaleSupport)
TAVROK_ABI_IID_OF(IRunLoop)
TAVROK_ABI_IID_OF(ITimerHandler)
TAVROK_ABI_IID_OF(IEventHandler)

#undef TAVROK_ABI_IID_OF

template <class Interface>
inline constexpr const TUID& kIidOf = IidOf<Interface>::value;

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi
