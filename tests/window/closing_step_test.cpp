/*
 * Checks unload_form, which closes the form's three recordset members and resets each one to null.
 * The tests cover a form with no recordsets, recordsets created but never opened, recordsets
 * opened on a temporary archive, and a mix where some closes fail. In every case unload_form must
 * not throw and must leave all three pointers null, so each close is tried whatever the others
 * did.
 */
#include <gtest/gtest.h>

#include <memory>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/path_map.h"
#include "support/archive_sql.h"
#include "support/temp_dir.h"
#include "window/form.h"
#include "window/load_step.h"

namespace riapri::window {
namespace {

using platform::db::CommandKind;
using platform::db::Connection;
using platform::db::CursorType;
using platform::db::LockType;
using platform::db::Recordset;

// unload_form runs twice on the same form, first with every pointer null and then with unopened
// recordsets, so it has to accept both null members and closes that fail.
TEST(ClosingStep, WithNothingOpenRaisesNothing) {
  Form form(Environment{});
  EXPECT_NO_THROW(unload_form(form));
  // Created but never opened: each fails to close, silently.
  form.RsMovimenti = std::make_unique<Recordset>();
  form.RsAnagrafica = std::make_unique<Recordset>();
  EXPECT_NO_THROW(unload_form(form));
  EXPECT_EQ(form.RsMovimenti, nullptr);
  EXPECT_EQ(form.RsAnagrafica, nullptr);
}

// Builds a real archive in a temporary folder with the three tables the form's recordsets open,
// then maps drive C: onto that folder.
class OpenArchive : public ::testing::Test {
 protected:
  OpenArchive() {
    test::ArchiveSql sql(dir_.path() / "dati.mdb", true);
    sql.exec(
        "create table ARTICOLI(COD_ART text primary key);"
        "insert into ARTICOLI values('A1');"
        "create table MOV_MAG(ID integer primary key, COD_ART text);"
        "create table ANAGRAFICA(COD text primary key);");
    // The map must be in place before connect(): the connection string names a C: path, which
    // reaches the temporary folder only through paths_.
    paths_.map("C:", dir_.path());
  }
  std::unique_ptr<Connection> connect() {
    auto c = std::make_unique<Connection>(paths_);
    c->open("Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\dati.mdb");
    return c;
  }
  // Opens the named table directly with a keyset cursor and an optimistic lock, so every recordset
  // is open on c before unload_form runs.
  static std::unique_ptr<Recordset> table(Connection& c, const char* name) {
    auto rs = std::make_unique<Recordset>();
    rs->open(name, c, CursorType::Keyset, LockType::Optimistic, CommandKind::Table);
    return rs;
  }

  test::TempDir dir_;
  platform::fs::PathMap paths_;
};

TEST_F(OpenArchive, ClosesAndReleasesTheRecordsets) {
  Form form(Environment{});
  auto data = connect();
  form.RsMovimenti = table(*data, "MOV_MAG");
  form.RsArticoli = table(*data, "ARTICOLI");
  form.RsAnagrafica = table(*data, "ANAGRAFICA");
  // The raw pointer is used only to check the recordset is open before unloading; once unload_form
  // has reset the member, it is not used again.
  Recordset* articles = form.RsArticoli.get();
  ASSERT_TRUE(articles->is_open());

  unload_form(form);

  EXPECT_EQ(form.RsMovimenti, nullptr);
  EXPECT_EQ(form.RsArticoli, nullptr);
  EXPECT_EQ(form.RsAnagrafica, nullptr);
  data->close();  // nothing of the released recordsets is left on the connection
}

TEST_F(OpenArchive, EachStepIsTriedWhateverThePreviousOneDid) {
  Form form(Environment{});
  auto data = connect();
  form.RsMovimenti = std::make_unique<Recordset>();  // never opened: its close fails
  form.RsArticoli = table(*data, "ARTICOLI");
  form.RsAnagrafica = table(*data, "ANAGRAFICA");
  // Closing it by hand makes unload_form's own close fail, a second kind of failing close beside
  // the unopened RsMovimenti.
  form.RsAnagrafica->close();  // already closed: its close fails too

  // The open RsArticoli has to be released along with the two members whose closes fail.
  EXPECT_NO_THROW(unload_form(form));
  EXPECT_EQ(form.RsMovimenti, nullptr);
  EXPECT_EQ(form.RsArticoli, nullptr);
  EXPECT_EQ(form.RsAnagrafica, nullptr);
  data->close();
}

}  // namespace
}  // namespace riapri::window
