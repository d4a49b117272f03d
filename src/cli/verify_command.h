#pragma once

#include <optional>
#include <ostream>

#include "operation/context.h"

namespace riapri::cli {

// riapri verify [--company N]: checks each company with both archives (or
// company N alone) of `context`'s installation and prints the report on
// `out`. Returns 0 when every check holds, 1
// when one fails, 2 when there is nothing to check or an archive cannot be
// opened.
int verify(const operation::Context& context, std::optional<int> company, std::ostream& out,
           std::ostream& err);

}  // namespace riapri::cli
