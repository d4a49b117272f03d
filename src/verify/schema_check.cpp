/*
 * Lists how the two archives' schemas differ and folds the list into one check. Each side's
 * `sqlite_master` entries are read from the closing-year schema (`kOld`) and from `main`, and
 * compared with EXCEPT in both directions. The engine's own `sqlite_` entries are left out, and so
 * are the entries of the carry-mark and carried-rows tables. `schema` reports the first problem
 * and counts the rest.
 */
#include "verify/checks.h"

#include "accounting/carry_mark.h"
#include "operation/shown_text.h"

namespace riapri::verify::detail {

namespace {

// The engine's name of a kind of schema entry, in the user's language.
std::string entry_kind(const std::string& type) {
  if (type == "table") return tr("table");
  if (type == "index") return tr("index");
  if (type == "trigger") return tr("trigger");
  if (type == "view") return tr("view");
  return type;
}

}  // namespace

std::vector<std::string> schema_problems(db::Connection& c) {
  const std::string mark = upper(accounting::kCarryMarkTable);
  const std::string rows = upper(accounting::kCarriedRowsTable);
  // Entries are compared as whole rows of type, name, tbl_name and sql. An entry whose SQL changed
  // is therefore reported twice: as missing or changed, and as not in the closing year. The
  // escaped underscore limits the exclusion to names that literally begin with "sqlite_".
  const auto entries = [&](const std::string& schema) {
    return "select type, name, tbl_name, sql from " + schema +
           ".sqlite_master where name not like 'sqlite\\_%' escape '\\' and upper(tbl_name) not "
           "in ('" +
           mark + "', '" + rows + "')";
  };
  std::vector<std::string> problems;
  // Ordered by name, so the first problem reported does not depend on the engine's storage order.
  Rows missing(c, "select type, name from (" + entries(kOld) + " except " + entries("main") +
                      ") order by name");
  for (; !missing.done(); missing.next()) {
    problems.push_back(
        fill_in(tr("{1} {2} is missing or changed"),
                {entry_kind(missing.text("type")), operation::shown(missing.text("name"))}));
  }
  Rows added(c, "select type, name from (" + entries("main") + " except " + entries(kOld) +
                    ") order by name");
  for (; !added.done(); added.next()) {
    problems.push_back(
        fill_in(tr("{1} {2} is not in the closing year"),
                {entry_kind(added.text("type")), operation::shown(added.text("name"))}));
  }
  return problems;
}

Check schema(db::Connection& c) {
  Check check{tr_noop("schema"), true, ""};
  const std::vector<std::string> problems = schema_problems(c);
  if (!problems.empty()) {
    check.ok = false;
    check.detail = problems.front();
    // For example, three problems give the first one followed by "(and 2 more differences)".
    if (problems.size() > 1) {
      const auto more = static_cast<long long>(problems.size() - 1);
      check.detail += ' ';
      check.detail += counted(
          trn("(and {1} more difference)", "(and {1} more differences)", form_of(more)), more);
    }
  }
  return check;
}

}  // namespace riapri::verify::detail
