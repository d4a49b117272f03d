/*
 * Runs verify in a fixed order: the scope is settled, then the PDF target is checked, then the
 * installation is verified and its text printed, and last, with a PDF asked for, the printed
 * report is rendered as HTML and handed to the PDF writer. A refusal or a PDF failure ends with
 * kExitStopped; otherwise the verification's own status is returned.
 */
#include "cli/verify_command.h"

#include <string>

#include "cli/report_pdf.h"
#include "operation/shown_text.h"
#include "platform/os/translation.h"
#include "session/commands.h"
#include "session/exit_status.h"
#include "session/verification.h"
#include "verify/printed_report.h"
#include "window/pdf_target.h"

namespace riapri::cli {

int verify(const operation::Context& context, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err) {
  const session::VerifyScope scope = session::verify_scope(context, company);
  if (scope.refusal) {
    err << "riapri verify: " << operation::shown(scope.refusal->text) << std::endl;
    return session::kExitStopped;
  }
  if (pdf) {
    // Checked before any work: the PDF never goes over an archive.
    if (const std::string refused = window::pdf_target_refusal(context, *pdf); !refused.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), refused}) << std::endl;
      return session::kExitStopped;
    }
  }
  const session::VerifyResult result = session::verify_installation(context, scope);
  out << result.text;
  if (pdf) {
    // Flushed before the separate PDF writer runs, so the text report is out ahead of any PDF
    // error on err.
    out.flush();
    std::string failed = write_pdf(verify::report_html(verify::printed_report(
                                       context, result.verification, session::version_line())),
                                   *pdf);
    // The finished file is checked on the host only when the writer itself reported no failure.
    if (failed.empty()) failed = window::finished_pdf_problem(context.fs().host(), *pdf);
    if (!failed.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), failed}) << std::endl;
      return session::kExitStopped;
    }
  }
  // A written PDF leaves the status alone: the verification alone decides it.
  return result.status;
}

}  // namespace riapri::cli
