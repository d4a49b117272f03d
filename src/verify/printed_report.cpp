/*
 * Builds the printed verification report. printed_report copies each company's results from a
 * Verification into plain texts and adds the clock's date and time and the running account. It
 * also adds each archive's SHA-256 as read now, the latest safety copy and the log path.
 * report_html turns that struct into one HTML page: a header table, then a summary with one row
 * per company and the result line. Then comes a table per company, and a closing table with the
 * safety copy, log and version. Every text is passed through escaped before it enters the markup.
 */
#include "verify/printed_report.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>
#include <tuple>

#include "archive/restore.h"
#include "layout/installation_layout.h"
#include "platform/fs/file_digest.h"
#include "platform/fs/file_system.h"
#include "platform/os/translation.h"

namespace riapri::verify {

namespace {

// The latest safety copy beside the data folder ("Copia_dati_ddmmyyyy",
// then its _2, _3 ...), as a Windows path; "" when there is none.
std::string latest_safety_copy(const operation::Context& context) {
  std::string best;
  // The key is compared as a tuple: first the day, then the copy's number within that day.
  std::tuple<std::string, int> best_key;
  for (const auto& copy : archive::list_safety_copies(context.fs(), context.installation.base)) {
    const auto parts = layout::parse_folder_name(copy.name);
    // Folder names that do not parse, are not safety copies, or carry no date are skipped.
    if (!parts || parts->kind != layout::FolderKind::SafetyCopy || parts->date.empty()) continue;
    // ddmmyyyy -> yyyymmdd, then the number of a later copy of the day.
    const std::string day =
        parts->date.substr(4) + parts->date.substr(2, 2) + parts->date.substr(0, 2);
    const int suffix = parts->number;
    const std::tuple<std::string, int> key{day, suffix};
    // The first copy found is taken as it comes. After that, only a strictly greater key replaces
    // it, so on equal keys the first listed copy is kept.
    if (best.empty() || key > best_key) {
      best = copy.name;
      best_key = key;
    }
  }
  // The copy's name is joined to the installation base as it stands.
  return best.empty() ? best : context.installation.base + best;
}

// The account this process runs as: its name, else its number.
std::string account_name() {
  // The effective user ID is the account whose rights the process uses.
  const uid_t uid = ::geteuid();
  // The name is copied into the returned string at once, because getpwuid's result may be
  // overwritten by a later call. Without a password entry, the number is used instead.
  if (const struct passwd* pw = ::getpwuid(uid); pw != nullptr) return pw->pw_name;
  return std::to_string(uid);
}

// Replaces the four characters that matter in element text and in double-quoted attributes. Every
// other byte, including each byte of a UTF-8 sequence, is copied unchanged.
std::string escaped(std::string_view text) {
  std::string out;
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

// A path, breakable after each separator only (a zero-width space after
// every "\" and "/"), so that a long path wraps between its folders and
// never inside a name.
std::string path_html(std::string_view path) {
  std::string out;
  for (char c : path) {
    out += escaped(std::string_view(&c, 1));
    if (c == '\\' || c == '/') out += "&#8203;";
  }
  return out;
}

// The label is escaped here, while value_html must already be markup. value_class is written into
// the attribute unescaped.
std::string row_html(std::string_view label, const std::string& value_html,
                     std::string_view value_class = {}) {
  std::string out = "<tr><td class=\"label\">" + escaped(label) + "</td><td";
  if (!value_class.empty()) out += " class=\"" + std::string(value_class) + "\"";
  return out + ">" + value_html + "</td></tr>\n";
}

std::string row(std::string_view label, std::string_view value) {
  return row_html(label, escaped(value));
}

std::string path_row(std::string_view label, std::string_view path) {
  return row_html(label, path_html(path));
}

// An empty digest is shown as a message, without the monospace digest class.
std::string digest_row(const std::string& digest) {
  if (digest.empty()) return row(tr("SHA-256"), tr("the archive could not be read"));
  return row_html(tr("SHA-256"), escaped(digest), "digest");
}

// What the summary says of a company: its state, opening stock, open items
// and checks.
struct SummaryLine {
  std::string state, stock, items, checks;
  bool fails = false;
};

// A company not reopened comes before one with an error, and both fail. Only a company that was
// checked gets its stock, items and checks shown.
SummaryLine summary_line(const PrintedReport::Company& c) {
  SummaryLine line;
  const std::string none = "-";
  if (!c.not_reopened.empty()) {
    line.state = tr("not reopened");
    line.stock = line.items = line.checks = none;
    line.fails = true;
    return line;
  }
  if (!c.error.empty()) {
    line.state = tr("not checked");
    line.stock = line.items = none;
    line.checks = tr("cannot be checked");
    line.fails = true;
    return line;
  }
  line.state = c.set_up ? tr("reopened") : tr("not reopened by a run");
  line.stock = c.stock_carried ? tr("carried") : tr("not carried");
  line.items = c.items_carried ? tr("carried") : tr("not carried");
  std::size_t failing = 0;
  for (const auto& check : c.checks) failing += check.ok ? 0 : 1;
  line.checks = failing == 0 ? std::string(tr("all hold"))
                             : fill_in(trn("{1} fails", "{1} fail", failing),
                                       {platform::os::count_text(static_cast<long long>(failing))});
  line.fails = failing > 0 || !c.set_up;
  return line;
}

}  // namespace

// Values other than 0 and 1 all read as "could not run".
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

std::string report_html(const PrintedReport& r) {
  const std::string closing = std::to_string(r.closing_year);
  const std::string next = std::to_string(r.new_year);
  std::string h;
  // The footer's {1} and {2} stay unfilled here. Only the pattern's words are translated and
  // escaped.
  h += "<html><head><meta charset=\"utf-8\">\n<meta name=\"riapri-page-footer\" content=\"" +
       escaped(tr("page {1} of {2}")) +
       "\">\n<style>\n"
       "body { font-size: 9pt; }\n"
       "h1 { font-size: 14pt; } h2 { font-size: 11pt; margin-top: 12pt; }\n"
       "table { margin-top: 10pt; }\n"
       "td { padding: 1pt 6pt 1pt 0; vertical-align: top; }\n"
       "td.label { font-weight: bold; white-space: nowrap; padding-right: 14pt; }\n"
       "td.digest { font-family: 'DejaVu Sans Mono', monospace; font-size: 8pt; }\n"
       "th { font-weight: bold; text-align: left; padding: 1pt 14pt 2pt 0; }\n"
       "td.cell { padding-right: 10pt; }\n"
       ".fail { color: #a00000; font-weight: bold; }\n"
       "</style></head><body>\n";
  h += "<h1>" +
       escaped(fill_in(tr("Verification of the new year {1} against the closing year {2}"),
                       {next, closing})) +
       "</h1>\n<table>\n";
  // The host path is shown in parentheses only when it is known.
  h += row_html(
      tr("Installation"),
      path_html(r.installation) +
          (r.installation_host.empty() ? "" : "  (" + path_html(r.installation_host) + ")"));
  h += row(tr("Date and time"), r.date + " " + r.time);
  h += row(tr("Verified by"), fill_in(tr("{1} on {2} at {3}"), {r.verified_by, r.date, r.time}));
  h += row(tr("Closing year"), closing);
  h += row(tr("New year"), next);
  h += "</table>\n";

  // The summary: one line per company, then the result.
  if (r.companies.empty()) {
    h += "<p>" + escaped(tr("No company has both a closing-year and a new-year archive.")) +
         "</p>\n";
  } else {
    h += "<h2>" + escaped(tr("Summary")) + "</h2>\n<table>\n<tr><th>" + escaped(tr("Company")) +
         "</th><th>" + escaped(tr("State")) + "</th><th>" + escaped(tr("Opening stock")) +
         "</th><th>" + escaped(tr("Open items")) + "</th><th>" + escaped(tr("Checks")) +
         "</th></tr>\n";
    for (const auto& c : r.companies) {
      const SummaryLine line = summary_line(c);
      std::string name = std::to_string(c.number);
      if (!c.name.empty()) name += " " + c.name;
      // Only the state and checks cells take the fail class, and both take it together from
      // line.fails.
      h += "<tr><td style=\"padding-right: 14pt\" class=\"cell\">" + escaped(name) +
           "</td><td style=\"padding-right: 14pt\" class=\"cell" + (line.fails ? " fail" : "") +
           "\">" + escaped(line.state) + "</td><td style=\"padding-right: 14pt\" class=\"cell\">" +
           escaped(line.stock) + "</td><td style=\"padding-right: 14pt\" class=\"cell\">" +
           escaped(line.items) + "</td><td style=\"padding-right: 14pt\" class=\"cell" +
           (line.fails ? " fail" : "") + "\">" + escaped(line.checks) + "</td></tr>\n";
    }
    h += "</table>\n";
  }
  // The result line follows the verification's status, not the company rows counted above.
  h += "<h2>" + escaped(report_result_line(r.status)) + "</h2>\n";

  // Each company from a new page, its block kept on one page where it fits.
  bool first = true;
  for (const auto& c : r.companies) {
    std::string title = fill_in(tr("Company {1}"), {std::to_string(c.number)});
    if (!c.name.empty()) title += ": " + c.name;
    // Only the first company table carries the page break, which separates the company blocks from
    // the summary.
    h += std::string("<table") + (first ? " style=\"page-break-before: always\"" : "") +
         ">\n<tr><td colspan=\"2\"><h2>" + escaped(title) + "</h2></td></tr>\n";
    first = false;
    h += path_row(tr("Closing-year archive"), c.closing_archive);
    // A company not reopened gets a digest row only when its archive could still be hashed, so it
    // shows no row saying the archive could not be read.
    if (c.not_reopened.empty() || !c.closing_sha256.empty()) h += digest_row(c.closing_sha256);
    h += path_row(tr("New-year archive"), c.new_archive);
    if (c.not_reopened.empty() || !c.new_sha256.empty()) h += digest_row(c.new_sha256);
    if (!c.not_reopened.empty()) {
      h += row_html(tr("Not reopened"), escaped(c.not_reopened), "fail");
    }
    if (!c.error.empty()) h += row_html(tr("Cannot be checked"), escaped(c.error), "fail");
    // Reaching this point with set_up false means the archive is there and checked, but no run set
    // it up.
    if (c.not_reopened.empty() && c.error.empty() && !c.set_up) {
      h += row_html(tr("Not reopened"), escaped(tr("no run set this new-year archive up")), "fail");
    }
    for (const auto& check : c.checks) {
      const std::string verdict = check.ok ? std::string(tr("ok")) : std::string(tr("DIFFERS"));
      // Check names are stored untranslated and translated only here, when the row is written.
      h += row_html(tr(check.name),
                    escaped(verdict) + (check.detail.empty() ? "" : ": " + escaped(check.detail)),
                    check.ok ? "" : "fail");
    }
    // The State row is left out for a company with an error, whose state printed_report leaves
    // empty.
    if (!c.state.empty()) h += row(tr("State"), c.state);
    h += "</table>\n";
  }
  h += "<table>\n";
  h += row_html(tr("Safety copy"),
                r.safety_copy.empty() ? escaped(tr("none")) : path_html(r.safety_copy));
  h += path_row(tr("Log"), r.log);
  h += row(tr("Written by"), r.version);
  h += "</table>\n</body></html>\n";
  return h;
}

PrintedReport printed_report(const operation::Context& context, const Verification& v,
                             std::string_view version) {
  const auto& years = context.years();
  const auto now = context.clock().now();
  PrintedReport r;
  r.installation = context.installation.base;
  // The installation's folder is also shown as the host sees it, through the context's path
  // mapping.
  r.installation_host = context.paths().to_host(context.installation.base).string();
  r.date = platform::os::date_text(now);
  r.time = platform::os::time_text(now.hour, now.minute);
  r.verified_by = account_name();
  platform::fs::Host& host = context.fs().host();
  r.closing_year = years.closing;
  r.new_year = years.next();
  for (const auto& c : v.companies) {
    PrintedReport::Company company;
    company.number = c.company;
    company.name = c.name;
    company.closing_archive = c.closing_archive;
    company.new_archive = c.new_archive;
    company.not_reopened = c.not_reopened;
    company.error = c.error;
    for (const auto& check : c.checks)
      company.checks.push_back({check.name, check.ok, check.detail});
    company.set_up = c.set_up;
    company.stock_carried = c.stock_carried;
    company.items_carried = c.items_carried;
    // Not reopened takes precedence. With an error, the state stays empty; otherwise it comes from
    // carry_state_text.
    if (!c.not_reopened.empty()) {
      company.state = fill_in(tr("not reopened: {1}"), {c.not_reopened});
    } else if (c.error.empty()) {
      company.state = carry_state_text(c);
    }
    // Both archives are hashed for every company, whether reopened or not, as they are at this
    // moment.
    company.closing_sha256 =
        platform::fs::file_sha256(host, context.paths().to_host(c.closing_archive));
    company.new_sha256 = platform::fs::file_sha256(host, context.paths().to_host(c.new_archive));
    r.companies.push_back(std::move(company));
  }
  // The status is read from the verification itself, so the page's result line agrees with its
  // outcome.
  r.status = v.status();
  r.safety_copy = latest_safety_copy(context);
  r.log = layout::log_file(context.installation.base, years);
  r.version = std::string(version);
  return r;
}

}  // namespace riapri::verify
