#include "archive/restore.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <map>
#include <system_error>
#include <tuple>

#include "layout/names.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/case_fold.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

namespace riapri::archive {

namespace stdfs = std::filesystem;
using platform::fs::Host;

namespace {

using layout::FolderKind;
using layout::FolderName;

const std::string kJournal(layout::kRestoreJournal);
const std::string kDataName(layout::kDataFolder);

bool same(const std::string& a, const std::string& b) { return platform::fs::same_name(a, b); }

// A folder a restore can put back: a safety copy or a former data folder.
bool restorable(const std::string& name) {
  const auto parts = layout::parse_folder_name(name);
  return parts && parts->kind != FolderKind::Staging;
}

bool all_digits(const std::string& s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return std::isdigit(static_cast<unsigned char>(c));
  });
}

// Where a name sorts in the listing: safety copies before the folders
// restores set aside; then by date, by time (set-aside folders) and by
// the number a later copy of the same day carries.
std::tuple<int, std::string, std::string, int, std::string> order_of(const std::string& name) {
  const FolderName p = layout::parse_folder_name(name).value_or(FolderName{});
  const std::string date =
      p.date.empty() ? "" : p.date.substr(4) + p.date.substr(2, 2) + p.date.substr(0, 2);
  return {p.kind == FolderKind::SafetyCopy ? 0 : 1, date, p.time, p.number, p.rest};
}

// The names in `folder`, none when it cannot be read.
std::vector<std::string> names_in(Host& host, const stdfs::path& folder) {
  return host.list(folder).value_or(std::vector<std::string>());
}

// The entry of `folder` named `name` without regard to case, or `folder` / name.
stdfs::path child(Host& host, const stdfs::path& folder, const std::string& name) {
  for (const auto& n : names_in(host, folder)) {
    if (same(n, name)) return folder / n;
  }
  return folder / name;
}

// "Azienda_N yyyy" for each year folder holding an archive.
std::vector<std::string> years_of(Host& host, const stdfs::path& folder) {
  std::vector<std::string> years;
  const stdfs::path tree = child(host, folder, std::string(layout::kCompaniesFolder));
  std::vector<std::string> companies = names_in(host, tree);
  std::sort(companies.begin(), companies.end());
  for (const auto& company : companies) {
    std::vector<std::string> found;
    for (const auto& name : names_in(host, tree / company)) {
      if (all_digits(name) &&
          host.status(child(host, tree / company / name, std::string(layout::kArchiveFile)), true)
              .exists()) {
        found.push_back(name);
      }
    }
    std::sort(found.begin(), found.end());
    for (const auto& y : found) years.push_back(company + " " + y);
  }
  return years;
}

std::string two(int v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02d", v);
  return b;
}

// dd/mm/yyyy hh:mm of the time a folder was made (its birth time where the
// file system keeps one, else its last change).
std::string made_text(Host& host, const stdfs::path& folder) {
  const platform::fs::EntryStatus st = host.status(folder);
  if (!st.exists()) return "";
  const std::time_t t = static_cast<std::time_t>(st.made);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "";
  return two(local.tm_mday) + "/" + two(local.tm_mon + 1) + "/" +
         std::to_string(local.tm_year + 1900) + " " + two(local.tm_hour) + ":" + two(local.tm_min);
}

// The entries of `folder` whose name is `name` without regard to case.
std::vector<std::string> spellings(Host& host, const stdfs::path& folder, const std::string& name) {
  std::vector<std::string> found;
  for (const auto& n : names_in(host, folder)) {
    if (same(n, name)) found.push_back(n);
  }
  std::sort(found.begin(), found.end());
  return found;
}

bool exists_entry(Host& host, const stdfs::path& p) { return host.status(p).exists(); }

[[noreturn]] void refuse(long number, const std::string& why) {
  throw platform::Error(number, why);
}

// The journal: key=value lines, written whole under a temporary name,
// synced, then renamed over the last one.
using Journal = std::map<std::string, std::string>;

// Far larger than any journal riapri writes.
constexpr std::uint64_t kJournalLimit = 1 << 20;

Journal read_journal(Host& host, const stdfs::path& file) {
  Journal j;
  const std::string text = host.read_file(file, kJournalLimit).text;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) j[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return j;
}

void write_journal(Host& host, const stdfs::path& file, const Journal& j) {
  std::string text;
  for (const auto& [k, v] : j) text += k + "=" + v + "\n";
  host.replace_file(file, text);
}

