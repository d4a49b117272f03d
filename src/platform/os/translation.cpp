/*
 * Wraps gettext for domain kDomain and formats dates, times, amounts and counts. init_translation
 * must run first to bind the catalogue folder. tr, trn and language then look texts up through
 * that binding. The date, amount and count forms ask italian() on each call, so when no catalogue
 * is found they take the English forms.
 */
#include "platform/os/translation.h"

#include <libintl.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace riapri::platform::os {

namespace {

constexpr const char* kDomain = "riapri";

// The catalogues: <program folder>/../locale in the build tree, else
// share/locale beside the installed program (in bin/ or libexec/riapri/),
// else the system's.
std::string locale_dir() {
  std::error_code ec;
  const auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    const auto dir = exe.parent_path();
    for (const auto& candidate :
         {dir.parent_path() / "locale", dir.parent_path() / "share" / "locale",
          dir.parent_path().parent_path() / "share" / "locale"}) {
      if (std::filesystem::is_directory(candidate, ec)) return candidate.string();
    }
  }
  return "/usr/share/locale";
}

// "1234567" -> "1.234.567" with `sep` between groups of three.
std::string grouped(unsigned long long n, char sep) {
  std::string digits = std::to_string(n);
  std::string out;
  // 1234567 has seven digits, so the first group takes 7 % 3 = 1 digit: "1", then ".234" and
  // ".567". Six digits give a full first group of three.
  const std::size_t first = digits.size() % 3 == 0 ? 3 : digits.size() % 3;
  out.append(digits, 0, first);
  for (std::size_t i = first; i < digits.size(); i += 3) {
    out += sep;
    out.append(digits, i, 3);
  }
  return out;
}

}  // namespace

void init_translation() {
  std::setlocale(LC_MESSAGES, "");
  bindtextdomain(kDomain, locale_dir().c_str());
  // The texts come out in UTF-8 whatever the character type locale.
  bind_textdomain_codeset(kDomain, "UTF-8");
  textdomain(kDomain);
}

const char* tr(const char* text) {
  // Empty text is never looked up, because dgettext gives the catalogue header for it.
  if (text == nullptr || *text == '\0') return text;
  return dgettext(kDomain, text);
}

std::string tr(std::string_view text) {
  if (text.empty()) return {};
  // The text is copied because dgettext needs a null-terminated key.
  const std::string key(text);
  return dgettext(kDomain, key.c_str());
}

std::string trn(const char* singular, const char* plural, unsigned long n) {
  // dngettext picks the form by the catalogue's plural rule. With no catalogue it gives the
  // singular for n == 1 and the plural otherwise.
  return dngettext(kDomain, singular, plural, n);
}

std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  for (std::size_t i = 0; i < pattern.size(); ++i) {
    // Only a single digit between braces counts. {0} and {10} stay as written, and so does {3}
    // when only two values are given.
    if (pattern[i] == '{' && i + 2 < pattern.size() && pattern[i + 2] == '}' &&
        pattern[i + 1] >= '1' && pattern[i + 1] <= '9') {
      const std::size_t index = static_cast<std::size_t>(pattern[i + 1] - '1');
      if (index < values.size()) {
        out += *(values.begin() + index);
        i += 2;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

std::string language() {
  // The catalogue's header names its language; without a catalogue in use
  // gettext gives the empty text back.
  const std::string header = dgettext(kDomain, "");
  const auto at = header.find("Language: ");
  if (at == std::string::npos) return "en";
  // "Language: it_IT" gives "it". With neither '_' nor a newline after it, the rest of the header
  // is taken.
  const auto end = header.find_first_of("_\n", at + 10);
  return header.substr(at + 10, end - (at + 10));
}

bool italian() { return language() == "it"; }

std::string date_text(int year, int month, int day) {
  char buf[32];
  if (italian()) {
    std::snprintf(buf, sizeof buf, "%02d/%02d/%04d", day, month, year);
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", year, month, day);
  }
  return buf;
}

std::string date_text(const LocalDateTime& when) {
  return date_text(when.year, when.month, when.day);
}

std::string time_text(int hour, int minute) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%02d:%02d", hour, minute);
  return buf;
}

std::string amount_text(double amount) {
  const bool it = italian();
  // Rounding the magnitude sends halves away from zero for both signs. 1234.5 gives 123450 cents,
  // that is 1234 and 50, shown as "1.234,50" in Italian.
  const long double cents = std::llround(std::fabs(static_cast<long double>(amount)) * 100.0L);
  const auto whole = static_cast<unsigned long long>(cents / 100);
  const auto part = static_cast<unsigned>(static_cast<unsigned long long>(cents) % 100);
  char decimals[4];
  std::snprintf(decimals, sizeof decimals, "%02u", part);
  // A value that rounds to zero cents, such as -0.004, shows no minus sign.
  std::string out = (amount < 0 && cents != 0) ? "-" : "";
  out += grouped(whole, it ? '.' : ',');
  out += it ? ',' : '.';
  out += decimals;
  return out;
}

std::string count_text(long long count) {
  // The count is negated in unsigned arithmetic, so LLONG_MIN gives 9223372036854775808 without
  // signed overflow.
  const unsigned long long magnitude = count < 0 ? 0ULL - static_cast<unsigned long long>(count)
                                                 : static_cast<unsigned long long>(count);
  // Appended rather than added to a literal: g++ 12 -O3 warns (-Wrestrict)
  // about operator+(const char*, string&&).
  std::string out = count < 0 ? "-" : "";
  out += grouped(magnitude, italian() ? '.' : ',');
  return out;
}

}  // namespace riapri::platform::os
