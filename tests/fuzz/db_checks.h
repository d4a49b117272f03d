#pragma once

// Properties of the data layer's text readers, checked on every input by the
// fuzz targets and on the saved inputs by the regression tests. Each check
// returns "" when the property holds, else what went wrong.

#include <cmath>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/connection_string.h"
#include "platform/db/jet_sql.h"
#include "platform/db/text.h"
#include "platform/db/variant.h"
#include "platform/os/error.h"

namespace riapri::fuzz {

// What SQLite would find outside its quoted parts ('text', "name", [name],
// `name`) that can end a statement or hide the rest of it: a ';', a comment
// opener or a quote left open. "" when there is none.
inline std::string unquoted_hazard(std::string_view sql) {
  for (std::size_t i = 0; i < sql.size(); ++i) {
    const char c = sql[i];
    if (c == '\'' || c == '"' || c == '`' || c == '[') {
      const char close = c == '[' ? ']' : c;
      std::size_t j = i + 1;
      bool closed = false;
      while (j < sql.size()) {
        if (sql[j] == close) {
          if (close != ']' && j + 1 < sql.size() && sql[j + 1] == close) {
            j += 2;
            continue;
          }
          closed = true;
          break;
        }
        ++j;
      }
      if (!closed) return "a quote is left open";
      i = j;
    } else if (c == ';') {
      return "a ';' outside quotes";
    } else if (i + 1 < sql.size() &&
               ((c == '-' && sql[i + 1] == '-') || (c == '/' && sql[i + 1] == '*'))) {
      return "a comment opener outside quotes";
    }
  }
  return "";
}

// translate_jet_sql refuses with a syntax error or gives a single statement
// with no comment and no quote left open.
inline std::string check_translate(std::string_view jet) {
  using platform::db::translate_jet_sql;
  std::string sql;
  try {
    sql = translate_jet_sql(jet);
  } catch (const platform::Error& e) {
    if (e.number() != platform::err::kSyntaxError) {
      return "refused with error " + std::to_string(e.number());
    }
    return "";
  } catch (const std::exception& e) {
    return std::string("threw a foreign exception: ") + e.what();
  }
  if (std::string h = unquoted_hazard(sql); !h.empty()) return h + " in: " + sql;
  return "";
}

inline bool same_fields(const platform::db::ConnectionString& a,
                        const platform::db::ConnectionString& b) {
  return a.provider == b.provider && a.data_source == b.data_source && a.user_id == b.user_id &&
         a.password == b.password && a.system_database == b.system_database;
}

// Key="value" with the quote doubled inside.
inline std::string quoted_part(const char* key, const std::string& value) {
  std::string out = std::string(key) + "=\"";
  for (char c : value) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\";";
}

// ConnectionString::parse refuses only with platform::Error, whose
// description does not echo the text; what it reads survives being written
// back with quoted values; a trailing ';' changes nothing.
inline std::string check_connection_string(std::string_view text) {
  using platform::db::ConnectionString;
  ConnectionString cs;
  try {
    cs = ConnectionString::parse(text);
  } catch (const platform::Error& e) {
    if (e.description().size() > 120) return "the description grows with the text";
    // Only a text with a capital or a digit is looked for: the fixed wording
    // holds neither, so a match there is an echo, not a coincidence.
    if (text.size() >= 8 &&
        text.find_first_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") != std::string_view::npos &&
        e.description().find(text) != std::string::npos) {
      return "the description repeats the text";
    }
    return "";
  } catch (const std::exception& e) {
    return std::string("threw a foreign exception: ") + e.what();
  }
  const std::string written =
      quoted_part("Provider", cs.provider) + quoted_part("Data Source", cs.data_source) +
      quoted_part("User ID", cs.user_id) + quoted_part("Password", cs.password) +
      quoted_part("Jet OLEDB:System database", cs.system_database);
  try {
    if (!same_fields(ConnectionString::parse(written), cs)) return "quoted values read back differ";
    if (!same_fields(ConnectionString::parse(std::string(text) + ";"), cs)) {
      return "a trailing ';' changes what is read";
    }
  } catch (const platform::Error& e) {
    return "a rewritten string is refused: " + e.description();
  }
  return "";
}

// leading_number gives a finite number (a number too large for a double is
// an overflow error), and 0 for a text with no digit or whose first solid
// character cannot start a number.
inline std::string check_leading_number(std::string_view text) {
  double v = 0;
  try {
    v = platform::db::leading_number(text);
  } catch (const platform::Error& e) {
    if (e.number() != platform::err::kOverflow) {
      return "refused with error " + std::to_string(e.number());
    }
    return "";
  } catch (const std::exception& e) {
    return std::string("threw a foreign exception: ") + e.what();
  }
  if (!std::isfinite(v)) return "not a finite number";
  if (text.find_first_of("0123456789") == std::string_view::npos && v != 0) {
    return "a number from a text without digits";
  }
  const std::size_t first = text.find_first_not_of(" \t\n");
  if (first != std::string_view::npos &&
      std::string_view("+-.0123456789").find(text[first]) == std::string_view::npos && v != 0) {
    return "a number from a text that does not begin with one";
  }
  return "";
}

inline int days_in(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Reads exactly "d/m/yyyy" (one or two digits for day and month).
inline bool plain_day_month_year(std::string_view s, int& day, int& month, int& year) {
  int parts[3] = {0, 0, 0};
  std::size_t i = 0;
  for (int k = 0; k < 3; ++k) {
    const std::size_t start = i;
    while (i < s.size() && i - start < 5 && s[i] >= '0' && s[i] <= '9') {
      parts[k] = parts[k] * 10 + (s[i++] - '0');
    }
    const std::size_t n = i - start;
    if (k < 2 ? (n < 1 || n > 2) : n != 4) return false;
    if (k < 2 && (i >= s.size() || s[i++] != '/')) return false;
  }
  day = parts[0];
  month = parts[1];
  year = parts[2];
  return i == s.size();
}

// parse_date_text gives only valid calendar dates and times of day, reads
// every plain "d/m/yyyy" of a real day as that day, and the text form of the
// value it gives reads back as the same value.
inline std::string check_date_text(std::string_view text) {
  using platform::db::DateTime;
  std::optional<DateTime> d;
  try {
    d = platform::db::parse_date_text(text);
  } catch (const std::exception& e) {
    return std::string("threw: ") + e.what();
  }
  int day = 0, month = 0, year = 0;
  if (plain_day_month_year(text, day, month, year) && year >= 100 && month >= 1 && month <= 12 &&
      day >= 1 && day <= days_in(year, month)) {
    if (!d || !d->has_date || d->has_time || d->day != day || d->month != month ||
        d->year != year) {
      return "a real day is not read as itself";
    }
  }
  if (!d) return "";
  if (!d->has_date && !d->has_time) return "neither a date nor a time";
  if (d->has_date) {
    if (d->year < 100 || d->year > 9999 || d->month < 1 || d->month > 12) {
      return "year or month out of range";
    }
    if (d->day < 1 || d->day > days_in(d->year, d->month)) return "no such day in the month";
  } else if (d->year != 1899 || d->month != 12 || d->day != 30) {
    return "a time alone not on day zero";
  }
  if (d->hour < 0 || d->hour > 23 || d->minute < 0 || d->minute > 59 || d->second < 0 ||
      d->second > 59) {
    return "not a time of day";
  }
  if (!d->has_time && (d->hour || d->minute || d->second)) return "a time on a date alone";
  std::string shown;
  try {
    shown = platform::db::Variant(*d).to_text();
  } catch (const std::exception& e) {
    return std::string("the text form threw: ") + e.what();
  }
  const std::optional<DateTime> again = platform::db::parse_date_text(shown);
  if (!again || !(*again == *d)) return "the text form '" + shown + "' reads back differently";
  return "";
}

}  // namespace riapri::fuzz
