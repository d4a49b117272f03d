#pragma once

#include <filesystem>
#include <optional>
#include <ostream>

#include "window/form.h"

namespace riapri::cli {

// riapri verify [--company N] [--pdf FILE]: checks each company with both
// archives (or company N alone) and prints the report on `out`; with `pdf`,
// also writes it as a PDF there. The form's PercorsoBase and PercorsoMdw are
// already settled. Returns 0 when every check holds, 1 when one fails, 2
// when there is nothing to check, an archive cannot be opened or the PDF
// cannot be written.
int verify(const window::Form& form, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err);

}  // namespace riapri::cli
