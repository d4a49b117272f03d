#include "platform/db/variant.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "platform/db/text.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

[[noreturn]] void throw_null() { throw Error(err::kInvalidUseOfNull, "Invalid use of Null"); }

[[noreturn]] void throw_mismatch() { throw Error(err::kTypeMismatch, "Type mismatch"); }

// The text of a number as the runtime writes it: at most 15 significant
// digits (so 0.1 + 0.2 reads "0.3"), no trailing zeros, '.' as the decimal
// point, exponent form "1E+20" / "1E-05" only outside 1e-4 .. 1e15.
std::string number_text(double d) {
  if (d == 0) return "0";  // also -0
  if (std::isnan(d)) return "NaN";
  if (std::isinf(d)) return d > 0 ? "Inf" : "-Inf";
  char buf[64];
  const auto r = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::general, 15);
  std::string s(buf, r.ptr);
  for (char& c : s) {
    if (c == 'e') c = 'E';
  }
  return s;
}

// Days from 1899-12-30 (day 0 of the date serial) to y-m-d.
long days_from_epoch(int y, int m, int d) {
  // Days from civil, counted from 1970-01-01, then shifted.
  y -= m <= 2;
  const long era = (y >= 0 ? y : y - 399) / 400;
  const long yoe = y - era * 400;
  const long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  const long from_1970 = era * 146097 + doe - 719468;
  return from_1970 + 25569;
}

// Reads a whole trimmed text as a number: optional sign, digits, '.', exponent.
std::optional<double> read_number_text(std::string_view s) {
  std::string t = trim(s);
  std::string_view v = t;
  if (v.empty()) return std::nullopt;
  bool negative = false;
  if (v.front() == '+' || v.front() == '-') {
    negative = v.front() == '-';
    v.remove_prefix(1);
  }
  if (v.empty() || v.front() == '+' || v.front() == '-') return std::nullopt;
  double value = 0;
  auto r = std::from_chars(v.data(), v.data() + v.size(), value, std::chars_format::general);
  if (r.ec == std::errc::result_out_of_range) {
    // A magnitude beyond a double: not a number we can hold.
    return std::nullopt;
  }
  if (r.ec != std::errc() || r.ptr != v.data() + v.size()) return std::nullopt;
  return negative ? -value : value;
}

}  // namespace

Variant::Type Variant::type() const {
  switch (v_.index()) {
    case 0:
      return Type::Empty;
    case 1:
      return Type::Null;
    case 2:
      return Type::Number;
    case 3:
      return Type::Date;
    case 4:
      return Type::Text;
    default:
      return Type::Boolean;
  }
}

std::string Variant::to_text() const {
  switch (type()) {
    case Type::Empty:
      return "";
    case Type::Null:
      throw_null();
    case Type::Number:
      return number_text(*number());
    case Type::Date: {
      const DateTime& d = *date();
      if (!d.has_date) return format_time(d);
      if (!d.has_time) return format_dd_mm_yyyy(d);
      return format_dd_mm_yyyy(d) + " " + format_time(d);
    }
    case Type::Text:
      return *text();
    case Type::Boolean:
      return *boolean() ? "True" : "False";
  }
  return "";
}

double Variant::to_number() const {
  switch (type()) {
    case Type::Empty:
      return 0;
    case Type::Null:
      throw_null();
    case Type::Number:
      return *number();
    case Type::Date: {
      const DateTime& d = *date();
      double serial = d.has_date ? static_cast<double>(days_from_epoch(d.year, d.month, d.day)) : 0;
      if (d.has_time) serial += (d.hour * 3600 + d.minute * 60 + d.second) / 86400.0;
      return serial;
    }
    case Type::Text: {
      auto v = read_number_text(*text());
      if (!v) throw_mismatch();
      return *v;
    }
    case Type::Boolean:
      return *boolean() ? -1 : 0;
  }
  return 0;
}

std::optional<bool> equals(const Variant& a, const Variant& b) {
  using T = Variant::Type;
  if (a.is_null() || b.is_null()) return std::nullopt;
  const T ta = a.type();
  const T tb = b.type();
  if (ta == T::Empty && tb == T::Empty) return true;
  if (ta == T::Text && tb == T::Text) return *a.text() == *b.text();
  // Empty against a text is the empty text; against anything else it is 0.
  if (ta == T::Empty && tb == T::Text) return b.text()->empty();
  if (tb == T::Empty && ta == T::Text) return a.text()->empty();
  if (ta == T::Date && tb == T::Date) return *a.date() == *b.date();
  if (ta == T::Date && tb == T::Text) {
    auto d = parse_date_text(*b.text());
    return d && *d == *a.date();
  }
  if (tb == T::Date && ta == T::Text) return equals(b, a);
  if (ta == T::Text || tb == T::Text) {
    // A number (or boolean, Empty) against a text: equal only when the text
    // reads as the same number.
    const Variant& t = ta == T::Text ? a : b;
    const Variant& n = ta == T::Text ? b : a;
    auto v = read_number_text(*t.text());
    return v && *v == n.to_number();
  }
  return a.to_number() == b.to_number();
}

std::string concat_text(const Variant& a, const Variant& b) {
  std::string out = a.is_null() ? std::string() : a.to_text();
  if (!b.is_null()) out += b.to_text();
  return out;
}

Variant add(const Variant& a, double b) {
  if (a.is_null()) return Variant::null();
  return Variant(a.to_number() + b);
}

std::string text_or_empty(const Variant& v) {
  return v.is_null() || v.is_empty() ? "" : v.to_text();
}

double number_or_zero(const Variant& v) {
  if (v.is_null() || v.is_empty()) return 0;
  try {
    return v.to_number();
  } catch (const Error&) {
    return 0;
  }
}

}  // namespace riapri::platform::db
