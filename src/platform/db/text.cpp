/*
 * UTF-8 text helpers: case mapping for ASCII, Latin-1 and Latin Extended-A, character-counted
 * substrings, a lenient leading-number parse, and day-first date and time formatting and parsing.
 * Case mapping and character offsets go through decode, which passes each malformed byte through
 * alone, so no input is lost or rejected there. Parsed dates come back as DateTime with has_date
 * and has_time flags, checked against month lengths and leap years.
 */
#include "platform/db/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

// Decodes one UTF-8 sequence at s[i]; on a malformed sequence returns the
// single byte as is (len 1, valid false) so that it passes through unchanged.
struct Decoded {
  char32_t cp;
  std::size_t len;
  bool valid;
};

Decoded decode(std::string_view s, std::size_t i) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  // ASCII is its own code point in one byte.
  if (b0 < 0x80) return {b0, 1, true};
  std::size_t len = 0;
  char32_t cp = 0;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4;
    cp = b0 & 0x07;
  } else {
    return {b0, 1, false};
  }
  // A sequence cut short by the end of the string is treated as a lone byte.
  if (i + len > s.size()) return {b0, 1, false};
  for (std::size_t k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) return {b0, 1, false};
    // Each continuation byte adds six bits: 0xC3 0xA9 gives (0x03 << 6) | 0x29 = U+00E9.
    cp = (cp << 6) | (b & 0x3F);
  }
  return {cp, len, true};
}

// Writes one to four bytes by range; U+00E9 becomes 0xC3 0xA9.
void encode(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// In Latin Extended-A the pairs are (upper, lower) = (even, odd) in
// U+0100..U+0137 and U+014A..U+0177, and (odd, even) in U+0139..U+0148 and
// U+0179..U+017E.
bool pair_even_upper(char32_t cp) {
  return (cp >= 0x100 && cp <= 0x137) || (cp >= 0x14A && cp <= 0x177);
}
bool pair_odd_upper(char32_t cp) {
  return (cp >= 0x139 && cp <= 0x148) || (cp >= 0x179 && cp <= 0x17E);
}

char32_t upper_of(char32_t cp) {
  if (cp >= 'a' && cp <= 'z') return cp - 32;
  // Latin-1 small letters U+00E0..U+00FE sit 0x20 above their capitals, except U+00F7, which has
  // no case.
  if (cp >= 0xE0 && cp <= 0xFE && cp != 0xF7) return cp - 0x20;
  // The capital of U+00FF lies outside Latin-1, at U+0178.
  if (cp == 0xFF) return 0x178;
  if (cp == 0x131) return 'I';
  // For example U+0101 maps to U+0100; even code points in these ranges are already capitals.
  if (pair_even_upper(cp) && cp % 2 == 1) return cp - 1;
  // For example U+013A maps to U+0139.
  if (pair_odd_upper(cp) && cp % 2 == 0) return cp - 1;
  return cp;
}

char32_t lower_of(char32_t cp) {
  if (cp >= 'A' && cp <= 'Z') return cp + 32;
  if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 0x20;
  if (cp == 0x178) return 0xFF;
  // U+0130 maps to plain ASCII i, so it does not come back from to_upper unchanged.
  if (cp == 0x130) return 'i';
  if (pair_even_upper(cp) && cp % 2 == 0) return cp + 1;
  if (pair_odd_upper(cp) && cp % 2 == 1) return cp + 1;
  return cp;
}

template <typename F>
std::string map_case(std::string_view s, F f) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    Decoded d = decode(s, i);
    if (d.valid) {
      encode(f(d.cp), out);
    } else {
      // A malformed byte is copied as is, and d.len is 1.
      out += s[i];
    }
    i += d.len;
  }
  return out;
}

// Byte offset of character `n` (0-based), or s.size() when there are fewer.
std::size_t char_offset(std::string_view s, std::size_t n) {
  std::size_t i = 0;
  while (i < s.size() && n > 0) {
    // A malformed byte counts as one character.
    i += decode(s, i).len;
    --n;
  }
  return i;
}

bool is_leap(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int days_in_month(int y, int m) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : kDays[m - 1];
}

