/*
 * Checks how the folder and file names of an installation are built and read back.
 * parse_folder_name splits a name into kind, date, time, leftover rest and number; folder_name
 * rebuilds the exact text from those parts; and written_folder_name tells whether a name has the
 * precise shape produced for one kind. Table rows cover the shapes stamped_folder produces
 * alongside near misses, which must still round trip through rest while being reported as not
 * written.
 */
#include "layout/names.h"

#include <gtest/gtest.h>

#include <string>

namespace riapri::layout {
namespace {

// Each name riapri writes beside the data folder, the parts it is read back
// as, and whether it is of the exact shape riapri writes for its kind.
struct FolderCase {
  const char* name;
  FolderKind kind;
  const char* date;
  const char* time;
  // Text after the prefix that fits no date, time or number field; keeping it lets folder_name
  // give back names such as Copia_dati_vecchia unchanged.
  const char* rest;
  // The copy number, which is 1 when the name has no numeric suffix.
  int number;
  bool written;
};

TEST(Names, FolderNamesRoundTrip) {
  const FolderCase cases[] = {
      {"Copia_dati_05012026", FolderKind::SafetyCopy, "05012026", "", "", 1, true},
      {"Copia_dati_05012026_2", FolderKind::SafetyCopy, "05012026", "", "", 2, true},
      {"Copia_dati_05012026_12", FolderKind::SafetyCopy, "05012026", "", "", 12, true},
      // "_1" and leading zeros are never written: they stay in the rest.
      {"Copia_dati_05012026_1", FolderKind::SafetyCopy, "05012026", "", "_1", 1, false},
      {"Copia_dati_05012026_02", FolderKind::SafetyCopy, "05012026", "", "_02", 1, false},
      // A safety copy carries no time: six digits after it are a number.
      {"Copia_dati_05012026_123456", FolderKind::SafetyCopy, "05012026", "", "", 123456, true},
      {"Copia_dati_0501202", FolderKind::SafetyCopy, "", "", "0501202", 1, false},
      {"Copia_dati_vecchia", FolderKind::SafetyCopy, "", "", "vecchia", 1, false},
      {"Copia_dati_vecchia_3", FolderKind::SafetyCopy, "", "", "vecchia", 3, false},
      {"Copia_dati_05012026x", FolderKind::SafetyCopy, "05012026", "", "x", 1, false},
      {"Copia_dati_", FolderKind::SafetyCopy, "", "", "", 1, false},
      {"dati_prima_del_ripristino_05012026_143000", FolderKind::SetAside, "05012026", "143000", "",
       1, true},
      {"dati_prima_del_ripristino_05012026_143000_3", FolderKind::SetAside, "05012026", "143000",
       "", 3, true},
      {"dati_prima_del_ripristino_ripristino", FolderKind::SetAside, "", "", "ripristino", 1, true},
      {"dati_prima_del_ripristino_ripristino_2", FolderKind::SetAside, "", "", "ripristino", 2,
       true},
      {"dati_prima_del_ripristino_05012026", FolderKind::SetAside, "05012026", "", "", 1, false},
      // Five digits are no time.
      {"dati_prima_del_ripristino_05012026_14300", FolderKind::SetAside, "05012026", "", "", 14300,
       false},
      {"dati_prima_del_ripristino_05012026_143000_2_2", FolderKind::SetAside, "05012026", "143000",
       "_2", 2, false},
      {"riapri_ripristino_in_corso_05012026_143000", FolderKind::Staging, "05012026", "143000", "",
       1, true},
      {"riapri_ripristino_in_corso_05012026_143000_2", FolderKind::Staging, "05012026", "143000",
       "", 2, true},
      {"riapri_ripristino_in_corso_ripristino", FolderKind::Staging, "", "", "ripristino", 1,
       false},
      {"riapri_ripristino_in_corso_05012026_143000_../x", FolderKind::Staging, "05012026", "143000",
       "_../x", 1, false},
  };
  // Each row must parse, match every part and rebuild to the same name, and it may count as
  // written only for its own kind, never for the other two.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const auto parts = parse_folder_name(c.name);
    ASSERT_TRUE(parts.has_value());
    EXPECT_EQ(parts->kind, c.kind);
    EXPECT_EQ(parts->date, c.date);
    EXPECT_EQ(parts->time, c.time);
    EXPECT_EQ(parts->rest, c.rest);
    EXPECT_EQ(parts->number, c.number);
    EXPECT_EQ(folder_name(*parts), c.name);
    EXPECT_EQ(written_folder_name(c.name, c.kind), c.written);
    for (FolderKind other : {FolderKind::SafetyCopy, FolderKind::SetAside, FolderKind::Staging}) {
      if (other == c.kind) continue;
      EXPECT_FALSE(written_folder_name(c.name, other));
    }
  }
}

TEST(Names, PrefixesAreReadInAnyCaseButWrittenOnlyAsSpelt) {
  const auto parts = parse_folder_name("COPIA_DATI_05012026_2");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->kind, FolderKind::SafetyCopy);
  EXPECT_EQ(parts->date_text(), "05/01/2026");
  EXPECT_EQ(parts->number, 2);
  // Reading ignores the case of the prefix, but only the exact spelling counts as written.
  EXPECT_FALSE(written_folder_name("COPIA_DATI_05012026_2", FolderKind::SafetyCopy));
  EXPECT_FALSE(
      written_folder_name("Riapri_ripristino_in_corso_05012026_143000", FolderKind::Staging));
  // A name with no known prefix gives no parts at all, whether the prefix is misspelt, bare or
  // empty or the name is a file with an extension.
  for (const char* other : {"dati", "Copia_dat_05012026", "copia", "", "Azienda_1",
                            "riapri_ripristino_in_corso.txt", "riapri.lock"}) {
    EXPECT_FALSE(parse_folder_name(other).has_value()) << other;
  }
}

