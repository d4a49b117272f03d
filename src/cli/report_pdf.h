#pragma once

#include <filesystem>
#include <string>

namespace riapri::cli {

// The PDF writer: riapri-pdf beside this program (the build tree), or in
// ../libexec/riapri/ (an installation). Empty when neither exists.
std::filesystem::path pdf_program();

// Writes `html` as a PDF file at `file` through the PDF writer (riapri
// itself never loads Qt). Returns "" when done, else why not.
std::string write_pdf(const std::string& html, const std::filesystem::path& file);

}  // namespace riapri::cli
