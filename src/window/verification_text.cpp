/*
 * Runs the installation check over the form's context, for one company or all. Returns its status
 * and text, plus the printable HTML report. A refused scope returns status 2, the refusal's text
 * and no HTML.
 */
#include "window/verification_text.h"

#include "operation/program_version.h"
#include "session/verification.h"
#include "verify/printed_report.h"

namespace riapri::window {

VerificationText verification_text(const Form& form, std::optional<int> company) {
  const operation::Context context = form.context();
  const session::VerifyScope scope = session::verify_scope(context, company);
  if (scope.refusal) return {2, scope.refusal->text + "\n", ""};
  const session::VerifyResult result = session::verify_installation(context, scope);
  return {result.status, result.text,
          verify::report_html(verify::printed_report(context, result.verification,
                                                     "riapri " + operation::program_version()))};
}

}  // namespace riapri::window
