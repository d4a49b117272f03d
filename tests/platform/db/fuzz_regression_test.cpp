// Inputs the fuzz targets of tests/fuzz once failed on, run through the same
// property checks, with the behaviour that settled each one.

#include <gtest/gtest.h>

#include <string>

#include "fuzz/db_checks.h"
#include "platform/db/jet_sql.h"
#include "platform/db/text.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

using namespace std::string_literals;

TEST(FuzzRegressionTest, JetSqlInputs) {
  const std::string inputs[] = {
      // "-true" became "--1", a comment that hid the rest of the statement.
      "sm M\0-true\0\xCA\xB2\xFF\xD2\x8C\x92\xDFM\0-s QtaRecuperatar\0t6"s,
      "select a-true from T where b=1",
      // A date literal next to a text literal fused into one literal.
      "select * from T where a='x'#1/1/2000#",
      "select * from T where a=#1/1/2000##1/2/2000#",
  };
  for (const std::string& in : inputs) EXPECT_EQ(fuzz::check_translate(in), "") << in;
}

TEST(FuzzRegressionTest, RewrittenTokensStayApart) {
  EXPECT_EQ(translate_jet_sql("select a-true from T where b=1"), "select a- -1 from T where b=1");
  EXPECT_EQ(translate_jet_sql("select a - true, -false from T"), "select a - -1, -0 from T");
  EXPECT_EQ(translate_jet_sql("select * from T where a='x'#1/1/2000#"),
            "select * from T where a='x' '2000-01-01'");
}

TEST(FuzzRegressionTest, LeadingNumberInputs) {
  const std::string inputs[] = {" 2e724", "-1e400", std::string(400, '9'), "1e-400"};
  for (const std::string& in : inputs) {
    EXPECT_EQ(fuzz::check_leading_number(in), "") << in.substr(0, 20);
  }
  // Beyond a double is an overflow; below its smallest value is 0.
  try {
    (void)leading_number(" 2e724");
    ADD_FAILURE() << "no overflow";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kOverflow);
  }
  EXPECT_EQ(leading_number("1e-400"), 0);
}

}  // namespace
}  // namespace riapri::platform::db
