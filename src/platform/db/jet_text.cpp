/*
 * Gives a SQLite connection Jet's comparison of text. Registering replaces the connection's NOCASE
 * collation with one built on fs::fold_case and adds the SQL function jet_fold. The schema is then
 * searched for index keys ordered by NOCASE: one function refuses an archive whose such columns
 * hold values on which jet_fold and lower disagree, and another installs temporary triggers that
 * refuse writes bringing in such values. register_jet_text must run first on the connection,
 * because the SQL of both others calls jet_fold.
 */
#include "platform/db/jet_text.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/db/engine.h"
#include "platform/db/jet_sql.h"
#include "platform/fs/case_fold.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::db {
namespace {

// The collation: ASCII bytes compare folded in place (grouping compares
// millions of codes); from the first byte outside ASCII on, the rest of both
// texts is folded and compared byte by byte. The prefix before that byte is
// ASCII in both and equal once folded, so the result is that of comparing
// the folds of the whole texts.
int compare_folded(void*, int n1, const void* p1, int n2, const void* p2) {
  const auto* a = static_cast<const unsigned char*>(p1);
  const auto* b = static_cast<const unsigned char*>(p2);
  const int n = std::min(n1, n2);
  for (int i = 0; i < n; ++i) {
    // The subtraction is unsigned: a byte below 'A' wraps to a large value, so only 'A' to 'Z' are
    // shifted to lower case. For example "abc" against "ABD" compares 'c' with 'd' and gives -1.
    unsigned ca = a[i];
    unsigned cb = b[i];
    if ((ca | cb) >= 0x80) {
      const std::string fa = fs::fold_case(
          std::string_view(reinterpret_cast<const char*>(a + i), static_cast<std::size_t>(n1 - i)));
      const std::string fb = fs::fold_case(
          std::string_view(reinterpret_cast<const char*>(b + i), static_cast<std::size_t>(n2 - i)));
      const int c = fa.compare(fb);
      // The sign of std::string::compare is reduced to -1, 0 or 1.
      return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (ca - 'A' < 26) ca += 0x20;
    if (cb - 'A' < 26) cb += 0x20;
    if (ca != cb) return ca < cb ? -1 : 1;
  }
  // When the shorter text is a prefix of the longer one, the shorter text orders first: "ab" comes
  // before "abc".
  return n1 < n2 ? -1 : (n1 > n2 ? 1 : 0);
}

void jet_fold(sqlite3_context* ctx, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
    sqlite3_result_null(ctx);
    return;
  }
  const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
  const int n = sqlite3_value_bytes(argv[0]);
  // A null pointer for a value that is not Null means the engine could not produce the text, which
  // it signals when out of memory.
  if (!p) {
    sqlite3_result_error_nomem(ctx);
    return;
  }
  const std::string folded = fs::fold_case(std::string_view(p, static_cast<std::size_t>(n)));
  // SQLITE_TRANSIENT makes the engine copy the result, because `folded` is destroyed when the
  // function returns.
  sqlite3_result_text(ctx, folded.data(), static_cast<int>(folded.size()), SQLITE_TRANSIENT);
}

struct NocaseKey {
  std::string index;
  std::string table;
  std::string column;
};

std::vector<NocaseKey> nocase_keys(sqlite3* db) {
  // Every key column of every index (those of PRIMARY KEY and UNIQUE
  // included) whose order is the NOCASE collation.
  static const char* kSql =
      "select il.name, m.name, ii.name from sqlite_master m, pragma_index_list(m.name) il, "
      "pragma_index_xinfo(il.name) ii where m.type = 'table' and ii.key and ii.cid >= 0 "
      "and upper(ii.coll) = 'NOCASE'";
  sqlite3_stmt* stmt = prepare(db, kSql, false);
  std::vector<NocaseKey> keys;
  int rc;
  auto text = [&](int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
    return std::string(p ? p : "");
  };
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) keys.push_back({text(0), text(1), text(2)});
  // The statement is finalized before any throw, so an error from a step does not leave it open.
  sqlite3_finalize(stmt);
  if (rc != SQLITE_DONE) throw_engine_error(db, rc);
  return keys;
}

}  // namespace

void register_jet_text(sqlite3* db) {
  // Registering under the name NOCASE replaces the built-in collation on this connection only; the
  // file and other connections keep SQLite's own.
  int rc = sqlite3_create_collation_v2(db, "NOCASE", SQLITE_UTF8, nullptr, compare_folded, nullptr);
  if (rc == SQLITE_OK) {
    // Marking the function deterministic and innocuous allows it in schema contexts such as
    // trigger bodies and index expressions.
    rc = sqlite3_create_function_v2(db, "jet_fold", 1,
                                    SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                    jet_fold, nullptr, nullptr, nullptr);
  }
  if (rc != SQLITE_OK) throw_engine_error(db, rc);
}

void check_indexes_agree(sqlite3* db, std::string_view file_name) {
  for (const NocaseKey& k : nocase_keys(db)) {
    // jet_fold() and lower() differ exactly on a capital outside ASCII.
    const std::string column = quote_identifier(k.column);
    // One query is run per key, and "limit 1" stops it at the first disagreeing row.
    sqlite3_stmt* stmt = prepare(db,
                                 "select 1 from " + quote_identifier(k.table) + " where jet_fold(" +
                                     column + ") <> lower(" + column + ") limit 1",
                                 false);
    const int rc = sqlite3_step(stmt);
    sqlite3_finalize(stmt);
    if (rc == SQLITE_ROW) {
      throw Error(err::kUnspecified,
                  fill_in(tr("the archive {1} has the index {2} on {3}({4}) ordered by NOCASE "
                             "while the column holds accented capital letters; rebuild the index "
                             "on the folded column"),
                          {file_name, k.index, k.table, k.column}));
    }
    if (rc != SQLITE_DONE) throw_engine_error(db, rc);
  }
}

void guard_nocase_indexes(sqlite3* db) {
  const std::vector<NocaseKey> keys = nocase_keys(db);
  for (std::size_t n = 0; n < keys.size(); ++n) {
    const NocaseKey& k = keys[n];
    const std::string column = quote_identifier(k.column);
    const std::string message = "a capital accented letter in " + k.table + "." + k.column +
                                " would put the index " + k.index +
                                " out of order for other readers of the archive";
    std::string quoted_message = "'";
    // Single quotes in the table, column or index names are doubled so that the message stays a
    // single SQL text literal.
    for (char c : message) quoted_message += c == '\'' ? std::string("''") : std::string(1, c);
    quoted_message += "'";
    const std::string body = " on main." + quote_identifier(k.table) + " when jet_fold(new." +
                             column + ") <> lower(new." + column + ") begin select raise(abort, " +
                             quoted_message + "); end";
    // The numeric suffix gives each key its own pair of trigger names; each key gets one insert
    // trigger and one update trigger.
    const std::string name = "riapri_nocase_guard_" + std::to_string(n);
    for (const std::string& sql :
         {"create temp trigger " + name + "_insert before insert" + body,
          "create temp trigger " + name + "_update before update of " + column + body}) {
      const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
      if (rc != SQLITE_OK) throw_engine_error(db, rc);
    }
  }
}

}  // namespace riapri::platform::db
