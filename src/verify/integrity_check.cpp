/*
 * Runs SQLite's integrity check and passes only when its first row reads ok; a result with no row
 * fails with an empty quotation.
 */
#include "verify/checks.h"

namespace riapri::verify::detail {

Check integrity(db::Connection& c) {
  Check check{tr_noop("integrity"), true, ""};
  Rows rows(c, "select integrity_check as v from pragma_integrity_check");
  const std::string first = rows.done() ? "" : rows.text("v");
  if (first != "ok") {
    check.ok = false;
    check.detail = fill_in(tr("the integrity check says: {1}"), {first});
  }
  return check;
}

}  // namespace riapri::verify::detail
