#pragma once

// The small helpers the verification's parts share: one read-only result,
// its scalars, identifiers quoted, names compared, counts put into texts.

#include <cctype>
#include <cstdio>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"
#include "platform/db/recordset.h"
#include "platform/fs/case_fold.h"
#include "platform/os/translation.h"

namespace riapri::verify::detail {

namespace db = platform::db;
using db::Variant;

// Amounts and quantities are sums of doubles: closer than this is equal.
inline constexpr double kTolerance = 0.005;

// The closing-year archive, attached to the new-year connection.
inline constexpr const char* kOld = "o";

inline std::string number_text(double v) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer, "%.10g", v);
  return buffer;
}

// The form of `n` for a text with a plural: trn's argument.
inline unsigned long form_of(long long n) { return static_cast<unsigned long>(n < 0 ? -n : n); }

// `n` put into `pattern` ("{1} rows"), chosen by trn for `n`.
inline std::string counted(const std::string& pattern, long long n) {
  return fill_in(pattern, {platform::os::count_text(n)});
}

inline std::string q(const std::string& identifier) { return db::quote_identifier(identifier); }

// A read-only, forward-only result of `sql` on `c`.
class Rows {
 public:
  Rows(db::Connection& c, const std::string& sql, std::vector<Variant> params = {}) {
    rs_.open(sql, c, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
             std::move(params));
  }
  bool done() { return rs_.eof(); }
  void next() { rs_.move_next(); }
  Variant operator[](std::string_view column) { return rs_.field(column); }
  double number(std::string_view column) {
    const Variant v = rs_.field(column);
    return v.is_null() ? 0.0 : v.to_number();
  }
  std::string text(std::string_view column) {
    const Variant v = rs_.field(column);
    return v.is_null() ? "Null" : v.to_text();
  }
  std::vector<std::string> columns() { return rs_.column_names(); }

 private:
  db::Recordset rs_;
};

// Column "v" of the first row, 0 without a row or with Null.
inline double scalar(db::Connection& c, const std::string& sql, std::vector<Variant> params = {}) {
  Rows rows(c, sql, std::move(params));
  return rows.done() ? 0.0 : rows.number("v");
}

inline long long count(db::Connection& c, const std::string& sql,
                       std::vector<Variant> params = {}) {
  return static_cast<long long>(scalar(c, sql, std::move(params)));
}

// Table names of schema `schema`, upper case, without the engine's own.
inline std::set<std::string> table_names(db::Connection& c, const std::string& schema) {
  std::set<std::string> names;
  Rows rows(c, "select upper(name) as v from " + schema +
                   ".sqlite_master where type = 'table' and name not like 'sqlite%'");
  for (; !rows.done(); rows.next()) names.insert(rows.text("v"));
  return names;
}

// The key of a table or column name in the sets above: ASCII capitals, as
// SQLite's upper() gives them.
inline std::string upper(std::string s) {
  for (char& ch : s) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  return s;
}

using platform::fs::same_name;

}  // namespace riapri::verify::detail
