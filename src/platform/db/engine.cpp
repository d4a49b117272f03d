/*
 * Converts between the layer's Variant values and what SQLite stores, turns SQLite result codes
 * into platform errors, prepares and caches statements for a connection, and registers a VFS for
 * paths under /proc/self/fd/. to_stored picks a storage form from the column kind that
 * kind_of_declared_type derives from a declared type. bind_stored and bind_params hand that form
 * to a statement, and from_stored and read_column turn stored values back into Variants using the
 * same kind. Impl::cached keeps prepared statements keyed by SQL text, and cached_jet maps Jet
 * text onto those same statements. Every failing SQLite call goes through throw_engine_error,
 * which throws on every path.
 */
#include "platform/db/engine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string_view>

#include "platform/db/jet_sql.h"
#include "platform/db/text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "platform/os/work_count.h"

namespace riapri::platform::db {
namespace {

// Bound of each text-keyed cache of a connection.
constexpr std::size_t kCacheLimit = 256;

// Callers test starts_with first, so `msg` is always at least as long as `prefix`.
std::string after_prefix(const std::string& msg, std::string_view prefix) {
  return msg.substr(prefix.size());
}

// rfind from position 0 can only match at the start, so no scan of the rest of the string is made.
bool starts_with(const std::string& s, std::string_view p) { return s.rfind(p, 0) == 0; }

bool contains(const std::string& s, std::string_view p) { return s.find(p) != std::string::npos; }

// Days since 1970-01-01 -> civil date.
void civil_from_days(long z, int& y, int& m, int& d) {
  // Shifts the epoch so that years begin in March and the leap day falls last, then splits the
  // count into 400-year eras of 146097 days. Traced for z = 0: z becomes 719468, era 4, doe
  // 135080, yoe 369, doy 306, mp 10. That gives d 1, m 1 and y 369 + 1600 + 1 = 1970, which is
  // 1970-01-01.
  z += 719468;
  const long era = (z >= 0 ? z : z - 146096) / 146097;
  const long doe = z - era * 146097;
  const long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long mp = (5 * doy + 2) / 153;
  d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

// A date serial (days from 1899-12-30, time as the fraction) -> DateTime.
std::optional<DateTime> from_serial(double serial) {
  // NaN, infinities and serials outside these bounds give nullopt, which to_stored reports as a
  // type mismatch.
  if (!std::isfinite(serial) || serial < -657434 || serial > 2958465) return std::nullopt;
  const double whole = std::floor(serial);
  // Rounding to the nearest second can reach 86400 for a fraction just below 1; the branch below
  // carries that into the next day.
  long seconds = std::lround((serial - whole) * 86400);
  long days = static_cast<long>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++days;
  }
  DateTime dt;
  // Serial day 25569 is 1970-01-01, so serial 25569.5 gives days 0 here and 43200 seconds, which
  // is 1970-01-01 12:00:00.
  civil_from_days(days - 25569, dt.year, dt.month, dt.day);
  dt.hour = static_cast<int>(seconds / 3600);
  dt.minute = static_cast<int>(seconds / 60 % 60);
  dt.second = static_cast<int>(seconds % 60);
  // A serial at exact midnight carries no time, so iso_text writes it as a date alone unless the
  // column is DateTime.
  dt.has_time = seconds != 0;
  return dt;
}

// Appends `v` (0 <= v < 10^width) with `width` digits, zeros in front.
void put_digits(std::string& out, int v, int width) {
  // Holds at most four digits; callers pass a width of 2 or 4.
  char d[4];
  for (int i = width - 1; i >= 0; --i) {
    d[i] = static_cast<char>('0' + v % 10);
    v /= 10;
  }
  out.append(d, static_cast<std::size_t>(width));
}

bool two_digits(int v) { return v >= 0 && v <= 99; }

std::string iso_text(const DateTime& dt, ColumnKind kind) {
  // A Time column, or a Plain column given a value without a date, gets the time alone. A DateTime
  // column always gets a time, and any other column gets one only when the value has a time other
  // than midnight. 1970-01-01 00:00 goes to a Date column as "1970-01-01" and to a DateTime column
  // as "1970-01-01 00:00:00"; 12:30 on that day goes to a Date column with its time too.
  const bool zero_time = dt.hour == 0 && dt.minute == 0 && dt.second == 0;
  const bool time_only = kind == ColumnKind::Time || (!dt.has_date && kind == ColumnKind::Plain);
  const bool with_time = kind == ColumnKind::DateTime || (dt.has_time && !zero_time);
  // Every value a date field can hold is written without printf; anything
  // out of that range takes the general path below.
  if (dt.year >= 0 && dt.year <= 9999 && two_digits(dt.month) && two_digits(dt.day) &&
      two_digits(dt.hour) && two_digits(dt.minute) && two_digits(dt.second)) {
    std::string out;
    out.reserve(19);
    if (!time_only) {
      put_digits(out, dt.year, 4);
      out += '-';
      put_digits(out, dt.month, 2);
      out += '-';
      put_digits(out, dt.day, 2);
      if (!with_time) return out;
      out += ' ';
    }
    put_digits(out, dt.hour, 2);
    out += ':';
    put_digits(out, dt.minute, 2);
    out += ':';
    put_digits(out, dt.second, 2);
    return out;
  }
  // Reached only when some field is outside the range checked above, such as a negative year.
  char buf[40];
  if (time_only) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", dt.hour, dt.minute, dt.second);
  } else if (with_time) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", dt.year, dt.month, dt.day,
                  dt.hour, dt.minute, dt.second);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.year, dt.month, dt.day);
  }
  return buf;
}

