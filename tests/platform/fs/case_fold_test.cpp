#include "platform/fs/case_fold.h"

#include <gtest/gtest.h>

#include <string>

namespace riapri::platform::fs {
namespace {

// Each Windows-1252 capital folds to its small letter and nothing else
// folds: accents stay, so do the signs and the letters outside the code page.
TEST(FoldCase, FoldsExactlyTheWindows1252CasePairs) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"ABCXYZ az09_-", "abcxyz az09_-"},
      {"ÀÁÂÃÄÅÆÇ", "àáâãäåæç"},
      {"ÈÉÊËÌÍÎÏ", "èéêëìíîï"},
      {"ÐÑÒÓÔÕÖ", "ðñòóôõö"},
      {"ØÙÚÛÜÝÞ", "øùúûüýþ"},
      {"ŠŒŽŸ", "šœžÿ"},
      {"àèéìòùçñöÿšœž", "àèéìòùçñöÿšœž"},  // small letters stay
      {"×÷ßµ", "×÷ßµ"},                    // signs, and letters without a capital pair
      {"ĄĆŁ ΑΒΓ АБВ", "ĄĆŁ ΑΒΓ АБВ"},      // outside Windows-1252: not folded
      {"CAFFÈ", "caffè"},
      {"Perché È", "perché è"},
      {"\xC3", "\xC3"},                                  // a lead byte at the end
      {"\xC3\xC3\x88", "\xC3\xC3\xA8"},                  // a stray lead byte, then È
      {"\x88\xC3\x88Z", "\x88\xC3\xA8z"},                // a stray continuation byte
      {"\xE2\x82\xAC\xC3\x88", "\xE2\x82\xAC\xC3\xA8"},  // € then È
      {"", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fold_case(c.in), c.out) << c.in;
    EXPECT_EQ(fold_case(c.in).size(), std::string(c.in).size()) << c.in;
  }
}

TEST(FoldCase, AccentedAndPlainLettersStayDistinct) {
  const char* distinct[][2] = {{"e", "è"}, {"E", "È"}, {"e", "é"}, {"è", "é"}, {"a", "à"},
                               {"u", "ü"}, {"o", "ø"}, {"s", "š"}, {"y", "ÿ"}, {"caffe", "caffè"}};
  for (const auto& d : distinct) EXPECT_FALSE(same_name(d[0], d[1])) << d[0] << " " << d[1];
  EXPECT_TRUE(same_name("CAFFÈ", "caffè"));
  EXPECT_TRUE(same_name("Ÿ", "ÿ"));
}

}  // namespace
}  // namespace riapri::platform::fs
