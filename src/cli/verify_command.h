#pragma once

#include <optional>
#include <ostream>

#include "window/form.h"

namespace riapri::cli {

// riapri verify [--company N]: checks each company with an archive of
// either year (or company N alone) and prints the report on `out`, a block
// for each, saying which archive is missing where one is. The form's
// PercorsoBase and PercorsoMdw are already settled. Returns 0 when every
// check holds, 1 when one fails or an archive is missing, 2 when there is
// nothing to check or an archive cannot be opened.
int verify(const window::Form& form, std::optional<int> company, std::ostream& out,
           std::ostream& err);

}  // namespace riapri::cli