[[noreturn]] void mismatch(const char* what) {
  throw Error(err::kTypeMismatch, std::string(tr("type mismatch: ")) + what);
}

// Integral values below 9.0e15 in magnitude, which is under 2^53, convert to int64 exactly: 3.0 is
// kept as Integer 3, while 3.5 and 1e16 are kept as Real.
Stored number_stored(double d) {
  Stored s;
  if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 9.0e15) {
    s.type = Stored::Type::Integer;
    s.i = static_cast<std::int64_t>(d);
  } else {
    s.type = Stored::Type::Real;
    s.d = d;
  }
  return s;
}

Stored text_stored(std::string t) {
  Stored s;
  s.type = Stored::Type::Text;
  s.s = std::move(t);
  return s;
}

}  // namespace

// Order matters: DATETIME and TIMESTAMP are tested before the DATE and TIME prefixes, and text
// before number. So "TIMESTAMP" is DateTime rather than Time, "VARCHAR(50)" is Text and "BIGINT"
// is Number. A null or empty declaration is Plain.
ColumnKind kind_of_declared_type(const char* decl) {
  if (!decl || !*decl) return ColumnKind::Plain;
  const std::string d = to_upper(decl);
  if (contains(d, "DATETIME") || contains(d, "TIMESTAMP")) return ColumnKind::DateTime;
  if (starts_with(d, "DATE")) return ColumnKind::Date;
  if (starts_with(d, "TIME")) return ColumnKind::Time;
  if (contains(d, "BOOL") || d == "BIT" || d == "YESNO" || d == "LOGICAL") {
    return ColumnKind::Boolean;
  }
  if (contains(d, "CHAR") || contains(d, "CLOB") || contains(d, "TEXT") || contains(d, "MEMO")) {
    return ColumnKind::Text;
  }
  if (contains(d, "INT") || contains(d, "REAL") || contains(d, "FLOA") || contains(d, "DOUB") ||
      contains(d, "NUM") || contains(d, "DEC") || contains(d, "CURRENCY") || contains(d, "MONEY") ||
      contains(d, "SINGLE")) {
    return ColumnKind::Number;
  }
  return ColumnKind::Plain;
}

