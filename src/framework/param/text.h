// Text conversions shared by parameters: numbers and list entries.
//
// [thread-safe] Pure functions; they allocate.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "framework/param/builder.h"

namespace tavrok::param {

// The whole text read as a decimal floating-point number (an optional sign,
// exponent, "inf" and "nan" included); "%w: %q" (err_invalid_number, text)
// when it is not one or lies outside the range of a double.
base::Result<double> ParseNumber(std::string_view text);

// The name of the first option whose value is `plain`; else the name at
// index `plain` truncated toward zero; else "Unknown".
std::string FormatChoice(const std::vector<ChoiceOption>& options, double plain);

// The value of the first option whose name equals `text` ignoring letter
// case, or one of whose aliases equals `text` without surrounding blanks,
// ignoring letter case; "%w: %s" (err_unknown_option, text) otherwise.
base::Result<double> ParseChoice(const std::vector<ChoiceOption>& options, std::string_view text);

}  // namespace tavrok::param
