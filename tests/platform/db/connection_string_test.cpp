/*
 * Checks that ConnectionString::parse fills the provider, password, user ID, data source and
 * system database fields from semicolon-separated key=value text. It also checks that malformed
 * text raises an error whose description repeats neither the password nor the path.
 */
#include "platform/db/connection_string.h"

#include <gtest/gtest.h>

#include "platform/db/db_fixture.h"

namespace riapri::platform::db {
namespace {

using testing::error_of;

TEST(ConnectionStringTest, ReadsTheKeysWithoutRegardToCase) {
  // Values with spaces, backslashes and parentheses, keys that contain spaces, and a trailing
  // semicolon all parse, and each field keeps its value exactly.
  const auto cs = ConnectionString::parse(
      "Provider=Microsoft.Jet.OLEDB.4.0;Password=se cret;User ID=Admin User;"
      "Data Source=C:\\Program Files (x86)\\Arvex\\dati\\esercizi\\Azienda_1\\2023\\dati.mdb;"
      "Persist Security Info=True;Jet OLEDB:System database=C:\\Program Files (x86)\\x.mdw;");
  EXPECT_EQ(cs.provider, "Microsoft.Jet.OLEDB.4.0");
  EXPECT_EQ(cs.password, "se cret");
  EXPECT_EQ(cs.user_id, "Admin User");
  EXPECT_EQ(cs.data_source,
            "C:\\Program Files (x86)\\Arvex\\dati\\esercizi\\Azienda_1\\2023\\dati.mdb");
  EXPECT_EQ(cs.system_database, "C:\\Program Files (x86)\\x.mdw");

  // Empty segments, padding around keys and values, doubled spaces inside a key and any letter
  // case are accepted; in the quoted password, the doubled quote becomes one quote and the
  // semicolon stays in the value.
  const auto lower = ConnectionString::parse(
      ";;  data source = C:\\a.mdb ; USER  ID=u;jet oledb:system "
      "DATABASE=C:\\w.mdw;password=\"p;w\"\"x\";");
  EXPECT_EQ(lower.data_source, "C:\\a.mdb");
  EXPECT_EQ(lower.user_id, "u");
  EXPECT_EQ(lower.system_database, "C:\\w.mdw");
  EXPECT_EQ(lower.password, "p;w\"x");

  // Only the first '=' separates key from value, so "a=b" stays whole; unknown keys are skipped,
  // an empty value is kept as empty, and empty text leaves every field empty.
  EXPECT_EQ(ConnectionString::parse("Password=a=b;PWD2=x").password, "a=b");
  const auto empty_value = ConnectionString::parse("Password=;Data Source=C:\\a.mdb;Unknown=1");
  EXPECT_EQ(empty_value.password, "");
  EXPECT_EQ(empty_value.data_source, "C:\\a.mdb");
  EXPECT_EQ(ConnectionString::parse("").data_source, "");
}

TEST(ConnectionStringTest, MalformedTextIsRefusedWithoutRepeatingIt) {
  const char* cases[] = {
      "Data Source=C:\\a.mdb;Password",
      "Password=\"topsecret;Data Source=C:\\a.mdb",
      "=topsecret",
      "Password=\"topsecret\"x;Data Source=C:\\a.mdb",
  };
  for (const char* c : cases) {
    // The cases are a key without '=', an unclosed quote, a missing key and text after a closing
    // quote; error_of returns number 0 when nothing throws, so a nonzero number proves the
    // refusal.
    const Error e = error_of([&] { (void)ConnectionString::parse(c); });
    EXPECT_NE(e.number(), 0) << c;
    EXPECT_EQ(e.description().find("topsecret"), std::string::npos);
    EXPECT_EQ(e.description().find("a.mdb"), std::string::npos);
  }
}

}  // namespace
}  // namespace riapri::platform::db