void throw_engine_error(sqlite3* db, int rc) {
  // Takes the connection's own message when there is a handle, and otherwise the generic text for
  // the code.
  const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  // Masking off the extended bits sends, for example, SQLITE_IOERR_READ to the IOERR case.
  switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
      throw Error(
          err_db::kLocked,
          tr("could not update; the archive is currently locked by another user or process"));
    case SQLITE_FULL:
      throw Error(err::kDiskFull, tr("disk full"));
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
      throw Error(err_db::kUnrecognisedFormat, tr("unrecognised database format"));
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
      throw Error(err::kPathFileAccess, tr("path/file access error: ") + msg);
    case SQLITE_CONSTRAINT:
      throw Error(err::kUnspecified, tr("the change breaks a rule of the archive: ") + msg);
    case SQLITE_MISMATCH:
      throw Error(err::kTypeMismatch, tr("type mismatch: ") + msg);
    case SQLITE_NOMEM:
      throw Error(err::kUnspecified, tr("out of memory"));
    default:
      break;
  }
  // Errors that fall through the switch are told apart only by the engine's message text.
  if (starts_with(msg, "no such table: ")) {
    throw Error(err::kTableNotFound, fill_in(tr("cannot find the input table or query '{1}'"),
                                             {after_prefix(msg, "no such table: ")}));
  }
  if (starts_with(msg, "no such column: ")) {
    throw Error(err_db::kUnknownColumn,
                fill_in(tr("unknown column '{1}'"), {after_prefix(msg, "no such column: ")}));
  }
  if (contains(msg, "syntax error") || contains(msg, "incomplete input") ||
      contains(msg, "unrecognized token") || starts_with(msg, "near ")) {
    throw Error(err::kSyntaxError, tr("syntax error in the statement: ") + msg);
  }
  throw Error(err::kUnspecified, tr("database engine error: ") + msg);
}

// Null and Empty are stored as NULL in any kind of column. Date kinds accept a Date, a Text that
// parses as a date, or a Number read as a serial; any other value is a mismatch.
Stored to_stored(const Variant& v, ColumnKind kind) {
  using T = Variant::Type;
  const T t = v.type();
  if (t == T::Null || t == T::Empty) return Stored{};
  switch (kind) {
    case ColumnKind::Date:
    case ColumnKind::DateTime:
    case ColumnKind::Time: {
      std::optional<DateTime> dt;
      if (t == T::Date) dt = *v.date();
      if (t == T::Text) dt = parse_date_text(*v.text());
      if (t == T::Number) dt = from_serial(*v.number());
      if (!dt) mismatch("the value is not a date");
      return text_stored(iso_text(*dt, kind));
    }
    case ColumnKind::Boolean: {
      // Yes/no values are stored as -1 for true and 0 for false. Text other than TRUE or FALSE,
      // compared without case or outer blanks, is converted to a number, and any nonzero result
      // counts as true.
      if (t == T::Boolean) return number_stored(*v.boolean() ? -1 : 0);
      if (t == T::Text) {
        const std::string u = to_upper(trim(*v.text()));
        if (u == "TRUE") return number_stored(-1);
        if (u == "FALSE") return number_stored(0);
      }
      if (t == T::Date) mismatch("a date cannot be stored as a yes/no value");
      return number_stored(v.to_number() != 0 ? -1 : 0);
    }
    case ColumnKind::Number:
      return number_stored(v.to_number());
    case ColumnKind::Text:
      return text_stored(v.to_text());
    case ColumnKind::Plain:
      break;
  }
  // In a Plain column the value keeps the form of its own type.
  switch (t) {
    case T::Number:
      return number_stored(*v.number());
    case T::Boolean:
      return number_stored(*v.boolean() ? -1 : 0);
    case T::Date:
      return text_stored(iso_text(*v.date(), ColumnKind::Plain));
    default:
      return text_stored(*v.text());
  }
}

