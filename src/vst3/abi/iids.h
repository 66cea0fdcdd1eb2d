// Interface identifiers. Each is written as the four words of its
// identifier; MakeTUID puts them in this platform's byte order.
#pragma once

#include "vst3/abi/types.h"

namespace tavrok::vst3::abi::iid {
// NOLINTBEGIN(readability-identifier-naming)

inline constexpr TUID FUnknown = MakeTUID(0x00000000, 0x00000000, 0xC0000000, 0x00000046);

// Factory and module.
inline constexpr TUID IPluginFactory = MakeTUID(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
// The first word is stored as 00 07 B6 50 off Windows and as 50 B6 07 00 on Windows. The second
// becomes F2 4B 4C 0B or 4B F2 0B 4C; the last two words are stored alike on both.
inline constexpr TUID IPluginFactory2 = MakeTUID(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
// IPluginFactory3's table begins with IPluginFactory2's, which begins with IPluginFactory's, so
// one object pointer can answer all three identifiers.
inline constexpr TUID IPluginFactory3 = MakeTUID(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
// Names the initialize and terminate pair, which IEditController's table also carries in slots 3
// and 4.
inline constexpr TUID IPluginBase = MakeTUID(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);

// Component side.
inline constexpr TUID IComponent = MakeTUID(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
// Reached by queryInterface on the component, since both interfaces belong to the same processing
// object.
inline constexpr TUID IAudioProcessor = MakeTUID(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
// Component and controller can each offer this one; the host connects the two so that they can
// exchange messages.
inline constexpr TUID IConnectionPoint = MakeTUID(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);

// Controller side.
inline constexpr TUID IEditController = MakeTUID(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr TUID IUnitInfo = MakeTUID(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
// The constant's name must equal the record's name, because the IidOf macro looks up both from one
// token.
inline constexpr TUID IMidiMapping = MakeTUID(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

// Objects the host implements.
inline constexpr TUID IHostApplication = MakeTUID(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);
inline constexpr TUID IComponentHandler = MakeTUID(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
// A separate interface and not a longer IComponentHandler table, so it has to be queried for
// before its methods are called.
inline constexpr TUID IComponentHandler2 = MakeTUID(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
inline constexpr TUID IBStream = MakeTUID(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr TUID IEventList = MakeTUID(0x3A2C4214, 0x346349FE, 0xB2C4F397, 0xB9695A44);
inline constexpr TUID IParameterChanges = MakeTUID(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr TUID IParamValueQueue = MakeTUID(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);

// Editor view.
inline constexpr TUID IPlugView = MakeTUID(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
// Optional on a view: a failed query means only that the view takes no scale factor.
inline constexpr TUID IPlugViewContentScaleSupport = MakeTUID(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
inline constexpr TUID IPlugFrame = MakeTUID(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);

// Linux run loop, offered by the host's frame.
inline constexpr TUID IRunLoop = MakeTUID(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
// Unlike IRunLoop, this and IEventHandler are implemented by the plug-in, which passes the objects
// to the host's run loop.
inline constexpr TUID ITimerHandler = MakeTUID(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
inline constexpr TUID IEventHandler = MakeTUID(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);

// NOLINTEND(readability-identifier-naming)
}  // namespace tavrok::vst3::abi::iid
