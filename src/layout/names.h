#pragma once

// Every file and folder name riapri writes or reads back, made and parsed in
// one place: the archive file, the company and year folders, the safety
// copies, the folders a restore sets aside or stages, the restore journal,
// the installation lock, the log and the report. Paths are Windows texts; a
// base ends with its backslash.

#include <optional>
#include <string>
#include <string_view>

#include "layout/years.h"
#include "platform/os/clock.h"

namespace riapri::layout {

// The companies of an installation are numbered 1 to kMaxCompanies.
inline constexpr int kMaxCompanies = 10;

inline constexpr std::string_view kArchiveFile = "dati.mdb";
inline constexpr std::string_view kDataFolder = "dati";
// The folder of the data folder (or of a copy of it) that holds the companies.
inline constexpr std::string_view kCompaniesFolder = "esercizi";
inline constexpr std::string_view kCompanyPrefix = "Azienda_";
inline constexpr std::string_view kSafetyCopyPrefix = "Copia_dati_";
inline constexpr std::string_view kSetAsidePrefix = "dati_prima_del_ripristino_";
inline constexpr std::string_view kStagingPrefix = "riapri_ripristino_in_corso_";
inline constexpr std::string_view kRestoreJournal = "riapri_ripristino_in_corso.txt";
inline constexpr std::string_view kLockFile = "riapri.lock";
// What a set-aside folder is called after its prefix when the restore that
// set it aside recorded no date ("dati_prima_del_ripristino_ripristino").
inline constexpr std::string_view kUndatedSetAside = "ripristino";

// "Azienda_" + n, n in decimal without leading zeros.
std::string company_folder_name(int n);

// The n of "Azienda_n" (prefix without regard to case), n from 1 to
// kMaxCompanies without leading zeros; nullopt for any other name.
std::optional<int> company_number(std::string_view name);

// The year a year folder's name gives: four digits; nullopt otherwise.
std::optional<int> folder_year(std::string_view name);

// `folder` + "\dati.mdb".
std::string archive_in(std::string_view folder);

std::string data_folder(std::string_view base);  // R + "dati"
std::string work_folder(std::string_view base);  // R + "dati\Tmp\"
std::string log_file(std::string_view base,
                     const Years& y);  // R + "dati\tmp\log_Riapertura_" + new + ".txt"
std::string report_file(std::string_view base,
                        const Years& y);  // R + "dati\Tmp\rapporto_Riapertura_" + new + ".txt"

// R + "dati\esercizi\Azienda_" + n + "\" + year + "\dati.mdb" (discovery, slots).
std::string archive_path(std::string_view base, int n, int year);

// Source and destination folders of the new-year creation:
// R + "dati\esercizi\Azienda_" + n + "\" + year and R + "dati\Esercizi\...".
std::string year_folder_source(std::string_view base, int n, int year);
std::string year_folder_destination(std::string_view base, int n, int year);

// The archive of a company given by its folder name and year, as the
// carry-over operations name it: base + "Dati\Esercizi\" + folder + "\" +
// year + "\dati.mdb".
std::string company_archive_path(std::string_view base, std::string_view folder, int year);

// The installation lock file: base + "riapri.lock", beside the data folder
// rather than in it, so that putting back a safety copy in place of "dati"
// never moves it. A base without its final separator gets one.
std::string installation_lock_file(std::string_view base);

// The folders beside the data folder that riapri names.
enum class FolderKind {
  SafetyCopy,  // Copia_dati_ddmmyyyy[_N]
  SetAside,    // dati_prima_del_ripristino_ddmmyyyy_hhmmss[_N]: a former data folder
  Staging,     // riapri_ripristino_in_corso_ddmmyyyy_hhmmss[_N]: a restore's unfinished copy
};

// A folder name taken apart: prefix, date, time, the number of a later
// name of the same stem, and whatever else follows.
struct FolderName {
  FolderKind kind = FolderKind::SafetyCopy;
  std::string date;  // ddmmyyyy, "" when the name has none
  std::string time;  // hhmmss (set-aside and staging only), "" when none
  std::string rest;  // what follows that is none of these ("" in the names riapri writes)
  int number = 1;    // "_N" at the end, N from 2 on; 1 when there is none

  // The date as dd/mm/yyyy, "" when the name has none.
  std::string date_text() const;
  bool operator==(const FolderName&) const = default;
};

// The name of `parts`: prefix + date + "_" + time + rest + "_" + number,
// each piece only when it has a value (the number from 2 on).
std::string folder_name(const FolderName& parts);

// The parts of `name` when it begins with one of the prefixes above (in any
// case), else nullopt. folder_name(*parse_folder_name(n)) == n for every
// name spelt with the prefix's own case.
std::optional<FolderName> parse_folder_name(std::string_view name);

// True when `name` is exactly of a shape riapri writes for `kind`: the
// prefix as spelt here, the date (and for set-aside and staging folders the
// time), then nothing or a number; a set-aside folder may instead carry
// kUndatedSetAside and a number.
bool written_folder_name(std::string_view name, FolderKind kind);

// The stamped name of `kind` for `when`: the date alone for a safety copy,
// the date and time for the others; `number` from 2 on for later names of
// the same stem.
FolderName stamped_folder(FolderKind kind, const platform::os::LocalDateTime& when, int number = 1);

// R + "Copia_dati_" + ddmmyyyy of `today`.
std::string safety_copy_folder(std::string_view base, const platform::os::LocalDateTime& today);

}  // namespace riapri::layout