// Binding::InPlace passes SQLITE_STATIC, so `s.s` must outlive the statement's use of the binding;
// otherwise SQLite takes its own copy.
void bind_stored(sqlite3_stmt* stmt, int index, const Stored& s, Binding how) {
  int rc = SQLITE_OK;
  switch (s.type) {
    case Stored::Type::Null:
      rc = sqlite3_bind_null(stmt, index);
      break;
    case Stored::Type::Integer:
      rc = sqlite3_bind_int64(stmt, index, s.i);
      break;
    case Stored::Type::Real:
      rc = sqlite3_bind_double(stmt, index, s.d);
      break;
    case Stored::Type::Text:
      rc = sqlite3_bind_text(stmt, index, s.s.data(), static_cast<int>(s.s.size()),
                             how == Binding::InPlace ? SQLITE_STATIC : SQLITE_TRANSIENT);
      break;
  }
  if (rc != SQLITE_OK) throw_engine_error(sqlite3_db_handle(stmt), rc);
}

// Throws on a count mismatch before binding anything. With no column known, each value is bound as
// ColumnKind::Plain, at the 1-based index SQLite uses.
void bind_params(sqlite3_stmt* stmt, const std::vector<Variant>& params) {
  const int n = sqlite3_bind_parameter_count(stmt);
  if (n != static_cast<int>(params.size())) {
    throw Error(err_db::kUnknownColumn, "the statement has " + std::to_string(n) +
                                            " parameter markers but " +
                                            std::to_string(params.size()) + " values were given");
  }
  for (int i = 0; i < n; ++i) {
    bind_stored(stmt, i + 1, to_stored(params[static_cast<std::size_t>(i)], ColumnKind::Plain));
  }
}

// Numbers come back as doubles, and in a Boolean column any nonzero value is true. Text in a date
// column that does not parse stays text.
Variant from_stored(const Stored& s, ColumnKind kind) {
  switch (s.type) {
    case Stored::Type::Null:
      return Variant::null();
    case Stored::Type::Integer:
    case Stored::Type::Real: {
      const double d = s.type == Stored::Type::Integer ? static_cast<double>(s.i) : s.d;
      if (kind == ColumnKind::Boolean) return Variant(d != 0);
      return Variant(d);
    }
    case Stored::Type::Text:
      if (kind == ColumnKind::Date || kind == ColumnKind::DateTime || kind == ColumnKind::Time) {
        if (auto dt = parse_date_text(s.s)) return Variant(*dt);
      }
      return Variant(s.s);
  }
  return Variant::null();
}

Variant read_column(sqlite3_stmt* stmt, int col, ColumnKind kind) {
  // The same values from_stored() gives, without the text passing through a
  // Stored copy first.
  switch (sqlite3_column_type(stmt, col)) {
    case SQLITE_NULL:
      return Variant::null();
    case SQLITE_INTEGER:
    case SQLITE_FLOAT: {
      // The column type is read again here because both numeric cases share this block.
      const double d = sqlite3_column_type(stmt, col) == SQLITE_INTEGER
                           ? static_cast<double>(sqlite3_column_int64(stmt, col))
                           : sqlite3_column_double(stmt, col);
      if (kind == ColumnKind::Boolean) return Variant(d != 0);
      return Variant(d);
    }
    default: {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt, col));
      // The length comes from sqlite3_column_bytes, read after sqlite3_column_text, so embedded
      // NUL bytes are kept.
      std::string t(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt, col)));
      if (kind == ColumnKind::Date || kind == ColumnKind::DateTime || kind == ColumnKind::Time) {
        if (auto dt = parse_date_text(t)) return Variant(*dt);
      }
      return Variant(std::move(t));
    }
  }
}

// Persistent statements are the ones kept in the cache. The size passed includes the terminating
// NUL.
sqlite3_stmt* prepare(sqlite3* db, const std::string& sql, bool persistent) {
  sqlite3_stmt* stmt = nullptr;
  const char* tail = nullptr;
  const int rc = sqlite3_prepare_v3(db, sql.c_str(), static_cast<int>(sql.size() + 1),
                                    persistent ? SQLITE_PREPARE_PERSISTENT : 0, &stmt, &tail);
  if (rc != SQLITE_OK) {
    sqlite3_finalize(stmt);
    throw_engine_error(db, rc);
  }
  // SQLite returns OK and no statement for text holding only blanks or comments.
  if (!stmt) throw Error(err::kSyntaxError, tr("syntax error in the statement: it is empty"));
  os::count_work(os::Work::Prepared);
  // Only blanks may follow the first statement; a second statement, or a trailing comment, is
  // refused.
  for (; tail && *tail; ++tail) {
    if (*tail != ' ' && *tail != '\t' && *tail != '\r' && *tail != '\n') {
      sqlite3_finalize(stmt);
      throw Error(err::kSyntaxError, tr("syntax error in the statement: more than one statement"));
    }
  }
  return stmt;
}