// Reads 1..max_digits decimal digits at s[i]; advances i.
bool read_int(std::string_view s, std::size_t& i, int min_digits, int max_digits, int& out) {
  int n = 0;
  int value = 0;
  while (i < s.size() && n < max_digits && s[i] >= '0' && s[i] <= '9') {
    value = value * 10 + (s[i] - '0');
    ++i;
    ++n;
  }
  // On too few digits it fails, but i has already moved past the digits read; at most four digits
  // are ever asked for, so value cannot overflow.
  if (n < min_digits) return false;
  out = value;
  return true;
}

bool read_time(std::string_view s, std::size_t& i, DateTime& d) {
  if (!read_int(s, i, 1, 2, d.hour)) return false;
  if (i >= s.size() || s[i] != ':') return false;
  ++i;
  // The hour takes one or two digits, but minutes and seconds need exactly two: "9:05" passes,
  // "9:5" fails.
  if (!read_int(s, i, 2, 2, d.minute)) return false;
  d.second = 0;
  if (i < s.size() && s[i] == ':') {
    ++i;
    if (!read_int(s, i, 2, 2, d.second)) return false;
  }
  d.has_time = true;
  // Ranges are checked only after the whole time is read, so "24:00" advances i and then returns
  // false.
  return d.hour <= 23 && d.minute <= 59 && d.second <= 59;
}

}  // namespace

std::string to_upper(std::string_view s) { return map_case(s, upper_of); }

std::string to_lower(std::string_view s) { return map_case(s, lower_of); }

std::string trim(std::string_view s) {
  // Only spaces are trimmed; tabs and newlines stay.
  const auto b = s.find_first_not_of(' ');
  if (b == std::string_view::npos) return "";
  const auto e = s.find_last_not_of(' ');
  return std::string(s.substr(b, e - b + 1));
}

std::string left_chars(std::string_view s, std::size_t n) {
  return std::string(s.substr(0, char_offset(s, n)));
}

std::string mid_chars(std::string_view s, std::size_t from, std::size_t count) {
  // from is 1-based, and 0 is treated as 1. mid_chars("àbc", 2, 5) skips the two-byte à, leaving
  // "bc".
  if (from == 0) from = 1;
  const std::size_t b = char_offset(s, from - 1);
  const std::string_view rest = s.substr(b);
  return std::string(rest.substr(0, char_offset(rest, count)));
}

double leading_number(std::string_view s) {
  std::string t;
  t.reserve(s.size());
  for (char c : s) {
    // Whitespace is dropped anywhere in the text, not only in front, so "1 2x" reads as 12.
    if (c != ' ' && c != '\t' && c != '\n') t += c;
  }
  std::size_t i = 0;
  std::string num;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) num += t[i++];
  bool digits = false;
  while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
    num += t[i++];
    digits = true;
  }
  if (i < t.size() && t[i] == '.') {
    num += t[i++];
    while (i < t.size() && t[i] >= '0' && t[i] <= '9') {
      num += t[i++];
      digits = true;
    }
  }
  // A sign or a point with no digit, such as "-." or "", gives 0.
  if (!digits) return 0;
  // An exponent counts only when digits follow it.
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    std::size_t j = i + 1;
    std::string exp = "e";
    if (j < t.size() && (t[j] == '+' || t[j] == '-')) exp += t[j++];
    bool exp_digits = false;
    while (j < t.size() && t[j] >= '0' && t[j] <= '9') {
      exp += t[j++];
      exp_digits = true;
    }
    // "-.5e" gives -0.5, because the bare e is left out.
    if (exp_digits) num += exp;
  }
  // strtod saturates to +-HUGE_VAL out of range; an infinity would be stored
  // as a value, so it is refused the way the runtime refuses it.
  const double v = std::strtod(num.c_str(), nullptr);
  if (!std::isfinite(v)) throw Error(err::kOverflow, "Overflow");
  return v;
}

DateTime date_time_of(const os::LocalDateTime& t) {
  DateTime d;
  d.year = t.year;
  d.month = t.month;
  d.day = t.day;
  d.hour = t.hour;
  d.minute = t.minute;
  d.second = t.second;
  d.has_time = true;
  return d;
}

