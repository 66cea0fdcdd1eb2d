// Script texts and instruction builders shared by the engine tests.
#pragma once

#include <ostream>
#include <string>
#include <string_view>

#include "base/format.h"
#include "engine/script.h"

namespace quirnel {

// gtest shows instructions in failure messages through this.
inline void PrintTo(const Instruction& ins, std::ostream* os) {
  *os << base::Sprintf("{op %d number %v target %d var {base %d first %d count %d kind %d array %v ro %v}}",
                       static_cast<int>(ins.op), ins.number, ins.target, ins.variable.base,
                       ins.variable.first, ins.variable.count, static_cast<int>(ins.variable.kind),
                       ins.variable.array, ins.variable.read_only);
}

namespace testing {

// The trailing newline puts what follows on its own line, which error positions depend on: after
// one line of globals, the `(` in `begin Data := Sin(1) end;` is at 3:18.
inline constexpr std::string_view kHeader =
    "procedure VSTProcessSample(Channel : Integer; var Data : Double);\n";

// Temp keeps each channel's last output, so only channels 0 and 1 fit its bounds. With Temp at 0,
// a constant input of 1 gives 0.1, then 0.19.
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
inline std::string ScriptWith(std::string_view globals, std::string_view body) {
  // Nothing is inserted after `globals`, so it must end its own last line. The newline before
  // `end;` keeps a closing `//` comment in `body` from swallowing it.
  return std::string(globals) + std::string(kHeader) + "begin\n" + std::string(body) + "\nend;";
}

// Initialized by position, so these two depend on the order of Variable's fields.
inline const Variable kChannel{0, 0, 1, kScalarInteger, false, true};
inline const Variable kData{1, 0, 1, kScalarDouble, false, false};

// Fields not set here stay as Instruction's own initialization leaves them; the builders below do
// likewise.
inline Instruction Push(double n) {
  Instruction i;
  i.op = kOpPush;
  i.number = n;
  return i;
}
inline Instruction WithVariable(Operation op, const Variable& v) {
  Instruction i;
  i.op = op;
  i.variable = v;
  return i;
}
inline Instruction Jump(Operation op, int64_t target) {
  Instruction i;
  i.op = op;
  i.target = target;
  return i;
}
inline Instruction Plain(Operation op) {
  Instruction i;
  i.op = op;
  return i;
}

}  // namespace testing
}  // namespace quirnel
