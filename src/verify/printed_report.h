#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "operation/context.h"
#include "verify/verification.h"

namespace riapri::verify {

// What the printed verification report shows, as plain texts: the page
// knows nothing of how they were found.
struct PrintedReport {
  struct Check {
    std::string name;
    bool ok = true;
    std::string detail;  // counts, totals, or what differs
  };
  struct Company {
    int number = 0;
    std::string name;
    std::string closing_archive;
    std::string new_archive;
    std::string not_reopened;  // why the new year was not opened; "" when it was
    std::string error;         // why it could not be checked; "" when it was
    std::vector<Check> checks;
    bool set_up = false;  // a run set its new-year archive up
    bool stock_carried = false;
    bool items_carried = false;
    // The SHA-256 of each archive when it was verified (as sha256sum prints
    // it); "" when the archive is missing or could not be read.
    std::string closing_sha256;
    std::string new_sha256;
  };
  std::string installation;  // the installation's folder (Windows path)
  std::string installation_host;
  std::string date;  // in the user's forms
  std::string time;
  std::string verified_by;  // the account that ran the verification
  int closing_year = 0;
  int new_year = 0;
  std::vector<Company> companies;
  int status = 0;           // 0 every check holds, 1 one fails, 2 could not run
  std::string safety_copy;  // "" when there is none
  std::string log;
  std::string version;  // "riapri 0.1"
};

// The printed report of `verification` on the context's installation: the
// date and time of its clock, the account running it, the SHA-256 of every
// archive as it is now (read through the context's host), the latest safety
// copy beside the data folder, the log, and `version` ("riapri 0.1").
PrintedReport printed_report(const operation::Context& context, const Verification& verification,
                             std::string_view version);

// The report as one HTML page (every text escaped), in the user's language:
// a summary of every company first (reopened or not, opening stock, open
// items, checks), then, from a new page, one table per company, paths
// breakable after each separator, and the footer's pattern for the page
// numbers in <meta name="riapri-page-footer" content="page {1} of {2}">.
std::string report_html(const PrintedReport& report);

// The result line of the report, in the user's language.
std::string report_result_line(int status);

}  // namespace riapri::verify