// On reaching the limit, clear() finalizes every cached statement. Any pointer handed out earlier
// is then dead, and the raised generation shows that this has happened.
sqlite3_stmt* Connection::Impl::cached(sqlite3* db, const std::string& sql) {
  auto it = cache.find(sql);
  if (it != cache.end()) return it->second;
  // A bound on the cache keeps a long run of distinct texts from growing it
  // without limit.
  if (cache.size() >= kCacheLimit) clear();
  sqlite3_stmt* stmt = prepare(db, sql, true);
  cache.emplace(sql, stmt);
  return stmt;
}

sqlite3_stmt* Connection::Impl::cached_jet(sqlite3* db, std::string_view jet_sql) {
  auto it = by_jet.find(jet_sql);
  if (it != by_jet.end()) return it->second;
  // A text that does not translate or prepare throws before anything is kept.
  sqlite3_stmt* stmt = cached(db, translate_jet_sql(jet_sql));
  // The cached() call above may already have emptied by_jet through clear().
  if (by_jet.size() >= kCacheLimit) by_jet.clear();  // the statements stay in `cache`
  by_jet.emplace(std::string(jet_sql), stmt);
  return stmt;
}

// The reference returned stays valid only until the map is cleared at the limit.
const std::string& Connection::Impl::translated(std::string_view jet_sql) {
  auto it = translations.find(jet_sql);
  if (it != translations.end()) return it->second;
  std::string sql = translate_jet_sql(jet_sql);
  if (translations.size() >= kCacheLimit) translations.clear();
  return translations.emplace(std::string(jet_sql), std::move(sql)).first->second;
}

void Connection::Impl::clear() {
  for (auto& [sql, stmt] : cache) sqlite3_finalize(stmt);
  cache.clear();
  by_jet.clear();
  ++generation;
}

// A copy of the default VFS is registered once under its own name, without becoming the default.
// Only xFullPathname differs: names under /proc/self/fd/ are kept as given, and all others go to
// the base VFS.
sqlite3_vfs* held_folder_vfs() {
  static sqlite3_vfs vfs;
  static sqlite3_vfs* base = nullptr;
  static std::once_flag once;
  std::call_once(once, [] {
    base = sqlite3_vfs_find(nullptr);
    vfs = *base;
    vfs.zName = "riapri-held-folder";
    vfs.xFullPathname = [](sqlite3_vfs*, const char* name, int size, char* out) {
      constexpr std::string_view kHeld = "/proc/self/fd/";
      const std::size_t n = std::strlen(name);
      if (std::string_view(name, n).substr(0, kHeld.size()) != kHeld) {
        return base->xFullPathname(base, name, size, out);
      }
      // Refuses the name when it and its terminator do not fit in the caller's buffer.
      if (n + 1 > static_cast<std::size_t>(size)) return SQLITE_CANTOPEN;
      std::memcpy(out, name, n + 1);
      return SQLITE_OK;
    };
    sqlite3_vfs_register(&vfs, 0);
  });
  return &vfs;
}

// Names a file through an open folder descriptor, for example folder 7 and "a.db" give
// "/proc/self/fd/7/a.db". That is the prefix the VFS above keeps as given.
std::string held_name(int folder, const std::string& name) {
  std::string held = "/proc/self/fd/";
  held += std::to_string(folder);
  held += '/';
  held += name;
  return held;
}

}  // namespace riapri::platform::db
