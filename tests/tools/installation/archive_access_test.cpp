// The data layer opens a generated installation with the configured
// credentials, as the program will, and refuses other ones.
#include <gtest/gtest.h>

#include <string>

#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/connection_string.h"
#include "platform/db/recordset.h"
#include "platform/os/error.h"
#include "support/installation_fixture.h"

namespace riapri::installation {
namespace {

using platform::db::CommandKind;
using platform::db::Connection;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

// Opens the system database and then each company's 2023 archive with the fixture's settings. The
// Percorso value and each AZIENDE ID must match what the generator wrote, so a connection string
// that lost the credentials, the base path or the workgroup path fails here.
TEST(ArchiveAccess, ConfiguredCredentialsOpenEveryGeneratedDatabase) {
  test::InstallationFixture f([](Options& o) { o.companies = {3, 10}; });
  const auto& inst = f.installation();
  const auto& s = f.options().settings;

  Connection system(f.fs().paths());
  system.open(layout::system_connection_string(s));
  Recordset row;
  row.open("select * from system", system, CursorType::Keyset, LockType::ReadOnly,
           CommandKind::Text);
  EXPECT_EQ(row.field("Percorso").to_text(), inst.percorso_base);

  // Companies 3 and 10 give a single-digit and a two-digit company folder name.
  for (int n : {3, 10}) {
    SCOPED_TRACE(n);
    Connection archive(f.fs().paths());
    archive.open(layout::company_connection_string(
        s, inst.percorso_base, layout::company_folder_name(n), 2023, inst.percorso_mdw));
    Recordset company;
    company.open("select ID_Azienda from AZIENDE", archive, CursorType::Keyset, LockType::ReadOnly,
                 CommandKind::Text);
    EXPECT_EQ(company.field("ID_Azienda").to_text(), layout::company_folder_name(n));
  }
}

// Each refused open must throw platform::Error. Its description may show neither the password
// tried nor the connection string's Provider= text, and the connection must stay closed
// afterwards.
TEST(ArchiveAccess, WrongPasswordOrUnknownUserIsRefused) {
  test::InstallationFixture f([](Options& o) { o.companies = {1}; });
  const auto& inst = f.installation();
  const std::string archive = layout::archive_path(inst.percorso_base, 1, 2023);
  struct Case {
    const char* what;
    layout::Settings settings;
  };
  layout::Settings wrong_password = f.options().settings;
  // Appending one character keeps the rest of the configured password, so only its end differs.
  wrong_password.jet_password += "x";
  layout::Settings unknown_user = f.options().settings;
  unknown_user.jet_user = "Sconosciuto";
  for (const auto& c : {Case{"password", wrong_password}, Case{"user", unknown_user}}) {
    SCOPED_TRACE(c.what);
    Connection conn(f.fs().paths());
    try {
      conn.open(layout::archive_connection_string(c.settings, archive, inst.percorso_mdw));
      ADD_FAILURE() << "opened";
    } catch (const platform::Error& e) {
      const std::string d = e.description();
      EXPECT_EQ(d.find(c.settings.jet_password), std::string::npos) << "the password is shown";
      EXPECT_EQ(d.find("Provider="), std::string::npos) << d;
    }
    EXPECT_FALSE(conn.is_open());
  }
}

// Each path holds a separator, a quote, an apostrophe or a leading and trailing blank. Parsing the
// built string must give the path back unchanged as the data source. The first case embeds a Jet
// OLEDB key, and it must still leave the system database and the user as given.
TEST(ArchiveAccess, PathTextsStayInsideTheirConnectionStringValue) {
  const layout::Settings s{.jet_user = "u", .jet_password = "p", .drives = {}, .closing_year = {}};
  const std::string mdw = "c:\\Programmi\\Zerbix Soluzioni Velmora\\Dati\\system\\System.mdw";
  for (const std::string path : {"C:\\x;Jet OLEDB:System database=C:\\other.mdw;\\dati.mdb",
                                 "C:\\a\"b;c\\dati.mdb", "'C:\\q'", " C:\\blank "}) {
    SCOPED_TRACE(path);
    const auto parsed =
        platform::db::ConnectionString::parse(layout::archive_connection_string(s, path, mdw));
    EXPECT_EQ(parsed.data_source, path);
    EXPECT_EQ(parsed.system_database, mdw);
    EXPECT_EQ(parsed.user_id, "u");
  }
}

}  // namespace
}  // namespace riapri::installation
