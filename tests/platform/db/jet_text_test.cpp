#include "platform/db/jet_text.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "platform/db/db_fixture.h"
#include "platform/fs/case_fold.h"

namespace riapri::platform::db::testing {
namespace {

class JetText : public DbFixture {
 protected:
  // A value of the first column of the first row, through the connection.
  Variant value(Connection& c, const std::string& sql) {
    Recordset rs;
    rs.open(sql, c, CursorType::Static, LockType::ReadOnly, CommandKind::Text);
    return rs.field(rs.column_names().at(0));
  }
  std::string text(Connection& c, const std::string& sql) { return value(c, sql).to_text(); }
};

constexpr const char* kMovements =
    "create table ART(CodArt TEXT COLLATE NOCASE);"
    "create table MOV(CodArt TEXT COLLATE NOCASE, Dep TEXT COLLATE NOCASE, Qta REAL);"
    "create index MOV_CodArt_Dep on MOV(CodArt COLLATE BINARY, Dep COLLATE BINARY);"
    "insert into ART values('Caffè'), ('caffe');"
    "insert into MOV values('caffè', '01', 5), ('CAFFÈ', '02', 7), ('caffe', '01', 1),"
    " ('CAFFE', '01', 2), ('perché', '01', 10), ('PERCHÉ', '01', 20), ('perche', '01', 40);";

// '=', grouping and sums, DISTINCT, joins and Find all compare as Jet does:
// capitals and small letters alike, accented ones included; accents kept.
TEST_F(JetText, EveryComparisonOfTextFoldsAccentedCapitals) {
  make_archive("a.mdb", kMovements);
  Connection c(paths_);
  c.open(connection_string("a.mdb"));

  EXPECT_EQ(text(c, "select count(*) from MOV where CodArt = 'CAFFÈ'"), "2");
  EXPECT_EQ(text(c, "select count(*) from MOV where CodArt = 'Caffe'"), "2");
  EXPECT_EQ(text(c, "select sum(Qta) from MOV where CodArt = 'perché'"), "30");
  EXPECT_EQ(text(c, "select count(*) from (select distinct CodArt from MOV)"), "4");
  EXPECT_EQ(text(c, "select count(*) from (select CodArt from MOV group by CodArt)"), "4");
  EXPECT_EQ(text(c,
                 "select group_concat(s, ',') from (select sum(Qta) as s from MOV "
                 "group by CodArt, Dep order by CodArt, Dep)"),
            "3.0,5.0,7.0,40.0,30.0");
  EXPECT_EQ(text(c, "select count(*) from ART a join MOV m on a.CodArt = m.CodArt"), "4");
  EXPECT_EQ(text(c, "select count(*) from MOV where CodArt in (select CodArt from ART)"), "4");
  EXPECT_EQ(text(c, "select jet_fold('PERCHÉ ÀŠ×')"), "perché àš×");
  EXPECT_TRUE(value(c, "select jet_fold(null)").is_null());
}

// The collation's fast path for ASCII and its fold of the rest give one
// order: that of fold_case() followed by a byte comparison.
TEST_F(JetText, OrderIsThatOfTheFold) {
  const std::vector<std::string> words = {
      "a",    "A",     "à",     "À",     "ab",    "aB",   "àb",     "Àb",    "b",     "e",
      "E",    "è",     "È",     "é",     "É",     "ez",   "èz",     "Èa",    "z",     "Z",
      "zz",   "caffè", "CAFFÈ", "caffe", "CAFFE", "caff", "caffèx", "Ÿ",     "ÿ",     "Š",
      "š",    "y",     "Y",     "ß",     "×",     "÷",    "",       "1",     "Œuf",   "œuf",
      "oeuf", "€",     "ĄA",    "ąa",    "a b",   "A B",  "ÀÈÌÒÙ",  "àèìòù", "x\x7F", "X"};
  std::string schema = "create table T(x TEXT COLLATE NOCASE);";
  for (const auto& w : words) schema += "insert into T values('" + w + "');";
  make_archive("a.mdb", schema);
  Connection c(paths_);
  c.open(connection_string("a.mdb"));

  Recordset rs;
  rs.open("select x from T order by x", c, CursorType::Static, LockType::ReadOnly,
          CommandKind::Text);
  std::vector<std::string> got;
  for (; !rs.eof(); rs.move_next()) got.push_back(rs.field("x").to_text());
  ASSERT_EQ(got.size(), words.size());
  for (std::size_t i = 1; i < got.size(); ++i) {
    EXPECT_LE(fs::fold_case(got[i - 1]), fs::fold_case(got[i])) << got[i - 1] << " / " << got[i];
  }
  std::set<std::string> folds;
  for (const auto& w : words) folds.insert(fs::fold_case(w));
  EXPECT_EQ(text(c, "select count(distinct x) from T"), std::to_string(folds.size()));
}

// Runs `sql` on the file through a handle of its own, optionally with the
// layer's comparison; the first column of the first row.
std::string on_handle(const std::filesystem::path& file, const std::string& sql, bool jet) {
  sqlite3* db = nullptr;
  sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  if (jet) register_jet_text(db);
  sqlite3_stmt* s = nullptr;
  std::string out = "<error>";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    const auto* t = sqlite3_column_text(s, 0);
    out = t ? reinterpret_cast<const char*>(t) : "<null>";
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return out;
}

// The archives' indexes are ordered by bytes, which every engine keeps
// alike: with mixed accented codes, written by the plain engine and by the
// layer, the archive checks clean both in the layer and in a plain SQLite.
TEST_F(JetText, BinaryIndexesCheckCleanInBothEngines) {
  make_archive("a.mdb", kMovements);
  {
    Connection c(paths_);
    c.open(connection_string("a.mdb"));
    Transaction t(c);
    for (const char* code : {"Èa", "àa", "èa", "ÈA", "ÀA", "zÈ", "ÿ", "Ÿ"}) {
      c.execute("insert into MOV values(?, '01', 1)", {Variant(code)});
    }
    c.execute("update MOV set CodArt = 'ÉCLAIR' where CodArt = 'caffe'");
    t.commit();
    EXPECT_EQ(text(c, "pragma integrity_check"), "ok");
  }
  EXPECT_EQ(on_handle(root_ / "a.mdb", "pragma integrity_check", false), "ok");
  EXPECT_EQ(on_handle(root_ / "a.mdb", "pragma integrity_check", true), "ok");
}

// An index ordered by NOCASE holding accented capitals (written by another
// tool) has an order only one engine can read: È < à < è for a plain SQLite,
// È = è for the layer. The layer refuses such an archive at open, naming the
// index; one whose NOCASE keys hold no accented capital opens.
TEST_F(JetText, RefusesAnIndexOrderedByTheOtherNocase) {
  make_archive("bad.mdb",
               "create table ART(CodArt TEXT COLLATE NOCASE);"
               "create index ART_CodArt on ART(CodArt);"
               "insert into ART values('Èa'), ('àa'), ('èa'), ('b');");
  EXPECT_EQ(on_handle(root_ / "bad.mdb", "pragma integrity_check", false), "ok");
  // Read with the layer's comparison, the index is out of order.
  EXPECT_NE(on_handle(root_ / "bad.mdb", "pragma integrity_check", true), "ok");

  Connection c(paths_);
  const Error e = error_of([&] { c.open(connection_string("bad.mdb")); });
  EXPECT_EQ(e.number(), err::kUnspecified);
  EXPECT_NE(e.description().find("ART_CodArt"), std::string::npos) << e.description();
  EXPECT_NE(e.description().find("bad.mdb"), std::string::npos) << e.description();
  EXPECT_FALSE(c.is_open());

  make_archive("ascii.mdb",
               "create table AZIENDE(ID_Azienda TEXT COLLATE NOCASE PRIMARY KEY);"
               "insert into AZIENDE values('Azienda_1'), ('azienda_2'), ('città');");
  Connection ok(paths_);
  ok.open(connection_string("ascii.mdb"));
  EXPECT_EQ(text(ok, "select count(*) from AZIENDE where ID_Azienda = 'AZIENDA_2'"), "1");
}

// A NOCASE index whose keys hold no capital accented letter is sound in both
// engines; the layer keeps it so: writing such a key through it fails, and
// nothing is written.
TEST_F(JetText, KeepsANocaseIndexFreeOfAccentedCapitals) {
  make_archive("a.mdb",
               "create table ART(CodArt TEXT COLLATE NOCASE, Descr TEXT COLLATE NOCASE);"
               "create index ART_CodArt on ART(CodArt);"
               "insert into ART values('caffè', 'x'), ('b', 'y');");
  Connection c(paths_);
  c.open(connection_string("a.mdb"));
  c.execute("insert into ART values('città', 'È')");  // small letters; Descr has no index
  c.execute("update ART set CodArt = 'PERCHé' where CodArt = 'b'");
  for (const char* sql : {"insert into ART values('CAFFÈ', 'z')",
                          "update ART set CodArt = 'CITTÀ' where CodArt = 'città'"}) {
    const Error e = error_of([&] { c.execute(sql); });
    EXPECT_EQ(e.number(), err::kUnspecified) << sql;
    EXPECT_NE(e.description().find("ART_CodArt"), std::string::npos) << e.description();
  }
  EXPECT_EQ(text(c, "select count(*) from ART where CodArt = 'CAFFÈ'"), "1");
  c.close();
  EXPECT_EQ(on_handle(root_ / "a.mdb", "pragma integrity_check", false), "ok");
  EXPECT_EQ(on_handle(root_ / "a.mdb", "pragma integrity_check", true), "ok");
  EXPECT_EQ(on_handle(root_ / "a.mdb", "select count(*) from sqlite_master", false), "2");
}

}  // namespace
}  // namespace riapri::platform::db::testing
