#include "cli/verify_command.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <tuple>
#include <vector>

#include "archive/restore.h"
#include "archive/verification.h"
#include "cli/commands.h"
#include "cli/report_pdf.h"
#include "layout/installation_layout.h"
#include "platform/os/translation.h"
#include "window/rollover_adapter.h"

namespace riapri::cli {

namespace {

// The latest safety copy beside the data folder ("Copia_dati_ddmmyyyy",
// then its _2, _3 ...), as a Windows path; "" when there is none.
std::string latest_safety_copy(const window::Form& form) {
  std::string best;
  std::tuple<std::string, int> best_key;
  for (const auto& copy : archive::list_safety_copies(form.paths(), form.PercorsoBase)) {
    if (!copy.name.starts_with(archive::kSafetyCopyPrefix) || copy.date.size() != 10) continue;
    // dd/mm/yyyy -> yyyymmdd, then the suffix's number.
    const std::string day =
        copy.date.substr(6, 4) + copy.date.substr(3, 2) + copy.date.substr(0, 2);
    const std::string rest =
        copy.name.substr(std::string_view(archive::kSafetyCopyPrefix).size() + 8);
    int suffix = 1;
    if (rest.size() > 1 && rest[0] == '_') suffix = std::atoi(rest.c_str() + 1);
    const std::tuple<std::string, int> key{day, suffix};
    if (best.empty() || key > best_key) {
      best = copy.name;
      best_key = key;
    }
  }
  return best.empty() ? best : form.PercorsoBase + best;
}

PrintedReport printed_report(const window::Form& form, const archive::Verification& v) {
  const auto& years = form.env().years;
  const auto now = form.env().clock->now();
  PrintedReport r;
  r.installation = form.PercorsoBase;
  r.installation_host = form.paths().to_host(form.PercorsoBase).string();
  r.date = platform::os::date_text(now);
  r.time = platform::os::time_text(now.hour, now.minute);
  r.closing_year = years.closing;
  r.new_year = years.next();
  for (const auto& c : v.companies) {
    PrintedReport::Company company{c.company,     c.name,  c.closing_archive,
                                   c.new_archive, c.error, {}};
    for (const auto& check : c.checks)
      company.checks.push_back({check.name, check.ok, check.detail});
    r.companies.push_back(std::move(company));
  }
  r.status = v.status();
  r.safety_copy = latest_safety_copy(form);
  r.log = layout::log_file(form.PercorsoBase, years);
  r.version = std::string(version_line());
  return r;
}

}  // namespace

int verify(const window::Form& form, std::optional<int> company,
           const std::optional<std::filesystem::path>& pdf, std::ostream& out, std::ostream& err) {
  const operation::Context context = form.context();
  std::vector<int> companies = archive::companies_with_both_archives(context);
  if (company) {
    const bool found = std::find(companies.begin(), companies.end(), *company) != companies.end();
    companies.clear();
    if (found) companies.push_back(*company);
  }
  if (companies.empty()) {
    const auto& years = form.env().years;
    err << "riapri verify: "
        << (company ? "company " + std::to_string(*company) + " has"
                    : std::string("no company has"))
        << " both a " << years.closing << " and a " << years.next() << " archive under "
        << layout::data_folder(form.PercorsoBase) << std::endl;
    return 2;
  }
  const archive::Verification v = archive::verify_companies(context, companies);
  out << archive::verification_report(v, form.env().years, form.env().clock->now());
  if (pdf) {
    out.flush();
    const std::string failed = write_pdf(report_html(printed_report(form, v)), *pdf);
    if (!failed.empty()) {
      err << "riapri verify: "
          << fill_in(tr("cannot write the PDF {1}: {2}"), {pdf->string(), failed}) << std::endl;
      return 2;
    }
  }
  return v.status();
}

}  // namespace riapri::cli
