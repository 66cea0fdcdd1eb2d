// Random, always well-formed scripts for comparing the evaluator with the
// reference interpreter. They mix every operator, all three element types,
// arrays with odd bounds, nested if/else and literals at the edges of the
// conversions, so that runs fault in every way the evaluator knows.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace quirnel::testing {

std::string GenerateScript(std::mt19937_64& rng);
// Likewise, with calls of the predeclared functions, Pi and host values
// among the operands.
std::string GenerateScriptWithCalls(std::mt19937_64& rng);
// A frame program (VSTProcessFrame) of the same kinds, with calls, reading
// and writing both samples.
std::string GenerateFrameScript(std::mt19937_64& rng);
// Likewise, with constants, a constant table, functions and procedures of
// value and var parameters, and for loops with constant bounds, so that
// calls expanded in place and loops run as loops meet every fault.
std::string GenerateScriptWithStructure(std::mt19937_64& rng);
// A frame program with all of that structure.
std::string GenerateFrameScriptWithStructure(std::mt19937_64& rng);
// Likewise, with a parameters section and many values of the parameters
// and of the host values that hold for a block, some assigned to locals
// first: what the compiler computes ahead of the samples.
std::string GenerateScriptWithKnobs(std::mt19937_64& rng);

// Inputs that sit on the edges of every conversion and comparison.
const std::vector<double>& OddInputs();

}  // namespace quirnel::testing
