// The picture that `quirnel plot` writes: the magnitude response of both
// channels in decibels over a logarithmic frequency axis, above the input
// and output waveforms of the short test signal. Drawn with cairo.
#pragma once

#include <string>

#include "base/error.h"
#include "plot_response.h"

namespace quirnel::cli {

inline constexpr int kPlotWidth = 1000;
inline constexpr int kPlotHeight = 860;

// Draws `response` under the heading `title` and writes it as a PNG file of
// kPlotWidth x kPlotHeight pixels. Fails with "write %s: %s" (path, cairo's
// message).
base::Error DrawResponsePlot(const ScriptResponse& response, const std::string& title,
                             const std::string& path);

}  // namespace quirnel::cli
