#include "operation/size_text.h"

#include <cmath>
#include <iterator>

#include "platform/os/translation.h"

namespace riapri::operation {

std::string size_text(std::uint64_t bytes) {
  constexpr double kKilo = 1024.0;
  if (bytes < 1024) {
    return fill_in(trn("{1} byte", "{1} bytes", static_cast<unsigned long>(bytes)),
                   {std::to_string(bytes)});
  }
  // Rounded to one decimal first, so that a figure that would read 1024
  // moves up a unit ("1,0 GB", never "1.024,0 MB").
  const char* const units[] = {tr_noop("{1} KB"), tr_noop("{1} MB"), tr_noop("{1} GB")};
  double figure = static_cast<double>(bytes) / kKilo;
  std::size_t unit = 0;
  while (unit + 1 < std::size(units) && std::round(figure * 10) / 10 >= kKilo) {
    figure /= kKilo;
    ++unit;
  }
  std::string shown = platform::os::amount_text(std::round(figure * 10) / 10);  // x.y0
  shown.pop_back();
  return fill_in(tr(units[unit]), {shown});
}

}  // namespace riapri::operation
