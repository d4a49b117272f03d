#include "archive/restore.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <system_error>

#include "platform/fs/folder_exchange.h"
#include "platform/fs/tree_copy.h"
#include "platform/fs/whole_file.h"
#include "platform/os/error.h"

namespace riapri::archive {

namespace stdfs = std::filesystem;

namespace {

// Beside the data folder while a restore works.
constexpr const char* kStaging = "riapri_ripristino_in_corso";
constexpr const char* kJournal = "riapri_ripristino_in_corso.txt";

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool starts_with_nocase(const std::string& s, const std::string& prefix) {
  return lower(s).rfind(lower(prefix), 0) == 0;
}

bool restorable(const std::string& name) {
  return starts_with_nocase(name, kSafetyCopyPrefix) || starts_with_nocase(name, kKeptDataPrefix);
}

// The entry of `folder` named `name` without regard to case, or `folder` / name.
stdfs::path child(const stdfs::path& folder, const std::string& name) {
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(folder, ec)) {
    if (lower(e.path().filename().string()) == lower(name)) return e.path();
  }
  return folder / name;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// dd/mm/yyyy from the ddmmyyyy that follows the prefix.
std::string date_of(const std::string& name) {
  const std::size_t at = starts_with_nocase(name, kSafetyCopyPrefix)
                             ? std::string(kSafetyCopyPrefix).size()
                             : std::string(kKeptDataPrefix).size();
  const std::string d = name.substr(at, 8);
  if (d.size() != 8 || !all_digits(d)) return "";
  return d.substr(0, 2) + "/" + d.substr(2, 2) + "/" + d.substr(4);
}

std::uint64_t size_of(const stdfs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec) && !it->is_symlink(ec)) total += it->file_size(ec);
  }
  return total;
}

// "Azienda_N yyyy" for each year folder holding an archive.
std::vector<std::string> years_of(const stdfs::path& folder) {
  std::vector<std::string> years;
  std::error_code ec;
  const stdfs::path tree = child(folder, "esercizi");
  std::vector<stdfs::path> companies;
  for (const auto& e : stdfs::directory_iterator(tree, ec)) companies.push_back(e.path());
  std::sort(companies.begin(), companies.end());
  for (const auto& company : companies) {
    std::vector<std::string> found;
    for (const auto& y : stdfs::directory_iterator(company, ec)) {
      const std::string name = y.path().filename().string();
      if (all_digits(name) && stdfs::exists(child(y.path(), "dati.mdb"))) found.push_back(name);
    }
    std::sort(found.begin(), found.end());
    for (const auto& y : found) years.push_back(company.filename().string() + " " + y);
  }
  return years;
}

// The journal: key=value lines.
using Journal = std::map<std::string, std::string>;

Journal read_journal(const stdfs::path& file) {
  Journal j;
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) j[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return j;
}

void write_journal(const platform::fs::PathMap& paths, const std::string& base, const Journal& j) {
  std::string text;
  for (const auto& [k, v] : j) text += k + "=" + v + "\n";
  platform::fs::write_whole_text_file(paths, base + kJournal, text);
}

// Kills the process at a named step when the crash test asks for it.
void crash_point(const char* step) {
  const char* at = std::getenv("RIAPRI_TEST_KILL_AT");
  if (at && std::string(at) == step) std::raise(SIGKILL);
}

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

}  // namespace

std::vector<SafetyCopy> list_safety_copies(const platform::fs::PathMap& paths,
                                           const std::string& percorso_base) {
  const stdfs::path base = paths.to_host(percorso_base);
  std::vector<SafetyCopy> copies;
  std::error_code ec;
  for (const auto& e : stdfs::directory_iterator(base, ec)) {
    const std::string name = e.path().filename().string();
    if (!restorable(name) || !e.is_directory(ec) || e.is_symlink(ec)) continue;
    copies.push_back({name, date_of(name), size_of(e.path()), years_of(e.path())});
  }
  std::sort(copies.begin(), copies.end(),
            [](const SafetyCopy& a, const SafetyCopy& b) { return a.name < b.name; });
  return copies;
}

std::string pending_restore(const platform::fs::PathMap& paths, const std::string& percorso_base) {
  const stdfs::path journal = paths.to_host(percorso_base + kJournal);
  if (!stdfs::exists(journal)) return "";
  return read_journal(journal)["from"];
}

RestoreResult restore_safety_copy(const platform::fs::PathMap& paths,
                                  const std::string& percorso_base, const std::string& name,
                                  const platform::os::LocalDateTime& now) {
  const stdfs::path base = paths.to_host(percorso_base);
  const stdfs::path journal_file = base / kJournal;
  const stdfs::path staging = base / kStaging;
  const stdfs::path data = child(base, "dati");

  if (!restorable(name) || name.find_first_of("/\\") != std::string::npos) {
    throw platform::Error(platform::err::kPathNotFound,
                          "'" + name + "' is not a safety copy: its name begins with neither " +
                              kSafetyCopyPrefix + " nor " + kKeptDataPrefix);
  }
  Journal journal = read_journal(journal_file);
  if (!journal.empty() && lower(journal["from"]) != lower(name)) {
    throw platform::Error(platform::err::kPermissionDenied,
                          "the restore of " + journal["from"] +
                              " was interrupted: run restore --from " + journal["from"] +
                              " to complete it first");
  }
  const stdfs::path copy = child(base, name);
  struct stat st;
  if (::stat(copy.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw platform::Error(platform::err::kPathNotFound,
                          "there is no safety copy " + name + " beside the data folder");
  }

  if (journal.empty()) {
    journal["from"] = copy.filename().string();
    journal["kept"] = std::string(kKeptDataPrefix) + two(now.day) + two(now.month) +
                      std::to_string(now.year) + "_" + two(now.hour) + two(now.minute) +
                      two(now.second);
    write_journal(paths, percorso_base, journal);
  }
  const stdfs::path kept = base / journal["kept"];
  const std::string staged = journal["staged"];

  const bool swapped = !staged.empty() && platform::fs::folder_identity(data) == staged;
  if (!swapped) {
    const bool ready = !staged.empty() && platform::fs::folder_identity(staging) == staged;
    if (!ready) {
      // Start the copy over: what a kill left of it is incomplete.
      std::error_code ec;
      stdfs::remove_all(staging, ec);
      if (ec)
        throw platform::Error(platform::err::kPathFileAccess, "cannot remove " + staging.string());
      platform::fs::copy_tree(copy, staging, [](std::uint64_t done, std::uint64_t total) {
        if (done * 2 >= total) crash_point("copying");
      });
      crash_point("copied");
      platform::fs::copy_tree_metadata(copy, staging);
      journal["staged"] = platform::fs::folder_identity(staging);
      write_journal(paths, percorso_base, journal);
      crash_point("staged");
    }
    if (!stdfs::exists(data)) {
      // No data folder (or the fallback below was cut short): the staged
      // copy takes its place.
      platform::fs::rename_entry(staging, data);
    } else if (!platform::fs::exchange_folders(staging, data)) {
      // A file system that cannot swap: two renames, the journal completing
      // them after a kill.
      platform::fs::rename_entry(data, kept);
      platform::fs::rename_entry(staging, data);
    }
    crash_point("swapped");
  }
  RestoreResult result;
  if (stdfs::exists(staging)) platform::fs::rename_entry(staging, kept);
  if (stdfs::exists(kept)) result.kept = kept.filename().string();
  crash_point("kept");
  std::error_code ec;
  stdfs::remove(journal_file, ec);
  return result;
}

}  // namespace riapri::archive