void remove_journal(Host& host, const stdfs::path& file) { host.remove_file(file); }

// The first of `parts`, then its next numbers, that nothing under `base`
// holds, in any case.
std::string free_name(Host& host, const stdfs::path& base, FolderName parts) {
  for (;; ++parts.number) {
    const std::string name = layout::folder_name(parts);
    if (spellings(host, base, name).empty()) return name;
  }
}

// Why the data folder may not be replaced now, "" when it may: an archive
// under it that a program holds, or any file under it open in a process.
std::string data_in_use(Host& host, const stdfs::path& data) {
  const auto held = host.archives_in_use(data);
  if (!held.empty()) {
    return fill_in(
        tr("the archive {1} is in use ({2})"),
        {held.front().archive.string(), platform::fs::describe_archive_use(held.front().use)});
  }
  if (const auto open = host.file_open_under(data)) {
    return fill_in(tr("{1} is open in process {2}"),
                   {open->file.string(), std::to_string(open->pid)});
  }
  return "";
}

// What a data folder holds: every entry below it as tree_state gives it,
// the folder's own times left out (renaming the folder changes them).
std::string content_state(Host& host, const stdfs::path& folder) {
  const std::string state = host.tree_state(folder);
  const std::size_t first = state.find('\n');
  return first == std::string::npos ? state : state.substr(first + 1);
}

// Why the data folder `data`, now at `folder`, may not be replaced:
// anything in it changed since it held `before`, an archive held or any
// file open; "" when none is.
std::string used_since(Host& host, const stdfs::path& folder, const std::string& before,
                       const stdfs::path& data) {
  if (content_state(host, folder) != before) {
    return fill_in(tr("the data folder {1} changed while the copy was made"), {data.string()});
  }
  return data_in_use(host, folder);
}

// The data folder of `base` (host path), refused when it is not a plain
// folder of the installation's file system.
stdfs::path data_folder_of(Host& host, const stdfs::path& base) {
  const std::vector<std::string> names = spellings(host, base, kDataName);
  if (names.size() > 1) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("the installation holds both {1} and {2}, names that differ only in case: "
                      "it is not clear which is the data folder"),
                   {names[0], names[1]}));
  }
  const stdfs::path data = base / (names.empty() ? std::string(kDataName) : names.front());
  const platform::fs::EntryStatus st = host.status(data);
  if (!st.exists()) return data;
  if (st.is_link()) {
    const std::string target = host.link_target(data);
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("the data folder {1} is a link to {2}: a restore here would replace the "
                      "link with a local folder that the other workstations do not see; run the "
                      "restore on the machine that holds the folder"),
                   {data.string(), target}));
  }
  if (!st.is_folder()) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("the data folder {1} is not a folder"), {data.string()}));
  }
  if (host.is_mount_point(data)) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("the data folder {1} is a mount point: it cannot be set aside and "
                      "replaced from here; run the restore on the machine that holds the folder"),
                   {data.string()}));
  }
  return data;
}

std::string since_text(const platform::os::LocalDateTime& t) {
  return two(t.day) + "/" + two(t.month) + "/" + std::to_string(t.year) + " " + two(t.hour) + ":" +
         two(t.minute) + ":" + two(t.second);
}

// Removes the unfinished copy `staging` of a job when it is the folder the
// journal recorded (`staged`, its identity): its content is what the job
// copied there. A folder made but not yet recorded goes only when empty.
// Returns false when something stays.
bool remove_staging(Host& host, const stdfs::path& staging, const std::string& staged) {
  if (!exists_entry(host, staging)) return true;
  if (!staged.empty() && host.folder_identity(staging) == staged) return host.remove_tree(staging);
  return host.remove_empty_folder(staging);
}

// Whether `data` is now the copy this job made (`staged`, its identity):
// a folder, not a link or another folder put under the copy's name
// meanwhile.
bool is_staged(Host& host, const stdfs::path& data, const std::string& staged) {
  const platform::fs::EntryStatus st = host.status(data);
  return st.is_folder() && !staged.empty() && host.folder_identity(data) == staged;
}

// Where a pending restore's folders stand.
struct Layout {
  stdfs::path base, journal_file, data, staging, kept;
  Journal journal;
  std::string d;  // identities now: data folder, staging, kept
  std::string s;
  std::string k;
  std::string invalid;  // why the journal is not one a restore wrote, "" when it is
};

