/*
 * Checks size_text under the C and Italian locales. Counts below 1024 are shown as whole bytes;
 * larger ones in KB, MB or GB with one decimal, using the locale's decimal and grouping marks. A
 * value just below a unit boundary rounds into that unit: 1048575 bytes is 1023.999 KB, shown as
 * 1.0 MB.
 */
#include "operation/size_text.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "support/scoped_language.h"

namespace riapri::operation {
namespace {

TEST(SizeText, BytesThenKilobytesMegabytesAndGigabytesInTheUsersForms) {
  const struct {
    std::uint64_t bytes;
    const char* english;
    const char* italian;
  } cases[] = {
      {0, "0 bytes", "0 byte"},
      {1, "1 byte", "1 byte"},
      {1023, "1023 bytes", "1023 byte"},
      {1024, "1.0 KB", "1,0 KB"},
      {2572288, "2.5 MB", "2,5 MB"},  // 2.45 rounded
      {3493888, "3.3 MB", "3,3 MB"},
      {1024ull * 1024 - 1, "1.0 MB", "1,0 MB"},  // rounded up a unit, never "1024.0 KB"
      {1024ull * 1024 * 1024 - 1, "1.0 GB", "1,0 GB"},
      {3ull * 1024 * 1024 * 1024 * 1024, "3,072.0 GB", "3.072,0 GB"},
      {5ull * 1024 * 1024 * 1024 + 512ull * 1024 * 1024, "5.5 GB", "5,5 GB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    {
      // Each language lives in its own block, so the locale is restored before the next one is
      // set.
      test::ScopedLanguage language("C.UTF-8");
      EXPECT_EQ(size_text(c.bytes), c.english);
    }
    {
      test::ScopedLanguage language("it_IT.UTF-8");
      EXPECT_EQ(size_text(c.bytes), c.italian);
    }
  }
}

}  // namespace
}  // namespace riapri::operation
