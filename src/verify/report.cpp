/*
 * Writes the plain-text verification report. It gives a heading with the years, date and time,
 * then for each company its archives and each check's verdict in a column aligned to the widest
 * label, then one result line. Companies that were not reopened, could not be checked, or fail a
 * check are collected as short sentences. These are appended to the result, so the last line alone
 * names every company needing attention.
 */
#include <algorithm>

#include "operation/shown_text.h"
#include "verify/query.h"
#include "verify/verification.h"

namespace riapri::verify {

using detail::form_of;

std::string verification_report(const Verification& verification, const layout::Years& years,
                                const platform::os::LocalDateTime& at) {
  std::string out = fill_in(tr("Verification of the new year {1} against the closing year {2}"),
                            {years.next_text(), years.closing_text()}) +
                    ", " + platform::os::date_text(at) + " " +
                    platform::os::time_text(at.hour, at.minute) + "\n";
  if (verification.companies.empty()) {
    out += "\n" +
           fill_in(tr("No company has an archive for {1} or {2}."),
                   {years.closing_text(), years.next_text()}) +
           "\n";
  }
  // The labels in one column, as wide as the widest of the language.
  const std::string closing_label = tr("closing year");
  const std::string new_label = tr("new year");
  // Labels get at least 16 columns, and the widest label plus one, so that a space always follows
  // it.
  std::size_t width = 16;
  for (const std::string* label : {&closing_label, &new_label}) {
    width = std::max(width, platform::os::text_columns(*label) + 1);
  }
  for (const auto& company : verification.companies) {
    for (const auto& check : company.checks) {
      // The width is measured on the translated check names, the same texts padded later.
      width = std::max(width, platform::os::text_columns(tr(check.name.c_str())) + 1);
    }
  }
  const auto padded = [width](const std::string& label) {
    // std::min keeps the unsigned subtraction from wrapping when a label is wider than width.
    return label + std::string(width - std::min(width, platform::os::text_columns(label)), ' ');
  };
  long long verified = 0;
  std::vector<std::string> others;
  for (const auto& company : verification.companies) {
    const std::string number = std::to_string(company.company);
    out += '\n';
    out += fill_in(tr("Company {1}"), {number});
    if (!company.name.empty()) {
      out += ": ";
      out += operation::shown(company.name);
    }
    out += '\n';
    out += "  " + padded(closing_label) + operation::shown(company.closing_archive) + "\n";
    out += "  " + padded(new_label) + operation::shown(company.new_archive) + "\n";
    if (!company.not_reopened.empty()) {
      const std::string why = operation::shown(company.not_reopened);
      out += "  " + fill_in(tr("not reopened: {1}"), {why}) + "\n";
      others.push_back(fill_in(tr("company {1} not reopened: {2}"), {number, why}));
      // Neither a company not reopened nor one that could not be checked has its checks listed.
      // Each adds only its sentence to the result.
      continue;
    }
    if (!company.error.empty()) {
      const std::string why = operation::shown(company.error);
      out += "  " + fill_in(tr("not checked: {1}"), {why}) + "\n";
      others.push_back(fill_in(tr("company {1} not checked: {2}"), {number, why}));
      continue;
    }
    std::vector<std::string> failing;
    for (const auto& check : company.checks) {
      const std::string label = padded(tr(check.name.c_str()));
      if (check.ok) {
        out += "  " + label + tr("ok") + (check.detail.empty() ? "" : ": " + check.detail) + "\n";
      } else {
        out += "  " + label + tr("DIFFERS") + ": " + check.detail + "\n";
        failing.push_back(tr(check.name.c_str()));
      }
    }
    if (failing.empty()) {
      ++verified;
    } else {
      std::string names;
      for (std::size_t i = 0; i < failing.size(); ++i) {
        // The failing names are joined as "A, B and C": before the second name comes ", " and
        // before the last " and ". Two names give just "A and B".
        names += (i == 0                    ? ""
                  : i + 1 == failing.size() ? std::string(tr(" and "))
                                            : ", ") +
                 failing[i];
      }
      // A new-year archive no run set up (a copy left by an interrupted
      // run, or made by hand) was never reopened.
      others.push_back(fill_in(
          company.set_up
              ? trn("company {1} reopened, but its {2} check fails",
                    "company {1} reopened, but its {2} checks fail", failing.size())
              : trn("company {1} not reopened by a run: its {2} check fails",
                    "company {1} not reopened by a run: its {2} checks fail", failing.size()),
          {number, names}));
    }
  }
  const auto total = static_cast<long long>(verification.companies.size());
  // When every company passes every check and was neither skipped nor failing, the result is the
  // single holding line.
  if (total > 0 && others.empty()) {
    out += "\n" + std::string(tr("Result: every check holds.")) + "\n";
  } else if (total > 0) {
    // verified counts the companies with no failing check, including one not set up by a run. For
    // example, 3 companies with one failing read "1 of 3"... "2 of 3 companies reopened and
    // verified", followed by that company's sentence.
    std::string result =
        fill_in(trn("Result: {1} of {2} company reopened and verified",
                    "Result: {1} of {2} companies reopened and verified", form_of(total)),
                {std::to_string(verified), std::to_string(total)});
    for (const auto& other : others) result += "; " + other;
    out += "\n" + result + ".\n";
  } else {
    // With no company at all there is nothing to verify, which is different from every check
    // holding.
    out += "\n" + std::string(tr("Result: nothing to verify.")) + "\n";
  }
  return out;
}

}  // namespace riapri::verify
