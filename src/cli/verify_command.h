#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "operation/context.h"

namespace riapri::cli {

// riapri verify [--company N] [--pdf FILE]: checks each company with both
// archives (or company N alone) of `context`'s installation and prints the
// report on `out`; with `pdf`, also writes it as a PDF there. Returns 0 when
// every check holds, 1 when one fails, 2 when there is nothing to check, an
// archive cannot be opened or the PDF cannot be written.
int verify(const operation::Context& context, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err);

}  // namespace riapri::cli
