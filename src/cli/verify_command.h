#pragma once

#include <optional>
#include <ostream>

#include "window/form.h"

namespace riapri::cli {

// riapri verify [--company N]: checks each company with both archives (or
// company N alone) and prints the report on `out`. The form's PercorsoBase
// and PercorsoMdw are already settled. Returns 0 when every check holds, 1
// when one fails, 2 when there is nothing to check or an archive cannot be
// opened.
int verify(const window::Form& form, std::optional<int> company, std::ostream& out,
           std::ostream& err);

}  // namespace riapri::cli
