/*
 * Tests the text helpers the database layer uses: upper and lower case of UTF-8 Latin letters,
 * trimming, substrings counted in characters, reading the number at the start of a text, and
 * formatting and parsing dates. Each test checks a table of inputs against results and, where a
 * failure is expected, the error number.
 */
#include "platform/db/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

TEST(TextTest, CaseOfAccentedLetters) {
  EXPECT_EQ(to_upper("perché è così àéìòù ç ñ ÿ"), "PERCHÉ È COSÌ ÀÉÌÒÙ Ç Ñ Ÿ");
  EXPECT_EQ(to_lower("PERCHÉ È COSÌ ÀÉÌÒÙ Ç Ñ Ÿ"), "perché è così àéìòù ç ñ ÿ");
  // Latin Extended-A: both pairings of upper and lower.
  EXPECT_EQ(to_upper("ąčęłńőšžŀ"), "ĄČĘŁŃŐŠŽĿ");
  EXPECT_EQ(to_lower("ĄČĘŁŃŐŠŽĿ"), "ąčęłńőšžŀ");
  // No case: multiplication/division signs, sharp s, digits.
  EXPECT_EQ(to_upper("×÷ß1"), "×÷ß1");
  EXPECT_EQ(to_lower("×÷ß1"), "×÷ß1");
  // A malformed byte passes through unchanged.
  EXPECT_EQ(to_upper(std::string("a\xC3") + "b"), std::string("A\xC3") + "B");
  EXPECT_EQ(to_upper(std::string("\xE0\x80")), std::string("\xE0\x80"));
}

TEST(TextTest, TrimRemovesSpacesOnly) {
  EXPECT_EQ(trim("  a b  "), "a b");
  // Only spaces are removed; tabs stay.
  EXPECT_EQ(trim("\ta\t"), "\ta\t");
  EXPECT_EQ(trim("   "), "");
  EXPECT_EQ(trim(""), "");
}

TEST(TextTest, CharactersNotBytes) {
  EXPECT_EQ(left_chars("èàb", 2), "èà");
  EXPECT_EQ(left_chars("ab", 5), "ab");
  // Positions count from 1 in characters: from the 2nd character, 3 characters of "aèiòu" give
  // "èiò".
  EXPECT_EQ(mid_chars("aèiòu", 2, 3), "èiò");
  // A length past the end is cut to the end.
  EXPECT_EQ(mid_chars("abc", 3, 10), "c");
  // A start past the end gives an empty text.
  EXPECT_EQ(mid_chars("abc", 7, 1), "");
}

TEST(TextTest, LeadingNumber) {
  struct Case {
    const char* text;
    // Whitespace between digits is skipped ("4\n2\t0" gives 420). A comma or a second point ends
    // the number, and an exponent with no digits ("1e") is ignored.
    double value;
  } cases[] = {
      {"12/A", 12},    {"1 2", 12},      {"12,5", 12},    {"abc", 0},  {"", 0},
      {" \t\n42", 42}, {"4\n2\t0", 420}, {"-3.5x", -3.5}, {".5", 0.5}, {"+7", 7},
      {"1.2.3", 1.2},  {"-", 0},         {"1e3", 1000},   {"1e", 1},   {"0012", 12},
  };
  for (const auto& c : cases) EXPECT_EQ(leading_number(c.text), c.value) << c.text;
  // A number beyond a double is an overflow, never an infinity.
  for (const std::string& big : {std::string(5000, '9'), std::string("-1e400")}) {
    try {
      (void)leading_number(big);
      ADD_FAILURE() << big.substr(0, 10) << " gave a number";
    } catch (const Error& e) {
      EXPECT_EQ(e.number(), err::kOverflow);
    }
  }
  // A value too small for a double gives 0, not an error.
  EXPECT_EQ(leading_number("0." + std::string(5000, '0') + "1"), 0);
}

TEST(TextTest, DateFormats) {
  DateTime d{2024, 3, 7, 9, 5, 1, true, true};
  EXPECT_EQ(format_dd_mm_yyyy(d), "07/03/2024");
  EXPECT_EQ(format_time(d), "09:05:01");
  // Zeros in front up to the width, wider values written whole.
  const DateTime early{999, 12, 31, 23, 59, 0, true, true};
  EXPECT_EQ(format_dd_mm_yyyy(early), "31/12/0999");
  EXPECT_EQ(format_time(early), "23:59:00");
  // Year 10000 and hour 100 are wider than their fields and are written in full.
  const DateTime wide{10000, 1, 2, 100, 0, 0, true, true};
  EXPECT_EQ(format_dd_mm_yyyy(wide), "02/01/10000");
  EXPECT_EQ(format_time(wide), "100:00:00");
}

// Dates are read day first, so "12/13/2024" fails on month 13. 1900 is not a leap year but 2000
// is. A time alone gives the date 1899-12-30, and two-digit years, "24:00" and trailing text are
// all refused.
TEST(TextTest, ParseDateText) {
  struct Case {
    const char* text;
    std::optional<DateTime> want;
  } cases[] = {
      {"31/12/2023", DateTime{2023, 12, 31}},
      {"1/2/2024", DateTime{2024, 2, 1}},
      {"29/02/2024", DateTime{2024, 2, 29}},
      {"29/02/2023", std::nullopt},
      {"31/02/2024", std::nullopt},
      {"31/04/2024", std::nullopt},
      {"00/01/2024", std::nullopt},
      {"12/13/2024", std::nullopt},
      {"29/02/1900", std::nullopt},
      {"29/02/2000", DateTime{2000, 2, 29}},
      {"31/12/2023 23:59:58", DateTime{2023, 12, 31, 23, 59, 58, true, true}},
      {"31/12/2023 8:30", DateTime{2023, 12, 31, 8, 30, 0, true, true}},
      {"31/12/2023 24:00", std::nullopt},
      {"10:20:30", DateTime{1899, 12, 30, 10, 20, 30, false, true}},
      {"2023-12-31", DateTime{2023, 12, 31}},
      {"2023-12-31 10:00:00", DateTime{2023, 12, 31, 10, 0, 0, true, true}},
      {"2023-02-30", std::nullopt},
      {"31/12/23", std::nullopt},
      {"abc", std::nullopt},
      {"", std::nullopt},
      {"31/12/2023x", std::nullopt},
      {"12/31/2023", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_date_text(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace riapri::platform::db
