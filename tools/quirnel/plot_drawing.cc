/*
 * Draws a measured response as a picture held in memory, then streams it as PNG into the target
 * file. DrawResponsePlot sets up the surface and the heading, then has one panel draw the level
 * curves and two more the left and right waveforms; the panels share the small text, line and
 * frame helpers. All of them work on one cairo context, whose colour, line width, dash and font
 * carry over from call to call, so each step sets what it needs and undoes clips and rotations.
 * The cairo objects must be gone before the font caches are reset at the end.
 */
#include "plot_drawing.h"

#include <cairo.h>
#include <fcntl.h>
#include <fontconfig/fontconfig.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <numbers>
#include <tuple>
#include <vector>

#include "base/format.h"
#include "replace_file.h"

namespace quirnel::cli {
namespace {

// Where cairo's PNG stream goes: a descriptor, and the system's error of a
// failed write.
struct PngSink {
  // Borrowed from the caller: the writer below never closes it.
  int fd = -1;
  // 0 as long as no write has failed.
  int error = 0;
};

// Cairo calls this for successive pieces of the PNG. A write may take only part of a piece, so the
// loop advances until all of it is out, and an interrupted write is repeated. A write of 0 bytes
// sets no errno and would loop forever, so it counts as EIO.
cairo_status_t WritePngChunk(void* closure, const unsigned char* data, unsigned int length) {
  auto* sink = static_cast<PngSink*>(closure);
  while (length > 0) {
    const ssize_t wrote = ::write(sink->fd, data, length);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      sink->error = wrote < 0 ? errno : EIO;
      return CAIRO_STATUS_WRITE_ERROR;
    }
    data += wrote;
    length -= static_cast<unsigned int>(wrote);
  }
  return CAIRO_STATUS_SUCCESS;
}

// The ends of the frequency axis, which are also the first and last frequency of the stepped
// sweep.
constexpr double kMinFrequency = 20;
constexpr double kMaxFrequency = 20000;

// Components run from 0 to 1, as cairo takes them.
struct Colour {
  double r, g, b;
};
constexpr Colour kLeftColour{0.12, 0.42, 0.75};
constexpr Colour kRightColour{0.90, 0.45, 0.05};
// For curves from one channel's input to the other's output, taken in turn.
constexpr Colour kCrossColours[2] = {{0.20, 0.60, 0.25}, {0.75, 0.15, 0.20}};
constexpr Colour kInputColour{0.62, 0.62, 0.62};
constexpr Colour kGridColour{0.86, 0.86, 0.86};
constexpr Colour kTextColour{0.12, 0.12, 0.12};

// Edges in pixels with y growing downwards, so bottom is the larger number and Height() is
// positive.
struct Box {
  double left, top, right, bottom;
  double Width() const { return right - left; }
  double Height() const { return bottom - top; }
};

void SetColour(cairo_t* cr, Colour c) { cairo_set_source_rgb(cr, c.r, c.g, c.b); }

enum class Align { kLeft, kCentre, kRight };

// Places the ink of the text, not its origin, at x. Ink 40 wide with a bearing of 2, centred on
// 100, starts its origin at 100 - 20 - 2 = 78 and covers 80 to 120. The colour is whatever the
// caller set last.
void Text(cairo_t* cr, double x, double y, const std::string& s, Align a = Align::kLeft, double size = 13) {
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, s.c_str(), &e);
  double at = x - e.x_bearing;
  if (a == Align::kCentre) at = x - e.width / 2 - e.x_bearing;
  if (a == Align::kRight) at = x - e.width - e.x_bearing;
  cairo_move_to(cr, at, y);
  cairo_show_text(cr, s.c_str());
}

// y of a text baseline that centres digits vertically on `y`.
double Middle(cairo_t* cr, double y, double size = 13) {
  // The size must be the one the text is then drawn with, or the digits sit off centre.
  cairo_set_font_size(cr, size);
  cairo_text_extents_t e;
  cairo_text_extents(cr, "0", &e);
  // The bearing is negative, since the digit's top lies above the baseline: with -10 the baseline
  // goes to y + 5 and the digit spans y - 5 to y + 5.
  return y - e.y_bearing / 2;
}

// Uses the current colour, width and dash; the stroke also clears the path, so successive lines do
// not join up.
void Line(cairo_t* cr, double x0, double y0, double x1, double y1) {
  cairo_move_to(cr, x0, y0);
  cairo_line_to(cr, x1, y1);
  cairo_stroke(cr);
}

