// Script texts and instruction builders shared by the engine tests.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/format.h"
#include "engine/script.h"

namespace quirnel {

// gtest shows instructions in failure messages through this.
inline void PrintTo(const instruction& ins, std::ostream* os) {
  *os << base::Sprintf("{op %d number %v target %d var {base %d first %d count %d kind %d array %v ro %v}}",
                       static_cast<int>(ins.op), ins.number, ins.target, ins.variable.base,
                       ins.variable.first, ins.variable.count, static_cast<int>(ins.variable.kind),
                       ins.variable.array, ins.variable.readOnly);
}

namespace testing {

inline constexpr std::string_view kHeader =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";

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

// A whole script: global declarations, the header, then `body` inside
// begin ... end.
inline std::string scriptWith(std::string_view globals, std::string_view body) {
  return std::string(globals) + std::string(kHeader) + "begin\n" + std::string(body) + "\nend;";
}

inline const variable kChannel{0, 0, 1, scalarInteger, false, true};
inline const variable kData{1, 0, 1, scalarDouble, false, false};

inline instruction push(double n) {
  instruction i;
  i.op = opPush;
  i.number = n;
  return i;
}
inline instruction withVariable(operation op, const variable& v) {
  instruction i;
  i.op = op;
  i.variable = v;
  return i;
}
inline instruction jump(operation op, int64_t target) {
  instruction i;
  i.op = op;
  i.target = target;
  return i;
}
inline instruction plain(operation op) {
  instruction i;
  i.op = op;
  return i;
}

}  // namespace testing
}  // namespace quirnel