namespace {

// "aa<sep>bb<sep>cccc" (or "aa<sep>bb<sep>cc" without a third width) with
// zeros in front, written without printf: dates are formatted once per row
// of a long walk. Nullopt when a value does not fit its width.
std::optional<std::string> fixed_digits(int a, int b, int c, int c_width, char sep) {
  const int c_limit = c_width == 4 ? 10000 : 100;
  // Negative or too-wide values return nullopt, and the callers fall back to snprintf.
  if (a < 0 || a > 99 || b < 0 || b > 99 || c < 0 || c >= c_limit) return std::nullopt;
  // The buffer starts filled with the separator, so positions 2 and 5 already hold it; (7, 3,
  // 2024, 4, '/') gives "07/03/2024".
  std::string out(static_cast<std::size_t>(6 + c_width), sep);
  out[0] = static_cast<char>('0' + a / 10);
  out[1] = static_cast<char>('0' + a % 10);
  out[3] = static_cast<char>('0' + b / 10);
  out[4] = static_cast<char>('0' + b % 10);
  for (int i = 6 + c_width - 1; i >= 6; --i) {
    out[static_cast<std::size_t>(i)] = static_cast<char>('0' + c % 10);
    c /= 10;
  }
  return out;
}

}  // namespace

std::string format_dd_mm_yyyy(const DateTime& d) {
  if (auto fast = fixed_digits(d.day, d.month, d.year, 4, '/')) return std::move(*fast);
  char buf[32];
  // The fallback prints values such as a five-digit or negative year in full, with the sign.
  std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", d.day, d.month, d.year);
  return buf;
}

std::string format_time(const DateTime& d) {
  if (auto fast = fixed_digits(d.hour, d.minute, d.second, 2, ':')) return std::move(*fast);
  char buf[32];
  std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", d.hour, d.minute, d.second);
  return buf;
}

std::optional<DateTime> parse_date_text(std::string_view text) {
  const std::string t = trim(text);
  const std::string_view s = t;
  DateTime d;
  d.has_date = false;
  d.has_time = false;
  std::size_t i = 0;
  int a = 0;
  // The first number takes up to four digits, and the character after it decides the form.
  if (!read_int(s, i, 1, 4, a)) return std::nullopt;
  if (i < s.size() && s[i] == ':') {
    // A time alone.
    i = 0;
    if (!read_time(s, i, d) || i != s.size()) return std::nullopt;
    d.year = 1899;
    d.month = 12;
    d.day = 30;
    return d;
  }
  // i == 4 requires exactly four year digits before the dash, so "24-01-01" is refused.
  if (i < s.size() && s[i] == '-' && i == 4) {
    // ISO yyyy-mm-dd.
    d.year = a;
    ++i;
    if (!read_int(s, i, 2, 2, d.month) || i >= s.size() || s[i] != '-') return std::nullopt;
    ++i;
    if (!read_int(s, i, 2, 2, d.day)) return std::nullopt;
  } else if (i < s.size() && s[i] == '/' && i <= 2) {
    d.day = a;
    ++i;
    if (!read_int(s, i, 1, 2, d.month) || i >= s.size() || s[i] != '/') return std::nullopt;
    ++i;
    const std::size_t start = i;
    if (!read_int(s, i, 4, 4, d.year) || i - start != 4) return std::nullopt;
  } else {
    return std::nullopt;
  }
  // Years below 100 are refused; "29/02/1900" fails because 1900 is divisible by 100 but not by
  // 400.
  if (d.year < 100 || d.month < 1 || d.month > 12 || d.day < 1 ||
      d.day > days_in_month(d.year, d.month)) {
    return std::nullopt;
  }
  d.has_date = true;
  if (i < s.size()) {
    // Any run of spaces and T's may separate date and time: "2024-03-07T09:05" yields the date
    // plus 09:05:00.
    if (s[i] != ' ' && s[i] != 'T') return std::nullopt;
    while (i < s.size() && (s[i] == ' ' || s[i] == 'T')) ++i;
    if (!read_time(s, i, d) || i != s.size()) return std::nullopt;
  }
  return d;
}

}  // namespace riapri::platform::db