void Frame(cairo_t* cr, const Box& b) {
  SetColour(cr, kTextColour);
  cairo_set_line_width(cr, 1);
  // Half a pixel inwards puts the one-pixel stroke on pixel centres: a left edge of 80 is drawn at
  // 80.5 and fills exactly column 80. On the whole coordinate it would smear over two columns.
  cairo_rectangle(cr, b.left + 0.5, b.top + 0.5, b.Width() - 1, b.Height() - 1);
  cairo_stroke(cr);
}

// The shortest plain form of a tick value: 0.5, 12, -48.
std::string Number(double v) {
  char buffer[32];
  // The comparison also catches negative zero, which %g would print as "-0".
  std::snprintf(buffer, sizeof buffer, "%g", v == 0 ? 0.0 : v);
  return buffer;
}

std::string FrequencyLabel(double f) {
  if (f >= 1000) return Number(f / 1000) + "k";
  return Number(f);
}

// A step of 1, 2 or 5 times a power of ten that cuts `span` into about `parts`.
double NiceStep(double span, double parts) {
  // The step is rounded up from span / parts, so there are at most about `parts` intervals: 600
  // over 8 gives 75, the power is 10, and 10, 20 and 50 are too small, so the step is 100. Both
  // arguments must be positive for the logarithm.
  const double raw = span / parts;
  const double power = std::pow(10.0, std::floor(std::log10(raw)));
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    if (m * power >= raw) return m * power;
  }
  // Reached only if rounding in the logarithm leaves even ten times the power just below raw.
  return 10 * power;
}

