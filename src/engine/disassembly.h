// A readable listing of a compiled program, one instruction a line, for
// test failures and for anyone looking at what the compiler made of a
// script.
#pragma once

#include <span>
#include <string>

#include "engine/instruction.h"

namespace quirnel {

// "   0  load cell 1 double\n   1  push 0.5\n   2  multiply\n ...": the
// index, the operation's name from the table and its operands.
std::string Disassemble(std::span<const Instruction> code);

}  // namespace quirnel
