/*
 * Writes and reads the mark a run leaves in a new-year archive, and checks that archive before a
 * carry-over writes into it. mark_set_up adds a RIAPERTURA row for the year inside the caller's
 * transaction, and set_up_by_a_run looks for that row with the same year. check_carry_target first
 * requires the mark, then reads the named counter from the first CONTATORI row and throws unless
 * it is a number. The reason texts word the refusal for a person.
 */
#include "operation/new_year_mark.h"

#include <cstdio>

#include "platform/db/jet_sql.h"
#include "platform/db/recordset.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::operation {

namespace db = platform::db;

void mark_set_up(db::Connection& connection, int year, const platform::os::LocalDateTime& now) {
  // Held as a std::string so the SQL can be built with +.
  const std::string table = kMarkTable;
  connection.execute("create table if not exists " + table +
                     "(operazione TEXT COLLATE NOCASE, anno INTEGER, quando DATETIME, "
                     "quanti INTEGER, totale REAL)");
  // The day only: two runs of one day set an archive up byte for byte alike.
  char when[16];
  // Zero-padded fixed-width fields, so dates compare as text in order; a four-digit year fills 10
  // of the 16 bytes.
  std::snprintf(when, sizeof when, "%04d-%02d-%02d", now.year, now.month, now.day);
  // Columns named: a mark table a refresh widened has more of them.
  connection.execute(
      "insert into " + table + " (operazione, anno, quando, quanti, totale) values (?, ?, ?, 0, 0)",
      {db::Variant(kMarkSetUp), db::Variant(year), db::Variant(std::string(when))});
}

bool set_up_by_a_run(db::Connection& connection, int year) {
  db::Recordset marks;
  try {
    marks.open(std::string("select 1 as v from ") + kMarkTable +
                   " where operazione = ? and anno = ? limit 1",
               connection, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
               db::CommandKind::Text, {db::Variant(kMarkSetUp), db::Variant(year)});
  } catch (const platform::Error& e) {
    // No mark table: no run ever set this archive up.
    if (e.number() == platform::err::kTableNotFound) return false;
    // Any other failure, such as a lock or a damaged file, is the caller's to handle.
    throw;
  }
  // One matching row is enough: the query stops at the first.
  return !marks.eof();
}

CarryTarget check_carry_target(db::Connection& connection, int year, const std::string& counter) {
  // The mark is checked first, so an archive never set up is reported as NotSetUp instead of
  // failing on its counter.
  if (!set_up_by_a_run(connection, year)) return CarryTarget::NotSetUp;
  // The name is spliced into the SQL as a column, so it must be a Jet identifier before it is
  // quoted.
  if (!db::is_jet_identifier(counter)) {
    throw platform::Error(platform::err::kSyntaxError, "Invalid counter name");
  }
  db::Recordset row;
  row.open("select " + db::quote_identifier(counter) + " as v from CONTATORI limit 1", connection,
           db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  // An empty CONTATORI fails here as the carry-over would (no current row).
  const db::Variant value = row.field("v");
  if (value.is_null() || value.is_empty()) {
    throw platform::Error(
        platform::err::kInvalidUseOfNull,
        fill_in(tr("the counter {1} of CONTATORI holds no value: no movement was written"),
                {counter}));
  }
  // Any type other than Number fails here, text holding digits included.
  if (value.type() != db::Variant::Type::Number) {
    throw platform::Error(
        platform::err::kTypeMismatch,
        fill_in(tr("the counter {1} of CONTATORI does not hold a number: no movement was written"),
                {counter}));
  }
  return CarryTarget::Ready;
}

std::string not_set_up_reason() {
  return tr("the new year's archive was not prepared: run the rollover again");
}

std::string not_set_up_text(int company) {
  return fill_in(tr("company {1}: {2}"), {std::to_string(company), not_set_up_reason()});
}

}  // namespace riapri::operation
