#include "operation/shown_text.h"

#include <gtest/gtest.h>

namespace riapri::operation {
namespace {

TEST(Shown, EscapesControlCharactersAndLeavesEverythingElse) {
  const struct {
    std::string text, shown;
  } cases[] = {
      {"Ditta dell'Òrto & Figli", "Ditta dell'Òrto & Figli"},
      {"a\r\nResult: every check holds.", "a\\r\\nResult: every check holds."},
      {"\x1b[2Jx\ty\x7f\x01", "\\x1b[2Jx\\ty\\x7f\\x01"},
      {"c:\\Program files\\nuovo", "c:\\Program files\\nuovo"},
      {std::string("a\0b", 3), "a\\x00b"},
  };
  for (const auto& c : cases) EXPECT_EQ(shown(c.text), c.shown) << c.text;
}

}  // namespace
}  // namespace riapri::operation
