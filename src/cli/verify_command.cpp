#include "cli/verify_command.h"

#include <algorithm>
#include <string>
#include <vector>

#include "archive/verification.h"
#include "cli/report_pdf.h"
#include "layout/installation_layout.h"
#include "platform/os/translation.h"
#include "session/commands.h"
#include "window/printed_report.h"

namespace riapri::cli {

int verify(const operation::Context& context, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err) {
  std::vector<int> companies = archive::companies_with_both_archives(context);
  if (company) {
    const bool found = std::find(companies.begin(), companies.end(), *company) != companies.end();
    companies.clear();
    if (found) companies.push_back(*company);
  }
  if (companies.empty()) {
    const auto& years = context.years();
    err << "riapri verify: "
        << (company ? "company " + std::to_string(*company) + " has"
                    : std::string("no company has"))
        << " both a " << years.closing << " and a " << years.next() << " archive under "
        << layout::data_folder(context.installation.base) << std::endl;
    return 2;
  }
  const archive::Verification v = archive::verify_companies(context, companies);
  out << archive::verification_report(v, context.years(), context.clock().now());
  if (pdf) {
    out.flush();
    const std::string failed = write_pdf(
        window::report_html(window::printed_report(context, v, session::version_line())), *pdf);
    if (!failed.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), failed}) << std::endl;
      return 2;
    }
  }
  return v.status();
}

}  // namespace riapri::cli
