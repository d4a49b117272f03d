/*
 * Turns an HTML report into a PDF file. The HTML is handed as input to the separate riapri-pdf
 * program found beside this one, with the target path as its argument. An empty string means
 * success, and any other string is the message to show.
 */
#include "cli/report_pdf.h"

#include "platform/os/child_program.h"
#include "platform/os/sibling_program.h"
#include "platform/os/translation.h"

namespace riapri::cli {

std::filesystem::path pdf_program() { return platform::os::sibling_program("riapri-pdf"); }

std::string write_pdf(const std::string& html, const std::filesystem::path& file) {
  const auto program = pdf_program();
  if (program.empty()) return tr("the PDF writer riapri-pdf is not installed");
  const std::string target = file.string();
  const auto end = platform::os::run_with_input(program.string(), {target}, html);
  if (!end.error.empty()) return end.error;
  if (end.ok()) return "";
  return fill_in(tr("the PDF writer failed on {1}"), {target});
}

}  // namespace riapri::cli
