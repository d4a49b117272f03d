#include "window/verification_text.h"

#include <algorithm>
#include <vector>

#include "layout/installation_layout.h"
#include "operation/program_version.h"
#include "platform/os/translation.h"
#include "verify/printed_report.h"
#include "verify/verification.h"

namespace riapri::window {

VerificationText verification_text(const Form& form, std::optional<int> company) {
  const operation::Context context = form.context();
  std::vector<int> companies = verify::companies_with_an_archive(context);
  if (company) {
    const bool found = std::find(companies.begin(), companies.end(), *company) != companies.end();
    companies.clear();
    if (found) companies.push_back(*company);
  }
  const auto& years = form.env().years;
  if (companies.empty()) {
    // The same words as the command line's verify.
    const std::string data = layout::data_folder(form.PercorsoBase);
    return {2,
            (company ? fill_in(tr("company {1} has neither a {2} nor a {3} archive under {4}"),
                               {std::to_string(*company), years.closing_text(), years.next_text(),
                                data})
                     : fill_in(tr("no company has a {1} or a {2} archive under {3}"),
                               {years.closing_text(), years.next_text(), data})) +
                "\n",
            ""};
  }
  const verify::Verification v = verify::verify_companies(context, companies);
  return {v.status(), verify::verification_report(v, years, form.env().clock->now()),
          verify::report_html(
              verify::printed_report(context, v, "riapri " + operation::program_version()))};
}

}  // namespace riapri::window
