#include "cli/verify_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "cli/report_pdf.h"
#include "layout/installation_layout.h"
#include "operation/shown_text.h"
#include "platform/os/translation.h"
#include "session/commands.h"
#include "verify/printed_report.h"
#include "verify/verification.h"
#include "window/pdf_target.h"

namespace riapri::cli {

int verify(const operation::Context& context, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err) {
  std::vector<int> companies = verify::companies_with_an_archive(context);
  if (company) {
    const bool found = std::find(companies.begin(), companies.end(), *company) != companies.end();
    companies.clear();
    if (found) companies.push_back(*company);
  }
  if (companies.empty()) {
    const auto& years = context.years();
    const std::string data = operation::shown(layout::data_folder(context.installation.base));
    err << "riapri verify: "
        << (company
                ? fill_in(tr("company {1} has neither a {2} nor a {3} archive under {4}"),
                          {std::to_string(*company), years.closing_text(), years.next_text(), data})
                : fill_in(tr("no company has a {1} or a {2} archive under {3}"),
                          {years.closing_text(), years.next_text(), data}))
        << std::endl;
    return 2;
  }
  if (pdf) {
    // Checked before any work: the PDF never goes over an archive.
    if (const std::string refused = window::pdf_target_refusal(context, *pdf); !refused.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), refused}) << std::endl;
      return 2;
    }
  }
  const verify::Verification v = verify::verify_companies(context, companies);
  out << verify::verification_report(v, context.years(), context.clock().now());
  if (pdf) {
    out.flush();
    std::string failed = write_pdf(
        verify::report_html(verify::printed_report(context, v, session::version_line())), *pdf);
    if (failed.empty()) failed = window::finished_pdf_problem(context.fs().host(), *pdf);
    if (!failed.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), failed}) << std::endl;
      return 2;
    }
  }
  return v.status();
}

}  // namespace riapri::cli
