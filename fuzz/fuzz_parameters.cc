// Compiles arbitrary bytes as a script's parameter section (or, when the
// first byte is 0, a declaration made of raw number bits and a unit) and
// holds every declared parameter to its curve's promises: the host's view
// (the slot's description) agrees with the script's view bit for bit, both
// ends are exact, the values never decrease, and every text the plug-in
// shows reads back to a value that shows the same text (for steps and
// choices: to the same value).
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/format.h"
#include "engine/script.h"
#include "quirnel/knobs.h"

namespace {

constexpr std::string_view kBody =
    "\nprocedure VSTProcessSample(Channel : Integer; var Data : Double);\nbegin\nend;\n";

uint64_t Bits(double v) { return std::bit_cast<uint64_t>(v); }

// Stops the run with what was broken, so a finding says which promise.
void Require(bool kept, const char* promise, const quirnel::ParameterDeclaration& d, double at) {
  if (kept) return;
  std::fprintf(stderr, "broken: %s for %s : %.17g .. %.17g = %.17g steps %d log %d unit '%s' at %.17g\n",
               promise, d.name.c_str(), d.minimum, d.maximum, d.default_value, d.steps, d.logarithmic ? 1 : 0,
               d.unit.c_str(), at);
  __builtin_trap();
}

double TakeDouble(std::string_view& bytes) {
  uint64_t bits = 0;
  const size_t n = std::min(bytes.size(), sizeof bits);
  std::memcpy(&bits, bytes.data(), n);
  bytes.remove_prefix(n);
  return std::bit_cast<double>(bits);
}

// "P : lo .. hi = default 'unit' log integer;" from raw bits; the compiler
// decides whether it is a declaration.
std::string RawDeclaration(std::string_view bytes) {
  const uint8_t flags = bytes.empty() ? 0 : static_cast<uint8_t>(bytes.front());
  if (!bytes.empty()) bytes.remove_prefix(1);
  const double lo = TakeDouble(bytes);
  const double hi = TakeDouble(bytes);
  const double def = TakeDouble(bytes);
  std::string unit;
  for (char c : bytes) {
    if (c == '\n') continue;
    unit.push_back(c);
    if (c == '\'') unit.push_back(c);
  }
  std::string text = base::Sprintf("P : %.17g .. %.17g", lo, hi);
  if ((flags & 1) != 0) text += base::Sprintf(" = %.17g", def);
  if ((flags & 2) != 0) text += " '" + unit + "'";
  if ((flags & 4) != 0) text += " log";
  if ((flags & 8) != 0) text += " integer";
  return text + ";";
}

void Check(const quirnel::ParameterDeclaration& d, std::string_view bytes) {
  const std::shared_ptr<const tavrok::param::Parameter> host = quirnel::DescribeKnob(0, &d);
  const double top = d.maximum;
  Require(d.Plain(0.0) == d.minimum && d.Position(d.minimum) == 0.0, "the bottom end", d, 0.0);
  // A default equal to the top takes its place with its own bits: a range
  // "-1 .. 0 = -0" gives the script -0 there, as it always has.
  const bool default_on_top = d.default_value == top && Bits(d.Plain(1.0)) == Bits(d.default_value);
  Require((Bits(d.Plain(1.0)) == Bits(top) || default_on_top) && d.Position(top) == 1.0, "the top end", d,
          1.0);
  const double p = d.Position(d.default_value);
  // Unless the range is too wide for it to have a position of its own.
  const bool on_an_end = (p == 0.0 && d.default_value != d.minimum) || (p == 1.0 && d.default_value != top);
  Require(on_an_end || Bits(d.Plain(p)) == Bits(d.default_value), "the default", d, p);
  Require(host->default_value == p, "the default's position", d, p);

  // Positions at and beside the ends and the default, evenly spread ones,
  // and some from the input's bytes.
  std::vector<double> at = {0.0, 1.0, 0.5, 0x1p-1074, 0x1p-60, 1.0 - 0x1p-53, 1.0 - 0x1p-40, 1.0 / 3.0};
  double below = p;
  double above = p;
  at.push_back(p);
  for (int i = 0; i < 4; ++i) {
    below = std::nextafter(below, -1.0);
    above = std::nextafter(above, 2.0);
    at.push_back(std::max(below, 0.0));
    at.push_back(std::min(above, 1.0));
  }
  for (int i = 0; i <= 64; ++i) at.push_back(i / 64.0);
  for (std::string_view rest = bytes; rest.size() >= 8;) {
    const double x = static_cast<double>(std::bit_cast<uint64_t>(TakeDouble(rest)) >> 11) * 0x1p-53;
    at.push_back(x);
    at.push_back(std::nextafter(x, 2.0));
  }
  std::sort(at.begin(), at.end());

  double last = -std::numeric_limits<double>::infinity();
  for (double x : at) {
    const double plain = d.Plain(x);
    // One curve, seen the same from both sides.
    Require(Bits(host->Denormalize(x)) == Bits(plain), "the host's plain value", d, x);
    Require(Bits(host->Normalize(plain)) == Bits(d.Position(plain)), "the host's position", d, x);
    Require(plain >= d.minimum && plain <= d.maximum, "the range", d, x);
    Require(plain >= last, "never decreasing", d, x);
    last = plain;
    Require(d.Position(plain) >= 0.0 && d.Position(plain) <= 1.0, "positions within 0..1", d, x);

    // What the host shows reads back, to a value that shows the same.
    const std::string shown = host->FormatValue(x);
    base::Result<double> read = host->ParseValue(shown);
    Require(read.Ok(), "reading back the text shown", d, x);
    base::Result<double> read_plain = quirnel::ParseKnob(d, shown);
    Require(read_plain.Ok() && Bits(d.Position(*read_plain)) == Bits(*read), "the host's reading", d, x);
    if (d.steps >= 1) {
      // A default of -0 may come back for the +0 shown ("0"): the same step.
      Require(host->Denormalize(*read) == plain, "the step read back", d, x);
    } else {
      // Where the text holds every digit of a huge value (-1e300 .. 9e300),
      // the way back through the curve may round it by an ulp of the range.
      const double back = host->Denormalize(*read);
      const double scale = std::max(std::abs(d.minimum), std::abs(d.maximum));
      Require(host->FormatValue(*read) == shown || std::abs(back - *read_plain) <= 0x1p-48 * scale,
              "the text read back shows the same", d, x);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const bool raw = !bytes.empty() && bytes.front() == '\0';
  const std::string section = raw ? RawDeclaration(bytes.substr(1)) : std::string(bytes);
  base::Result<quirnel::Script> compiled = quirnel::Compile("parameters\n" + section + std::string(kBody));
  if (!compiled.Ok()) return 0;
  for (const quirnel::ParameterDeclaration& d : compiled->parameters) Check(d, bytes);
  return 0;
}
