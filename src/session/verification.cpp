/*
 * Picks the companies that a verification covers and runs it, producing the report text and the
 * exit status. verify_scope comes first, and its refusal means verify_installation has nothing to
 * check.
 */
#include "session/verification.h"

#include <algorithm>

#include "layout/names.h"
#include "platform/os/translation.h"

namespace riapri::session {

VerifyScope verify_scope(const operation::Context& context, std::optional<int> company) {
  VerifyScope scope;
  scope.companies = verify::companies_with_an_archive(context);
  // A requested company is kept only if it has an archive of either year. Otherwise the list
  // empties and the refusal below names that company.
  if (company) {
    const bool found = std::find(scope.companies.begin(), scope.companies.end(), *company) !=
                       scope.companies.end();
    scope.companies.clear();
    if (found) scope.companies.push_back(*company);
  }
  if (scope.companies.empty()) {
    // The refusal names both years and the data folder, so the message says where it looked.
    const auto& years = context.years();
    const std::string data = layout::data_folder(context.installation.base);
    scope.refusal = operation::Refusal{
        operation::RefusalKind::NothingToDo,
        company ? fill_in(tr("company {1} has neither a {2} nor a {3} archive under {4}"),
                          {std::to_string(*company), years.closing_text(), years.next_text(), data})
                : fill_in(tr("no company has a {1} or a {2} archive under {3}"),
                          {years.closing_text(), years.next_text(), data})};
  }
  return scope;
}

VerifyResult verify_installation(const operation::Context& context, const VerifyScope& scope) {
  VerifyResult result;
  result.verification = verify::verify_companies(context, scope.companies);
  // The status comes from the verification itself and replaces the default 2.
  result.status = result.verification.status();
  result.text =
      verify::verification_report(result.verification, context.years(), context.clock().now());
  return result;
}

}  // namespace riapri::session