// A single plain name: no separator, no drive, not "." or "..", nothing
// that is not printable.
bool plain_name(const std::string& s) {
  if (s.empty() || s == "." || s == "..") return false;
  return std::none_of(s.begin(), s.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7f || c == '/' || c == '\\' || c == ':';
  });
}

// "device:inode", as folder_identity gives it.
bool identity_text(const std::string& s) {
  const auto colon = s.find(':');
  return colon != std::string::npos && all_digits(s.substr(0, colon)) &&
         all_digits(s.substr(colon + 1));
}

// Why the journal `j` is not one a restore wrote, "" when it is: each name
// in it a single plain component of the shape a restore gives it, each
// identity a device and an inode.
std::string journal_fault(const Journal& j) {
  const auto value = [&j](const char* key) {
    const auto at = j.find(key);
    return at == j.end() ? std::string() : at->second;
  };
  const std::string from = value("from"), staging = value("staging"), kept = value("kept");
  if (!plain_name(from) || !restorable(from)) {
    return fill_in(tr("'from' is not the name of a safety copy: {1}"), {from});
  }
  if (!plain_name(staging) || !layout::written_folder_name(staging, FolderKind::Staging)) {
    return fill_in(
        tr("'staging' is not the name of an unfinished copy beside the data folder: {1}"),
        {staging});
  }
  if (!kept.empty() &&
      (!plain_name(kept) || !layout::written_folder_name(kept, FolderKind::SetAside))) {
    return fill_in(tr("'kept' is not the name of a former data folder: {1}"), {kept});
  }
  for (const char* key : {"data", "staged"}) {
    const std::string v = value(key);
    if (!v.empty() && !identity_text(v)) {
      return fill_in(tr("'{1}' is not a folder's identity: {2}"), {key, v});
    }
  }
  return "";
}

Layout look(Host& host, const stdfs::path& base) {
  Layout l;
  l.base = base;
  l.journal_file = base / kJournal;
  l.journal = read_journal(host, l.journal_file);
  const std::vector<std::string> names = spellings(host, base, kDataName);
  l.data = base / (names.size() == 1 ? names.front() : std::string(kDataName));
  l.d = host.folder_identity(l.data);
  // Nothing the journal names is looked at, let alone moved or removed,
  // unless every name in it is one a restore gives, beside the data folder.
  if (host.status(l.journal_file).is_link()) {
    l.invalid = tr("it is a link");
    return l;
  }
  l.invalid = journal_fault(l.journal);
  if (!l.invalid.empty()) return l;
  l.staging = base / l.journal["staging"];
  l.kept = l.journal["kept"].empty() ? stdfs::path() : base / l.journal["kept"];
  for (const stdfs::path& named : {l.staging, l.kept}) {
    if (named.empty()) continue;
    const platform::fs::EntryStatus st = host.status(named);
    if (st.exists() && !st.is_folder()) {
      l.invalid = fill_in(st.is_link() ? tr("{1} is a link, not a folder a restore made")
                                       : tr("{1} is not a folder a restore made"),
                          {named.string()});
      return l;
    }
  }
  if (!l.journal["staging"].empty()) l.s = host.folder_identity(l.staging);
  if (!l.kept.empty()) l.k = host.folder_identity(l.kept);
  return l;
}

// Renames the former data folder, now at `from`, to a free kept name,
// recording the name in the journal before each attempt.
std::string keep_former(Host& host, Layout& l, const stdfs::path& from) {
  for (int attempt = 0;; ++attempt) {
    std::string name = l.journal["kept"];
    if (name.empty() || attempt > 0 || exists_entry(host, l.base / name)) {
      FolderName undated{FolderKind::SetAside, "", "", std::string(layout::kUndatedSetAside)};
      name = free_name(host, l.base, layout::parse_folder_name(name).value_or(undated));
    }
    l.journal["kept"] = name;
    write_journal(host, l.journal_file, l.journal);
    try {
      host.rename(from, l.base / name);
      return name;
    } catch (const platform::Error&) {
      if (!exists_entry(host, l.base / name) || attempt > 100)
        throw;  // not a clash: a real failure
    }
  }
}

}  // namespace