TEST(Names, StampedNamesAreTheWrittenShapes) {
  // The fields run year, month, day, hour, minute and second, so the date reads 05012026 and the
  // time 090703, zero padded to six digits.
  const platform::os::LocalDateTime when{2026, 1, 5, 9, 7, 3};
  struct Case {
    FolderKind kind;
    int number;
    const char* name;
  };
  const Case cases[] = {
      {FolderKind::SafetyCopy, 1, "Copia_dati_05012026"},
      {FolderKind::SafetyCopy, 3, "Copia_dati_05012026_3"},
      {FolderKind::SetAside, 1, "dati_prima_del_ripristino_05012026_090703"},
      {FolderKind::Staging, 2, "riapri_ripristino_in_corso_05012026_090703_2"},
  };
  for (const auto& c : cases) {
    // A safety copy gets no time part and number 1 adds no suffix; other numbers add _N, as _3 and
    // _2 show.
    const std::string name = folder_name(stamped_folder(c.kind, when, c.number));
    EXPECT_EQ(name, c.name);
    EXPECT_TRUE(written_folder_name(name, c.kind)) << name;
    // The parts read back must equal the stamped ones, so parsing and stamping agree field by
    // field.
    EXPECT_EQ(parse_folder_name(name), stamped_folder(c.kind, when, c.number)) << name;
  }
  EXPECT_EQ(safety_copy_folder("C:\\Arvex\\", when), "C:\\Arvex\\Copia_dati_05012026");
}

TEST(Names, CompanyAndYearFoldersRoundTrip) {
  // Every number from 1 to kMaxCompanies survives the trip through its folder name.
  for (int n = 1; n <= kMaxCompanies; ++n) {
    EXPECT_EQ(company_number(company_folder_name(n)), n);
  }
  EXPECT_EQ(company_number("azienda_7"), 7);
  // Zero, numbers above the limit, leading zeros, a sign, trailing text and an overlong digit run
  // are all rejected, while the lower-case prefix above is accepted.
  for (const char* other : {"Azienda_0", "Azienda_11", "Azienda_01", "Azienda_", "Azienda_1x",
                            "Azienda_-1", "Aziend_1", "Azienda_999999999999"}) {
    EXPECT_FALSE(company_number(other).has_value()) << other;
  }
  EXPECT_EQ(folder_year("2024"), 2024);
  // A year folder must be exactly four digits.
  for (const char* other : {"202", "20245", "2o24", "", "-202"}) {
    EXPECT_FALSE(folder_year(other).has_value()) << other;
  }
}

TEST(Names, FilesOfTheInstallation) {
  const std::string base = "C:\\Arvex\\";
  const Years y{2023};
  EXPECT_EQ(archive_in("C:\\x\\2024"), "C:\\x\\2024\\dati.mdb");
  EXPECT_EQ(archive_path(base, 3, 2023), "C:\\Arvex\\dati\\esercizi\\Azienda_3\\2023\\dati.mdb");
  // company_archive_path spells Dati\\Esercizi with capitals, while archive_path writes them in
  // lower case; likewise report_file uses Tmp and log_file uses tmp.
  EXPECT_EQ(company_archive_path(base, "Azienda_3", 2024),
            "C:\\Arvex\\Dati\\Esercizi\\Azienda_3\\2024\\dati.mdb");
  EXPECT_EQ(log_file(base, y), "C:\\Arvex\\dati\\tmp\\log_Riapertura_2024.txt");
  EXPECT_EQ(report_file(base, y), "C:\\Arvex\\dati\\Tmp\\rapporto_Riapertura_2024.txt");
  EXPECT_EQ(installation_lock_file("C:\\Arvex\\"), "C:\\Arvex\\riapri.lock");
  // A missing separator is added as a backslash, and a path that already ends in a forward slash
  // keeps it.
  EXPECT_EQ(installation_lock_file("C:\\Arvex"), "C:\\Arvex\\riapri.lock");
  EXPECT_EQ(installation_lock_file("/srv/x/"), "/srv/x/riapri.lock");
}

}  // namespace
}  // namespace riapri::layout
