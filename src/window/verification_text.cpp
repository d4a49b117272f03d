#include "window/verification_text.h"

#include <algorithm>
#include <vector>

#include "archive/verification.h"
#include "layout/installation_layout.h"

namespace riapri::window {

VerificationText verification_text(const Form& form, std::optional<int> company) {
  const operation::Context context = form.context();
  std::vector<int> companies = archive::companies_with_both_archives(context);
  if (company) {
    const bool found = std::find(companies.begin(), companies.end(), *company) != companies.end();
    companies.clear();
    if (found) companies.push_back(*company);
  }
  const auto& years = form.env().years;
  if (companies.empty()) {
    return {2, (company ? "company " + std::to_string(*company) + " has"
                        : std::string("no company has")) +
                   " both a " + years.closing_text() + " and a " + years.next_text() +
                   " archive under " + layout::data_folder(form.PercorsoBase) + "\n"};
  }
  const archive::Verification v = archive::verify_companies(context, companies);
  return {v.status(), archive::verification_report(v, years, form.env().clock->now())};
}

}  // namespace riapri::window