std::vector<SafetyCopy> list_safety_copies(platform::fs::FileSystem& fs,
                                           const std::string& percorso_base) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  std::vector<SafetyCopy> copies;
  for (const auto& name : names_in(host, base)) {
    const stdfs::path folder = base / name;
    if (!restorable(name) || !host.status(folder).is_folder()) continue;
    copies.push_back({name, layout::parse_folder_name(name)->date_text(), made_text(host, folder),
                      host.tree_bytes(folder), years_of(host, folder)});
  }
  std::sort(copies.begin(), copies.end(), [](const SafetyCopy& a, const SafetyCopy& b) {
    const auto oa = order_of(a.name), ob = order_of(b.name);
    return oa != ob ? oa < ob : a.name < b.name;
  });
  return copies;
}

void check_restore(platform::fs::FileSystem& fs, const std::string& percorso_base,
                   const std::string& name) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  if (name.empty() || name == "." || name == ".." ||
      name.find_first_of("/\\") != std::string::npos || !restorable(name)) {
    refuse(platform::err::kPathNotFound,
           fill_in(tr("'{1}' is not the name of a safety copy: it is a folder beside the data "
                      "folder whose name begins with {2} or {3}; `riapri restore` lists the "
                      "folders it can put back"),
                   {name, layout::kSafetyCopyPrefix, layout::kSetAsidePrefix}));
  }
  const std::vector<std::string> names = spellings(host, base, name);
  const bool exact = std::find(names.begin(), names.end(), name) != names.end();
  if (!exact) {
    if (names.empty()) {
      refuse(
          platform::err::kPathNotFound,
          fill_in(tr("there is no safety copy {1} beside the data folder; `riapri restore` lists "
                     "the folders it can put back"),
                  {name}));
    }
    refuse(platform::err::kPathNotFound,
           fill_in(tr("there is no safety copy {1} beside the data folder, only {2}: names are "
                      "taken exactly as listed"),
                   {name, names.front()}));
  }
  const stdfs::path copy = base / name;
  const platform::fs::EntryStatus st = host.status(copy);
  if (!st.exists()) {
    refuse(platform::err::kPathNotFound,
           fill_in(tr("there is no safety copy {1} beside the data folder; `riapri restore` lists "
                      "the folders it can put back"),
                   {name}));
  }
  if (st.is_link()) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("{1} is a link, not a safety copy: restore takes only the folders it lists"),
                   {name}));
  }
  if (!st.is_folder()) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("{1} is not a folder, not a safety copy"), {name}));
  }
  if (names.size() > 1) {
    const std::string twin = names.front() == name ? names.back() : names.front();
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("{1} and {2} differ only in case: it is not clear which one to restore; "
                      "rename one of them"),
                   {name, twin}));
  }
  const stdfs::path data = data_folder_of(host, base);
  // Only what a copy of riapri holds: folders, files and links.
  if (const auto odd = host.odd_entries(copy); !odd.empty()) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("{1} holds {2}, which is neither a file, a folder nor a link: it is not "
                      "a copy riapri made"),
                   {name, odd.front().string()}));
  }
  const std::uint64_t bytes = host.tree_bytes(copy);
  if (const auto space = host.space(base)) {
    if (space->free < bytes) {
      refuse(platform::err::kDiskFull,
             fill_in(tr("not enough free space beside {1} for the copy of {2}: {3} bytes "
                        "needed, {4} free"),
                     {data.string(), name, std::to_string(bytes), std::to_string(space->free)}));
    }
  }
}

std::optional<PendingRestore> find_pending_restore(platform::fs::FileSystem& fs,
                                                   const std::string& percorso_base) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  if (!exists_entry(host, base / kJournal)) return std::nullopt;
  Layout l = look(host, base);
  PendingRestore p;
  p.from = l.journal["from"];
  p.since = l.journal["since"];
  if (!l.invalid.empty()) {
    p.settleable = false;
    p.journal_valid = false;
    p.settling = fill_in(tr("the restore journal {1} is not one riapri wrote ({2}); riapri "
                            "leaves it and every folder as they are: check what it names, then "
                            "remove it by hand"),
                         {l.journal_file.string(), l.invalid});
    return p;
  }
  const std::string& data = l.journal["data"];
  const std::string& staged = l.journal["staged"];
  const std::string dati = l.data.string();
  if (!staged.empty() && l.d == staged) {
    p.swapped = true;
    p.settling = fill_in(
        tr("the data folder {1} is already the copy of {2}; completing the restore keeps the "
           "former data folder beside it as {3}"),
        {dati, p.from,
         l.journal["kept"].empty() ? std::string(layout::kSetAsidePrefix) + "…"
                                   : l.journal["kept"]});
  } else if (l.d == data) {
    p.settling = fill_in(tr("the data folder {1} was not replaced; undoing the restore removes "
                            "its unfinished copy {2} and changes nothing else"),
                         {dati, l.staging.string()});
  } else if (l.d.empty() && !data.empty() && l.k == data) {
    p.settling = fill_in(tr("the former data folder is under {1}; undoing the restore puts it "
                            "back as {2} and removes the unfinished copy {3}"),
                         {l.kept.string(), dati, l.staging.string()});
  } else {
    p.settleable = false;
    p.settling = fill_in(tr("the data folder {1} is neither the one the restore began with nor "
                            "the restored copy, so riapri will not touch it; compare it with {2}, "
                            "then remove {3} by hand"),
                         {dati, l.staging.string() + (l.kept.empty() ? "" : ", " + l.kept.string()),
                          l.journal_file.string()});
  }
  return p;
}