// Fits the level range to the curves, then paints from back to front: grid and labels, curves,
// legend, frame. A later step covers an earlier one, so the order matters.
void ResponsePanel(cairo_t* cr, const Box& b, const ScriptResponse& response) {
  auto x_of = [&](double f) {
    // Logarithmic, so each of the three decades gets a third of the width: 200 Hz lies at one
    // third, 2 kHz at two thirds.
    return b.left + b.Width() * std::log(f / kMinFrequency) / std::log(kMaxFrequency / kMinFrequency);
  };
  double highest = -1e9, lowest = 1e9;
  for (const ChannelCurve& c : response.curves) {
    for (const ResponsePoint& p : c.curve) {
      if (p.frequency < kMinFrequency || p.frequency > kMaxFrequency) continue;
      highest = std::max(highest, p.decibels);
      lowest = std::min(lowest, p.decibels);
    }
  }
  // With no point inside the axis the start values are still crossed; the panel then shows 6 down
  // to -18 dB.
  if (highest < lowest) highest = lowest = 0;
  // Rounded up to a multiple of 6 plus 6 dB of headroom: a peak of 3.2 dB gives 12. The top is
  // never below 6, so 0 dB stays in view even for a very quiet script.
  const double top = std::max(6.0, 6 * std::ceil(highest / 6) + 6);
  // The span is held between 24 and 96 dB. A notch at -120 dB under a top of 6 would ask for -126
  // but gets -90, so that it does not flatten the rest of the curve; y_of pins deeper points to
  // the bottom edge.
  const double bottom = std::clamp(6 * std::floor(lowest / 6) - 6, top - 96, top - 24);
  // Either step gives at most nine lines, at a span of 48 or of 96 dB.
  const double db_step = top - bottom <= 48 ? 6 : 12;
  auto y_of = [&](double db) {
    return b.top + b.Height() * (top - std::clamp(db, bottom, top)) / (top - bottom);
  };

  // Grid: every 1-2-3-...-9 of each decade, labels at 1, 2 and 5.
  cairo_set_line_width(cr, 1);
  // The first decade contributes only 20 to 90 Hz and the last only 10 and 20 kHz; the range test
  // drops the rest.
  for (double decade = 10; decade <= 10000; decade *= 10) {
    for (int m = 1; m <= 9; ++m) {
      const double f = decade * m;
      if (f < kMinFrequency || f > kMaxFrequency) continue;
      SetColour(cr, kGridColour);
      Line(cr, std::round(x_of(f)) + 0.5, b.top, std::round(x_of(f)) + 0.5, b.bottom);
      if (m == 1 || m == 2 || m == 5) {
        SetColour(cr, kTextColour);
        Text(cr, x_of(f), b.bottom + 18, FrequencyLabel(f), Align::kCentre);
      }
    }
  }
  for (double db = bottom; db <= top + 1e-9; db += db_step) {
    SetColour(cr, db == 0 ? Colour{0.6, 0.6, 0.6} : kGridColour);
    Line(cr, b.left, std::round(y_of(db)) + 0.5, b.right, std::round(y_of(db)) + 0.5);
    SetColour(cr, kTextColour);
    Text(cr, b.left - 8, Middle(cr, y_of(db)), Number(db), Align::kRight);
  }
  SetColour(cr, kTextColour);
  Text(cr, b.left + b.Width() / 2, b.bottom + 40, "Frequency (Hz)", Align::kCentre, 14);
  cairo_save(cr);
  // Moves the origin to the label's centre first, so that the quarter turn happens around that
  // point and the text reads upwards.
  cairo_translate(cr, b.left - 48, b.top + b.Height() / 2);
  cairo_rotate(cr, -std::numbers::pi / 2);
  Text(cr, 0, 0, "Level (dB)", Align::kCentre, 14);
  cairo_restore(cr);

  // Curves: the left one wider, so that a right one on top of it still
  // shows both.
  cairo_save(cr);
  // Clips to the panel, because the curves are drawn slightly past both ends of the axis.
  cairo_rectangle(cr, b.left, b.top, b.Width(), b.Height());
  cairo_clip(cr);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  int cross_index = 0;
  struct LegendEntry {
    std::string label;
    Colour col;
    bool dashed;
  };
  std::vector<LegendEntry> legend;
  for (const ChannelCurve& c : response.curves) {
    // A direct curve is coloured by its channel. Cross curves take their colours in order of
    // appearance, so a single one gets the first colour whichever direction it has.
    Colour col =
        c.input != c.output ? kCrossColours[cross_index++ % 2] : (c.output == 0 ? kLeftColour : kRightColour);
    double width = c.input != c.output ? 1.5 : (c.output == 0 ? 3.5 : 1.75);
    SetColour(cr, col);
    cairo_set_line_width(cr, width);
    if (c.input != c.output) {
      const double dash[] = {6, 4};
      cairo_set_dash(cr, dash, 2, 0);
    } else {
      // The dash stays set in the context, so a solid curve after a dashed one has to clear it.
      cairo_set_dash(cr, nullptr, 0, 0);
    }
    // An impulse response has tens of thousands of points, most of them
    // crowded into the top octaves: within one pixel column only its lowest
    // and highest points are drawn, in their order. Where a column holds
    // several ups and downs (a delay's comb, whose teeth grow denser with
    // frequency) a line through them all would be a solid block: the line
    // follows the teeth's tops there, and a light band shows how deep the
    // notches between them reach.
    std::vector<std::pair<double, double>> path;
    struct Band {
      double x, top, bottom;
    };
    std::vector<Band> bands;
    // No column yet. Real columns are positive, as the panel starts well to the right of 0.
    long column = -1;
    std::pair<double, double> low, high;  // y grows downwards: low has the larger y
    size_t low_at = 0, high_at = 0, index = 0, in_column = 0;
    // Ends the current column. A crowded one whose points spread over more than 3 pixels becomes a
    // band plus its highest point: a dozen points between y 200 and 260 give a band 60 pixels high
    // and a line through 200. Otherwise the extremes join the path in the order they came, or once
    // if they are the same point.
    auto flush = [&] {
      if (column < 0) return;
      if (in_column > 3 && low.second - high.second > 3) {
        bands.push_back({static_cast<double>(column), high.second, low.second});
        path.push_back(high);
        return;
      }
      path.push_back(low_at <= high_at ? low : high);
      if (low_at != high_at) path.push_back(low_at <= high_at ? high : low);
    };
    for (const ResponsePoint& p : c.curve) {
      // Lets through 18 Hz to 22 kHz, so that the line enters and leaves at the panel's edges and
      // does not stop at the last point inside.
      if (p.frequency < kMinFrequency * 0.9 || p.frequency > kMaxFrequency * 1.1) continue;
      const std::pair<double, double> at{x_of(p.frequency), y_of(p.decibels)};
      const long here = std::lround(std::floor(at.first));
      ++index;
      ++in_column;
      if (here != column) {
        // Must come before the resets below, since it reads the extremes of the column just left.
        flush();
        column = here;
        low = high = at;
        low_at = high_at = index;
        in_column = 1;
      } else if (at.second > low.second) {
        low = at;
        low_at = index;
      } else if (at.second < high.second) {
        high = at;
        high_at = index;
      }
    }
    // No later point follows to close the last column.
    flush();
    if (!bands.empty()) {
      // The band goes under the line in a quarter of the opacity; the restore brings back the full
      // colour for the stroke.
      cairo_save(cr);
      cairo_set_source_rgba(cr, col.r, col.g, col.b, 0.25);
      for (const Band& band : bands) cairo_rectangle(cr, band.x, band.top, 1, band.bottom - band.top);
      cairo_fill(cr);
      cairo_restore(cr);
    }
    for (size_t i = 0; i < path.size(); ++i) {
      if (i == 0) {
        cairo_move_to(cr, path[i].first, path[i].second);
      } else {
        cairo_line_to(cr, path[i].first, path[i].second);
      }
    }
    cairo_stroke(cr);
    legend.push_back({c.label, col, c.input != c.output});
  }
  cairo_set_dash(cr, nullptr, 0, 0);
  cairo_restore(cr);

  // Legend, top right inside the panel.
  const double legend_width = 150;
  const double legend_top = b.top + 10;
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  // Grows by 20 pixels for each entry: 48 high for two curves, 88 for four.
  cairo_rectangle(cr, b.right - legend_width - 10, legend_top, legend_width,
                  8 + 20.0 * static_cast<double>(legend.size()));
  cairo_fill(cr);
  for (size_t i = 0; i < legend.size(); ++i) {
    const double y = legend_top + 14 + 20.0 * static_cast<double>(i);
    SetColour(cr, legend[i].col);
    cairo_set_line_width(cr, 3);
    const double dash[] = {6, 4};
    // A dash count of 0 makes the sample line solid.
    cairo_set_dash(cr, dash, legend[i].dashed ? 2 : 0, 0);
    Line(cr, b.right - legend_width, y, b.right - legend_width + 28, y);
    cairo_set_dash(cr, nullptr, 0, 0);
    SetColour(cr, kTextColour);
    Text(cr, b.right - legend_width + 36, Middle(cr, y), legend[i].label);
  }
  Frame(cr, b);
}

