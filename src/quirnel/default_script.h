// The script a new editor shows and the examples start from: a one-pole
// lowpass per channel. Nine lines, 207 bytes, no final line feed; the same
// bytes as examples/default.qnl.
#pragma once

#include <string_view>

namespace quirnel {

inline constexpr std::string_view kDefaultScript =
    "var\n"
    "  Temp : Array [0..1] of Double;\n"
    "\n"
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n"
    "begin\n"
    " // simple lowpass filter\n"
    " Data := 0.1 * Data + 0.9 * Temp[Channel];\n"
    " Temp[Channel] := Data;\n"
    "end;";

}  // namespace quirnel
