/*
 * Builds the printed verification report and renders it as HTML. printed_report copies everything
 * the page needs into a plain PrintedReport: the installation and its host path, the clock time,
 * the years, each company's checks, the verification status, the latest safety copy and the log
 * path. report_html then needs no context and turns that record into one self-contained page.
 * Every piece of text reaches the markup through escaped, and row builds the label/value rows.
 * report_result_line turns the status into the result heading.
 */
#include "window/printed_report.h"

#include <cstdlib>
#include <string_view>
#include <tuple>

#include "archive/restore.h"
#include "layout/installation_layout.h"
#include "platform/os/translation.h"

namespace riapri::window {

namespace {

// The latest safety copy beside the data folder ("Copia_dati_ddmmyyyy",
// then its _2, _3 ...), as a Windows path; "" when there is none.
std::string latest_safety_copy(const operation::Context& context) {
  // An empty best means no copy has been accepted yet, so the first valid copy wins whatever
  // best_key's default value is.
  std::string best;
  std::tuple<std::string, int> best_key;
  for (const auto& copy : archive::list_safety_copies(context.fs(), context.installation.base)) {
    const auto parts = layout::parse_folder_name(copy.name);
    // Names that do not parse as a dated safety copy are skipped, so a set-aside folder or any
    // other entry never counts as the latest.
    if (!parts || parts->kind != layout::FolderKind::SafetyCopy || parts->date.empty()) continue;
    // ddmmyyyy -> yyyymmdd, then the number of a later copy of the day.
    const std::string day =
        parts->date.substr(4) + parts->date.substr(2, 2) + parts->date.substr(0, 2);
    const int suffix = parts->number;
    // Tuples compare element by element. The reordered day string puts a copy from early in a
    // later month above one from late in an earlier month, which raw ddmmyyyy order would get
    // wrong. For copies of the same day, the larger number wins.
    const std::tuple<std::string, int> key{day, suffix};
    // Strictly greater, so when two copies share a key the one listed first is kept.
    if (best.empty() || key > best_key) {
      best = copy.name;
      best_key = key;
    }
  }
  // The name is appended straight onto base, the same way the restore code joins PercorsoBase and
  // a copy name.
  return best.empty() ? best : context.installation.base + best;
}

// Replaces &, <, > and the double quote with entities. & goes through the same switch, so an
// entity already in the input is escaped again: "&lt;" becomes "&amp;lt;".
std::string escaped(std::string_view text) {
  std::string out;
  // The reserve is only a lower bound, because every entity makes the output longer than the
  // input.
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

// Both cells are escaped. The label cell takes class "label", which the page's style makes bold
// and keeps from wrapping.
std::string row(std::string_view label, std::string_view value) {
  return "<tr><td class=\"label\">" + escaped(label) + "</td><td>" + escaped(value) +
         "</td></tr>\n";
}

}  // namespace

// Any status other than 0 or 1, including a negative one, reads as a verification that could not
// run.
std::string report_result_line(int status) {
  switch (status) {
    case 0:
      return tr("Result: every check holds.");
    case 1:
      return tr("Result: some checks fail.");
    default:
      return tr("Result: the verification could not run.");
  }
}

// The page order is fixed: title, installation table, one section per company, result heading,
// then the table with the safety copy, log and version.
std::string report_html(const PrintedReport& r) {
  const std::string closing = std::to_string(r.closing_year);
  const std::string next = std::to_string(r.new_year);
  std::string h;
  h += "<html><head><meta charset=\"utf-8\"><style>\n"
       "body { font-size: 9pt; }\n"
       "h1 { font-size: 14pt; } h2 { font-size: 11pt; margin-top: 12pt; }\n"
       "td { padding: 1pt 6pt 1pt 0; vertical-align: top; }\n"
       "td.label { font-weight: bold; white-space: nowrap; }\n"
       ".fail { color: #a00000; font-weight: bold; }\n"
       "</style></head><body>\n";
  h += "<h1>" +
       escaped(fill_in(tr("Verification of the new year {1} against the closing year {2}"),
                       {next, closing})) +
       "</h1>\n<table>\n";
  // The host form of the path is added in parentheses only when it is not empty.
  h += row(tr("Installation"),
           r.installation + (r.installation_host.empty() ? "" : "  (" + r.installation_host + ")"));
  h += row(tr("Date and time"), r.date + " " + r.time);
  h += row(tr("Closing year"), closing);
  h += row(tr("New year"), next);
  h += "</table>\n";
  // With no companies this note replaces the company sections; the result heading and closing
  // table still follow.
  if (r.companies.empty()) {
    h += "<p>" + escaped(tr("No company has both a closing-year and a new-year archive.")) +
         "</p>\n";
  }
  for (const auto& c : r.companies) {
    std::string title = fill_in(tr("Company {1}"), {std::to_string(c.number)});
    if (!c.name.empty()) title += ": " + c.name;
    h += "<h2>" + escaped(title) + "</h2>\n<table>\n";
    h += row(tr("Closing-year archive"), c.closing_archive);
    h += row(tr("New-year archive"), c.new_archive);
    if (!c.error.empty()) {
      h += "<tr><td class=\"label\">" + escaped(tr("Cannot be checked")) +
           "</td><td class=\"fail\">" + escaped(c.error) + "</td></tr>\n";
    }
    for (const auto& check : c.checks) {
      const std::string verdict = check.ok ? std::string(tr("ok")) : std::string(tr("DIFFERS"));
      // check.name is translated here at render time, so it is stored untranslated. The cell takes
      // class fail only for a failing check, and the detail follows after a colon when there is
      // one.
      h += "<tr><td class=\"label\">" + escaped(tr(check.name)) + "</td><td" +
           (check.ok ? "" : " class=\"fail\"") + ">" + escaped(verdict) +
           (check.detail.empty() ? "" : ": " + escaped(check.detail)) + "</td></tr>\n";
    }
    h += "</table>\n";
  }
  h += "<h2>" + escaped(report_result_line(r.status)) + "</h2>\n<table>\n";
  h += row(tr("Safety copy"), r.safety_copy.empty() ? std::string(tr("none")) : r.safety_copy);
  h += row(tr("Log"), r.log);
  h += row(tr("Written by"), r.version);
  h += "</table>\n</body></html>\n";
  return h;
}

// The clock is read once, so the date and the time shown belong to the same moment.
PrintedReport printed_report(const operation::Context& context, const verify::Verification& v,
                             std::string_view version) {
  const auto& years = context.years();
  const auto now = context.clock().now();
  PrintedReport r;
  r.installation = context.installation.base;
  r.installation_host = context.paths().to_host(context.installation.base).string();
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
  // The status is taken from the verification itself, not from the counts of the copied checks.
  r.status = v.status();
  r.safety_copy = latest_safety_copy(context);
  r.log = layout::log_file(context.installation.base, years);
  r.version = std::string(version);
  return r;
}

}  // namespace riapri::window
