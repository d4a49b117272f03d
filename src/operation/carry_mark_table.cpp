/*
 * Sets up riapri's bookkeeping tables in an archive and formats the timestamp stored in them.
 * prepare_mark_table creates both tables when they are absent, then adds any missing later column,
 * so calling it again leaves the schema as it is.
 */
#include "operation/carry_mark_table.h"

#include <cstdio>

#include "platform/db/recordset.h"

namespace riapri::operation {

namespace db = platform::db;

namespace {

// The columns added after the first five, with their types.
constexpr const char* kLaterColumns[][2] = {{"dettaglio", "TEXT"}};

}  // namespace

void prepare_mark_table(db::Connection& archive) {
  const std::string table = kMarkTable;
  archive.execute("create table if not exists " + table +
                  "(operazione TEXT COLLATE NOCASE, anno INTEGER, quando DATETIME, quanti INTEGER, "
                  "totale REAL)");
  archive.execute(std::string("create table if not exists ") + kCarriedRowsTable +
                  "(operazione TEXT COLLATE NOCASE, anno INTEGER, quando DATETIME, numero INTEGER, "
                  "origine INTEGER, impronta TEXT, impronta_origine TEXT)");
  for (const auto& column : kLaterColumns) {
    db::Recordset has;
    has.open("select count(*) as n from pragma_table_info('" + table + "') where name = ?", archive,
             db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
             {db::Variant(column[0])});
    if (has.field("n").to_number() > 0) continue;
    archive.execute("alter table " + table + " add column " + column[0] + " " + column[1]);
  }
}

// %04d and %02d pad each field, so year 2024, month 3, day 5 at 9:07:00 becomes "2024-03-05
// 09:07:00", 19 characters in a 32-byte buffer.
std::string mark_time(const platform::os::LocalDateTime& now) {
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  return when;
}

}  // namespace riapri::operation
