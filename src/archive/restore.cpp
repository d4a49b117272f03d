#include "archive/restore.h"

#include <algorithm>
#include <cstdint>

#include "archive/restore_parts.h"
#include "platform/fs/archive_in_use.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

namespace riapri::archive {

using namespace detail;

namespace {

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

// Whether `data` is now the copy this job made (`staged`, its identity):
// a folder, not a link or another folder put under the copy's name
// meanwhile.
bool is_staged(Host& host, const stdfs::path& data, const std::string& staged) {
  const platform::fs::EntryStatus st = host.status(data);
  return st.is_folder() && !staged.empty() && host.folder_identity(data) == staged;
}

}  // namespace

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
  l.journal["kept"] =
      layout::folder_name(layout::stamped_folder(layout::FolderKind::SetAside, now));
  // A folder name of this job alone: mkdir refuses one that exists.
  const layout::FolderName stem = layout::stamped_folder(layout::FolderKind::Staging, now);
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