// Draws input and output of one channel on one scale, so their levels compare directly. The time
// axis comes from the length of `in`, which must not be empty; `out` is expected to be as long.
void WaveformPanel(cairo_t* cr, const Box& b, const std::vector<float>& in, const std::vector<float>& out,
                   const std::string& name, Colour col, bool time_labels) {
  double largest = 0;
  for (const auto* v : {&in, &out}) {
    for (float x : *v) {
      if (std::isfinite(x)) largest = std::max(largest, std::fabs(static_cast<double>(x)));
    }
  }
  // Rounded up to the next half and at least 1: a peak of 1.2 gives 1.5, one of 0.85 stays at 1.
  // Non-finite samples were skipped above, as an infinity would ruin the scale.
  const double range = std::max(1.0, std::ceil(largest * 2) / 2);
  const double milliseconds = 1000 * static_cast<double>(in.size()) / kPlotRate;
  auto x_of = [&](double i) {
    // The last sample lands on the right edge; the lower bound of 1 avoids dividing by zero for a
    // single sample.
    return b.left + b.Width() * i / std::max(1.0, static_cast<double>(in.size() - 1));
  };
  auto y_of = [&](double v) {
    return b.top + b.Height() * (range - std::clamp(v, -range, range)) / (2 * range);
  };

  cairo_set_line_width(cr, 1);
  const double step = NiceStep(milliseconds, 8);
  // The small allowance keeps the final tick when the summed steps overshoot by a rounding error.
  for (double t = 0; t <= milliseconds + 1e-9; t += step) {
    const double x = b.left + b.Width() * t / milliseconds;
    SetColour(cr, kGridColour);
    Line(cr, std::round(x) + 0.5, b.top, std::round(x) + 0.5, b.bottom);
    if (time_labels) {
      SetColour(cr, kTextColour);
      Text(cr, x, b.bottom + 18, Number(t), Align::kCentre);
    }
  }
  for (double v : {-range, -range / 2, 0.0, range / 2, range}) {
    SetColour(cr, v == 0 ? Colour{0.6, 0.6, 0.6} : kGridColour);
    Line(cr, b.left, std::round(y_of(v)) + 0.5, b.right, std::round(y_of(v)) + 0.5);
    SetColour(cr, kTextColour);
    Text(cr, b.left - 8, Middle(cr, y_of(v)), Number(v), Align::kRight);
  }
  cairo_save(cr);
  cairo_rectangle(cr, b.left, b.top, b.Width(), b.Height());
  cairo_clip(cr);
  // The input is drawn first, so the output lies on top where the two coincide.
  for (const auto& [samples, c, width] : {std::tuple{&in, kInputColour, 1.25}, std::tuple{&out, col, 1.75}}) {
    SetColour(cr, c);
    cairo_set_line_width(cr, width);
    for (size_t i = 0; i < samples->size(); ++i) {
      // A NaN or infinity is drawn as 0, which keeps the path valid for cairo.
      const double v = std::isfinite((*samples)[i]) ? static_cast<double>((*samples)[i]) : 0.0;
      if (i == 0) {
        cairo_move_to(cr, x_of(0), y_of(v));
      } else {
        cairo_line_to(cr, x_of(static_cast<double>(i)), y_of(v));
      }
    }
    cairo_stroke(cr);
  }
  cairo_restore(cr);
  cairo_set_source_rgba(cr, 1, 1, 1, 0.85);
  cairo_rectangle(cr, b.left + 2, b.top + 2, 50, 22);
  cairo_rectangle(cr, b.right - 128, b.top + 2, 126, 22);
  cairo_fill(cr);
  SetColour(cr, kTextColour);
  Text(cr, b.left + 8, b.top + 17, name);
  SetColour(cr, col);
  Text(cr, b.right - 8, b.top + 17, "output", Align::kRight);
  SetColour(cr, kInputColour);
  Text(cr, b.right - 70, b.top + 17, "input", Align::kRight);
  Frame(cr, b);
  // Only the lower panel is labelled, as both have the same time axis.
  if (time_labels) {
    SetColour(cr, kTextColour);
    Text(cr, b.left + b.Width() / 2, b.bottom + 40, "Time (ms)", Align::kCentre, 14);
  }
}

}  // namespace