std::string pending_restore(platform::fs::FileSystem& fs, const std::string& percorso_base) {
  const auto pending = find_pending_restore(fs, percorso_base);
  return pending ? pending->from : "";
}

std::string pending_restore_refusal(platform::fs::FileSystem& fs,
                                    const std::string& percorso_base) {
  const auto pending = find_pending_restore(fs, percorso_base);
  if (!pending) return "";
  if (!pending->journal_valid) return pending->settling;
  return "a restore is pending since " + (pending->since.empty() ? "?" : pending->since) +
         ": run `riapri restore` to complete or undo it";
}

SettledRestore settle_pending_restore(platform::fs::FileSystem& fs,
                                      const std::string& percorso_base) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  const auto pending = find_pending_restore(fs, percorso_base);
  if (!pending) refuse(platform::err::kPathNotFound, tr("no restore is pending"));
  if (!pending->settleable) refuse(platform::err::kPathFileAccess, pending->settling);
  Layout l = look(host, base);
  SettledRestore settled;
  settled.from = l.journal["from"];
  const std::string data = l.journal["data"];
  if (pending->swapped) {
    // Finish: the former data folder takes its kept name.
    if (!data.empty() && !l.s.empty() && l.s == data) {
      settled.kept = keep_former(host, l, l.staging);
    } else if (!l.k.empty() && l.k == data) {
      settled.kept = l.journal["kept"];
    }
    remove_journal(host, l.journal_file);
    settled.completed = true;
    return settled;
  }
  // Undo: the former data folder back in its place, the unfinished copy gone.
  if (l.d.empty() && !data.empty() && l.k == data) host.rename(l.kept, l.data);
  if (!remove_staging(host, l.staging, l.journal["staged"])) {
    refuse(platform::err::kPathFileAccess,
           fill_in(tr("the data folder is back as it was, but the unfinished copy {1} could not "
                      "be removed; remove it, then {2}"),
                   {l.staging.string(), l.journal_file.string()}));
  }
  remove_journal(host, l.journal_file);
  return settled;
}

