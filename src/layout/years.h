#pragma once

#include <string>

namespace riapri::layout {

// The closing year and the new year, one pair: every text, path and the date
// gate derive from it.
struct Years {
  static constexpr int kDefaultClosing = 2023;
  int closing = kDefaultClosing;
  int next() const { return closing + 1; }
  std::string closing_text() const { return std::to_string(closing); }
  std::string next_text() const { return std::to_string(next()); }
};

}  // namespace riapri::layout
