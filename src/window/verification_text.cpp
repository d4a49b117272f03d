#include "window/verification_text.h"

#include <algorithm>
#include <vector>

#include "layout/installation_layout.h"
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
    return {2, (company ? "company " + std::to_string(*company) + " has neither a " +
                              years.closing_text() + " nor a "
                        : "no company has a " + years.closing_text() + " or a ") +
                   years.next_text() + " archive under " + layout::data_folder(form.PercorsoBase) +
                   "\n"};
  }
  const verify::Verification v = verify::verify_companies(context, companies);
  return {v.status(), verify::verification_report(v, years, form.env().clock->now())};
}

}  // namespace riapri::window