base::Error DrawResponsePlot(const ScriptResponse& response, const std::string& title,
                             const std::string& path) {
  std::unique_ptr<cairo_surface_t, decltype(&cairo_surface_destroy)> surface(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, kPlotWidth, kPlotHeight), cairo_surface_destroy);
  // Declared after the surface, so that an early exit destroys the context first.
  std::unique_ptr<cairo_t, decltype(&cairo_destroy)> context(cairo_create(surface.get()), cairo_destroy);
  cairo_t* cr = context.get();
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);

  SetColour(cr, kTextColour);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  Text(cr, 80, 30, title, Align::kLeft, 17);
  cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  const std::string method =
      response.method == ResponseMethod::kImpulse
          ? "Magnitude response from the impulse response (the script is linear and time-invariant), 48 kHz"
          : "Level of a stepped sine sweep at amplitude " + Number(kSweepAmplitude) + " (" +
                (response.verdict.reason.empty() ? std::string("sweep requested") : response.verdict.reason) +
                "), 48 kHz";
  Text(cr, 80, 52, method, Align::kLeft, 12.5);

  // All panels share the left and right edges; the gaps below leave room for tick labels and axis
  // titles, which reach 40 pixels under a panel.
  ResponsePanel(cr, {80, 70, kPlotWidth - 30.0, 460}, response);
  WaveformPanel(cr, {80, 525, kPlotWidth - 30.0, 645}, response.test_input.left, response.test_output.left,
                "left", kLeftColour, false);
  WaveformPanel(cr, {80, 675, kPlotWidth - 30.0, 795}, response.test_input.right, response.test_output.right,
                "right", kRightColour, true);

  cairo_surface_flush(surface.get());
  // Into a new file beside the target, put in place only when all of it
  // was written; failures in the system's words.
  base::Error written = ReplaceFile(path, [&](int descriptor) -> base::Error {
    PngSink sink{descriptor};
    const cairo_status_t status = cairo_surface_write_to_png_stream(surface.get(), WritePngChunk, &sink);
    // Checked before cairo's status, which for a failed write says only that writing failed, while
    // the sink holds the system's reason.
    if (sink.error != 0) return base::Errorf("write %s: %s", path, std::strerror(sink.error));
    if (status != CAIRO_STATUS_SUCCESS)
      return base::Errorf("write %s: %s", path, cairo_status_to_string(status));
    return {};
  });
  context.reset();
  surface.reset();
  // With no cairo object left, drop cairo's font caches and fontconfig's
  // state, so that a leak checker sees nothing of the fonts (both are
  // rebuilt on the next use).
  cairo_debug_reset_static_data();
  FcFini();
  // Returned only now, so the cleanup above runs after a failure as well.
  return written;
}

}  // namespace quirnel::cli
