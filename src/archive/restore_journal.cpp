#include <algorithm>
#include <cstdint>

#include "archive/restore.h"
#include "archive/restore_parts.h"
#include "platform/os/translation.h"

namespace riapri::archive {

namespace detail {

namespace {

// Far larger than any journal riapri writes.
constexpr std::uint64_t kJournalLimit = 1 << 20;

}  // namespace

Journal parse_journal(const std::string& text) {
  Journal j;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = text.find('\n', at);
    std::string line = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? text.size() : end + 1;
    // Every '\r' at a line's end goes, not only a CRLF's: a value never ends
    // with one, so what journal_text writes for it reads back the same.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    const auto eq = line.find('=');
    if (eq != std::string::npos) j[line.substr(0, eq)] = line.substr(eq + 1);
  }
  return j;
}

std::string journal_text(const Journal& j) {
  std::string text;
  for (const auto& [k, v] : j) text += k + "=" + v + "\n";
  return text;
}

namespace {

Journal read_journal(Host& host, const stdfs::path& file) {
  return parse_journal(host.read_file(file, kJournalLimit).text);
}

}  // namespace

void write_journal(Host& host, const stdfs::path& file, const Journal& j) {
  host.replace_file(file, journal_text(j));
}

void remove_journal(Host& host, const stdfs::path& file) { host.remove_file(file); }

// The first of `parts`, then its next numbers, that nothing under `base`
// holds, in any case.
std::string free_name(Host& host, const stdfs::path& base, layout::FolderName parts) {
  for (;; ++parts.number) {
    const std::string name = layout::folder_name(parts);
    if (spellings(host, base, name).empty()) return name;
  }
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

namespace {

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

}  // namespace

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
  if (!plain_name(staging) || !layout::written_folder_name(staging, layout::FolderKind::Staging)) {
    return fill_in(
        tr("'staging' is not the name of an unfinished copy beside the data folder: {1}"),
        {staging});
  }
  if (!kept.empty() &&
      (!plain_name(kept) || !layout::written_folder_name(kept, layout::FolderKind::SetAside))) {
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

namespace {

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

}  // namespace

// Renames the former data folder, now at `from`, to a free kept name,
// recording the name in the journal before each attempt.
std::string keep_former(Host& host, Layout& l, const stdfs::path& from) {
  for (int attempt = 0;; ++attempt) {
    std::string name = l.journal["kept"];
    if (name.empty() || attempt > 0 || exists_entry(host, l.base / name)) {
      const layout::FolderName undated{layout::FolderKind::SetAside, "", "",
                                       std::string(layout::kUndatedSetAside)};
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

}  // namespace detail

using namespace detail;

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
  return fill_in(tr("a restore is pending since {1}: run `riapri restore` to complete or undo it"),
                 {pending->since.empty() ? "?" : pending->since});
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

}  // namespace riapri::archive
