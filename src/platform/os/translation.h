#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "platform/os/clock.h"

// The texts of riapri in the user's language (gettext, domain "riapri").
//
//   riapri::tr("the safety copy")                      a text shown where it is written
//   riapri::trn("one company", "{1} companies", n)     a text with a plural
//   riapri::tr_noop("...")                             a text kept in a table and shown
//                                                      later through riapri::tr(entry)
//   riapri::fill_in(riapri::tr("{1} of {2}"), {a, b})  a text with values put in
//
// Texts that the product itself shows (its progress lines, boxes and
// procedure errors) are never passed through these: they stay as they are
// whatever the language. Inside a QObject's members write riapri::tr: an
// unqualified tr there is Qt's own, which knows nothing of these texts.
namespace riapri::platform::os {

// Binds the catalogue (the build tree's when the program runs from it, else
// the installed one) and takes the language from the environment (LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG) as every program does. Only the messages
// category is set: numbers keep the C forms that files and SQL need.
// Call once at the start of main(); calling it again re-reads the
// environment.
void init_translation();

// Marks a text for the catalogue without translating it.
constexpr const char* tr_noop(const char* text) { return text; }

// `text` in the user's language, or `text` itself when the catalogue has
// no translation for it. The result lives as long as the program.
const char* tr(const char* text);
std::string tr(std::string_view text);

// The singular or plural form for `n` in the user's language.
std::string trn(const char* singular, const char* plural, unsigned long n);

// `pattern` with {1}..{9} replaced by the values in order; a brace that
// names no value stays as written.
std::string fill_in(std::string_view pattern, std::initializer_list<std::string_view> values);

// The characters of a UTF-8 text, as a terminal lines them up ("è" is one).
std::size_t text_columns(std::string_view utf8);

// The language the texts are shown in: "it" under an Italian locale (when
// the catalogue is found), else "en".
std::string language();
bool italian();

// The forms of the user's language: Italian "31/12/2024", "09:05",
// "1.234,56"; English "2024-12-31", "09:05", "1,234.56". Amounts have two
// decimals, rounded half away from zero; negatives start with '-'.
std::string date_text(int year, int month, int day);
std::string date_text(const LocalDateTime& when);
std::string time_text(int hour, int minute);
std::string amount_text(double amount);
// A whole count with the thousands grouped: "12.345" / "12,345".
std::string count_text(long long count);

}  // namespace riapri::platform::os

namespace riapri {
using platform::os::fill_in;
using platform::os::tr;
using platform::os::tr_noop;
using platform::os::trn;
}  // namespace riapri
