#include "operation/shown_text.h"

#include <gtest/gtest.h>

namespace riapri::operation {
namespace {

TEST(Shown, MakesEverySteeringCharacterAndBadByteVisible) {
  const struct {
    std::string text, shown;
  } cases[] = {
      // Text as people write it passes unchanged, accents and backslashes too.
      {"Ditta dell'Òrto & Figli", "Ditta dell'Òrto & Figli"},
      {"c:\\Program files\\nuovo", "c:\\Program files\\nuovo"},
      {"Società €uro 日本 \xF0\x9F\x98\x80", "Società €uro 日本 \xF0\x9F\x98\x80"},
      // C0 controls and DEL.
      {"a\r\nResult: every check holds.", "a\\r\\nResult: every check holds."},
      {"\x1b[2Jx\ty\x7f\x01", "\\x1b[2Jx\\ty\\x7f\\x01"},
      {std::string("a\0b", 3), "a\\x00b"},
      {"Copia_dati_01012026\x1b]0;pwned\x07", "Copia_dati_01012026\\x1b]0;pwned\\x07"},
      // C1 controls, written as UTF-8 (U+009B is the one-character CSI).
      {"a\xC2\x9B"
       "2Jb",
       "a\\u009b2Jb"},
      {"\xC2\x80\xC2\x9F\xC2\xA0", "\\u0080\\u009f\xC2\xA0"},
      // Bidirectional marks, overrides and isolates, and line separators.
      {"eseguita\xE2\x80\xAE"
       "x",
       "eseguita\\u202ex"},
      {"\xE2\x80\xAA\xE2\x80\xAD\xE2\x81\xA6\xE2\x81\xA9\xD8\x9C\xE2\x80\x8E\xE2\x80\x8F",
       "\\u202a\\u202d\\u2066\\u2069\\u061c\\u200e\\u200f"},
      {"a\xE2\x80\xA8"
       "b\xE2\x80\xA9",
       "a\\u2028b\\u2029"},
      // Bytes that are not well-formed UTF-8: each shown on its own.
      {"\xff", "\\xff"},
      {"a\x9b"
       "b",
       "a\\x9bb"},        // a C1 byte on its own
      {"\xC3", "\\xc3"},  // cut at the end
      {"\xE2\x80"
       "x",
       "\\xe2\\x80x"},                                    // cut before an ASCII byte
      {"\xC0\xAF", "\\xc0\\xaf"},                         // overlong '/'
      {"\xE0\x80\xAF", "\\xe0\\x80\\xaf"},                // overlong, three bytes
      {"\xED\xA0\x80", "\\xed\\xa0\\x80"},                // a surrogate
      {"\xF4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},       // beyond U+10FFFF
      {"\xC3\xA0\xFF\xC3\xA8", "\xC3\xA0\\xff\xC3\xA8"},  // a bad byte between good ones
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.shown;
}

TEST(Shown, KeepsABoxsOwnLineBreaks) {
  EXPECT_EQ(shown_lines("Ripristinare \xE2\x80\xAE"
                        "x?\r\nContinuare?\n\x1b"),
            "Ripristinare \\u202ex?\r\nContinuare?\\n\\x1b");
  EXPECT_EQ(shown_lines("\r\n"), "\r\n");
  EXPECT_EQ(shown_lines(""), "");
}

}  // namespace
}  // namespace riapri::operation