RestoreResult restore_safety_copy(platform::fs::FileSystem& fs, const std::string& percorso_base,
                                  const std::string& name, const platform::os::LocalDateTime& now) {
  Host& host = fs.host();
  const stdfs::path base = fs.paths().to_host(percorso_base);
  if (const std::string pending = pending_restore_refusal(fs, percorso_base); !pending.empty()) {
    refuse(platform::err::kPermissionDenied, pending);
  }
  check_restore(fs, percorso_base, name);
  const stdfs::path copy = base / name;
  const stdfs::path data = data_folder_of(host, base);
  const bool had_data = exists_entry(host, data);
  if (had_data) {
    if (const std::string busy = data_in_use(host, data); !busy.empty()) {
      refuse(platform::err::kPermissionDenied, busy);
    }
  }
  // What the data folder holds when the copy begins: the swap goes ahead
  // only if it holds exactly that when the copy is done.
  const std::string before = had_data ? content_state(host, data) : "";

  Layout l;
  l.base = base;
  l.journal_file = base / kJournal;
  l.data = data;
  l.journal["from"] = name;
  l.journal["since"] = since_text(now);
  l.journal["data"] = had_data ? host.folder_identity(data) : "";
  l.journal["kept"] = layout::folder_name(layout::stamped_folder(FolderKind::SetAside, now));
  // A folder name of this job alone: mkdir refuses one that exists.
  const FolderName stem = layout::stamped_folder(FolderKind::Staging, now);
  for (int attempt = 0;; ++attempt) {
    l.journal["staging"] = free_name(host, base, stem);
    l.staging = base / l.journal["staging"];
    write_journal(host, l.journal_file, l.journal);
    bool made = false;
    try {
      made = host.make_folder(l.staging);
    } catch (const platform::Error&) {
      remove_journal(host, l.journal_file);
      throw;
    }
    if (made) break;
    if (attempt > 100) {
      remove_journal(host, l.journal_file);
      throw platform::Error(
          platform::err::kPathFileAccess,
          "Path/File access error: cannot make folder '" + l.staging.string() + "': it exists");
    }
  }
  l.journal["staged"] = host.folder_identity(l.staging);
  write_journal(host, l.journal_file, l.journal);

  // Anything that goes wrong before the swap leaves the installation as it
  // was: the copy made so far and the journal are removed.
  auto give_up = [&](const std::string& why) {
    const bool removed = remove_staging(host, l.staging, l.journal["staged"]);
    if (removed) remove_journal(host, l.journal_file);
    refuse(platform::err::kPathFileAccess,
           removed ? why
                   : fill_in(tr("{1}; the unfinished copy {2} could not be removed: run `riapri "
                                "restore` to undo it"),
                             {why, l.staging.string()}));
  };
  try {
    bool halfway = false;
    host.copy_tree(copy, l.staging, [&halfway](std::uint64_t done, std::uint64_t total) {
      if (!halfway && done * 2 >= total) {
        halfway = true;
        platform::os::test_point("copying");
      }
    });
    platform::os::test_point("copied");
    host.copy_metadata(copy, l.staging);
    platform::os::test_point("staged");
  } catch (const platform::Error& e) {
    give_up(fill_in(tr("the copy of {1} failed: {2}"), {name, e.description()}));
  }

  // The last look before the swap: nothing of the data folder changed
  // since the copy began, nothing of it held or open now.
  if (had_data) {
    if (const std::string busy = used_since(host, data, before, data); !busy.empty()) {
      give_up(
          fill_in(tr("{1}; nothing was swapped, run the restore again when it is free"), {busy}));
    }
    platform::os::test_point("probed");
  }

  RestoreResult result;
  std::string late;  // what a program did between the last look and the swap
  try {
    if (!had_data) {
      host.rename(l.staging, data);
    } else if (host.exchange_folders(l.staging, data)) {
      // What took the data folder's place must be the copy made: a link or
      // a folder someone put under the copy's name goes back at once.
      bool back = false;
      if (!is_staged(host, data, l.journal["staged"])) {
        late = fill_in(tr("the unfinished copy {1} was replaced by something else before the "
                          "swap"),
                       {l.staging.string()});
        if (!host.exchange_folders(l.staging, data)) refuse(platform::err::kPathFileAccess, late);
        back = true;
      } else {
        // The former data folder is now under the staging name: a program
        // that opened or changed it since the last look shows there, and
        // the swap is undone, so that its work stays in the data folder.
        late = used_since(host, l.staging, before, data);
        back = !late.empty() && host.exchange_folders(l.staging, data);
      }
      if (back) {
        platform::os::test_point("swapped back");
      } else {
        late.clear();
        platform::os::test_point("swapped");
        result.kept = keep_former(host, l, l.staging);
      }
    } else {
      // A file system that cannot swap: two renames; the journal puts the
      // former data folder back after a kill between them.
      result.kept = keep_former(host, l, data);
      late = used_since(host, l.base / result.kept, before, data);
      if (late.empty() && !is_staged(host, l.staging, l.journal["staged"])) {
        late = fill_in(tr("the unfinished copy {1} was replaced by something else before the "
                          "swap"),
                       {l.staging.string()});
      }
      if (!late.empty()) {
        host.rename(l.base / result.kept, data);
      } else {
        host.rename(l.staging, data);
        platform::os::test_point("swapped");
      }
    }
  } catch (const platform::Error& e) {
    // Where it stopped, the journal knows: `riapri restore` settles it.
    refuse(
        e.number(),
        fill_in(tr("the restore of {1} stopped: {2}; run `riapri restore` to complete or undo it"),
                {name, e.description()}));
  }
  if (!late.empty()) {
    give_up(fill_in(tr("{1}; nothing was swapped, run the restore again when it is free"), {late}));
  }
  platform::os::test_point("kept");
  remove_journal(host, l.journal_file);
  return result;
}

}  // namespace riapri::archive
