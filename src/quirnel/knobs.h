// The plug-in's bank of host parameter slots and what a script's declared
// parameters make of them.
//
// The bank is fixed: kKnobSlots automatable slots with identifiers
// kFirstKnobId, kFirstKnobId + 1, ..., whatever script runs, so that hosts'
// automation lanes stay attached across recompiles. Slot k follows the
// script's k-th declared parameter; a slot no parameter uses is neutral.
//
// [thread-safe] Pure functions; they allocate, so none belongs on the audio
// thread.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "engine/script.h"
#include "framework/param/parameter.h"

namespace quirnel {

// As many slots as a script may declare parameters.
inline constexpr size_t kKnobSlots = kMaxParameters;
// The program list keeps identifier 0; the slots follow it.
inline constexpr uint32_t kFirstKnobId = 1;

// The bypass switch follows the slots; earlier states do not name it.
inline constexpr uint32_t kBypassId = kFirstKnobId + kKnobSlots;

inline uint32_t KnobId(size_t slot) { return kFirstKnobId + static_cast<uint32_t>(slot); }

// The registered parameter of a slot: it only holds the slot's value, as the
// neutral description below shows it.
std::shared_ptr<tavrok::param::Parameter> NewKnobSlot(size_t slot);

// The bypass switch: automatable, flagged as the host's bypass, "Off" or
// "On", default off.
std::shared_ptr<tavrok::param::Parameter> NewBypass();

// What the host sees of slot `slot` while parameter `declaration` uses it,
// or, without one, the neutral "Parameter n" over 0..1 with default 0. The
// host's plain value is always the normalised one: hosts that cache the
// range when they make the instance (before any script arrives) keep
// sending the values their users meant; the script's range, steps and curve
// show in the texts and in the value the script reads.
std::shared_ptr<const tavrok::param::Parameter> DescribeKnob(size_t slot,
                                                             const ParameterDeclaration* declaration);

// A plain value as the host shows it: the option's name for a choice, else
// the number (to a precision that suits the range) and the unit after a
// space: "1000 Hz", "-6.0 dB", "4".
std::string FormatKnob(const ParameterDeclaration& declaration, double plain);
// The reverse: an option name (ignoring letter case), or a number with or
// without the unit; blanks around either, and those the unit itself begins
// or ends with, are ignored, so every text FormatKnob gives reads back.
base::Result<double> ParseKnob(const ParameterDeclaration& declaration, std::string_view text);

// The normalised value a slot takes when `after` replaces `before` there
// (either may be absent), from the slot's value `normalized`: the same
// parameter keeps its value; the same name with a new range keeps its plain
// value, clamped into the new range; anything else starts at its default
// (0 for an unused slot).
double CarriedKnobValue(const ParameterDeclaration* before, const ParameterDeclaration* after,
                        double normalized);

}  // namespace quirnel
