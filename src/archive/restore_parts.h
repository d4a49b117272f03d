#pragma once

// What the restore's parts share: the names of the folders and the journal
// beside the data folder, and the journal itself. The listing is in
// restore_listing.cpp, the journal and the settling of a pending restore in
// restore_journal.cpp, the job in restore.cpp.

#include <filesystem>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "layout/names.h"
#include "platform/fs/host.h"
#include "platform/os/clock.h"
#include "platform/os/error.h"

namespace riapri::archive::detail {

namespace stdfs = std::filesystem;
using platform::fs::Host;

// Beside the data folder while a restore works: the journal, and the copy
// being made (its name gets the job's date and time, and a number when
// that is taken; layout/names makes and parses it).
inline const std::string kJournal(layout::kRestoreJournal);
inline const std::string kDataName(layout::kDataFolder);

bool all_digits(const std::string& s);
// A name a restore can take: a safety copy's or a set-aside data folder's.
bool restorable(const std::string& name);
// Two digits, "07".
std::string two(int v);
// The entries of `folder` whose name is `name` without regard to case.
std::vector<std::string> spellings(Host& host, const stdfs::path& folder, const std::string& name);
inline bool exists_entry(Host& host, const stdfs::path& p) { return host.status(p).exists(); }

[[noreturn]] inline void refuse(long number, const std::string& why) {
  throw platform::Error(number, why);
}

// Where a safety copy's or set-aside folder's name sorts in the listing
// (safety copies first, then by date, time and the number of a later copy
// of the same day, then whatever follows).
std::tuple<int, std::string, std::string, int, std::string> order_of(const std::string& name);

// The journal: key=value lines, written whole under a temporary name,
// synced, then renamed over the last one.
using Journal = std::map<std::string, std::string>;

// The journal's text read back, and the text written for it.
Journal parse_journal(const std::string& text);
std::string journal_text(const Journal& j);
// Why the journal `j` is not one a restore wrote, "" when it is: each name
// in it a single plain component of the shape a restore gives it, each
// identity a device and an inode.
std::string journal_fault(const Journal& j);

void write_journal(Host& host, const stdfs::path& file, const Journal& j);
void remove_journal(Host& host, const stdfs::path& file);

// The first of `parts`, then its next numbers, that nothing under `base`
// holds, in any case.
std::string free_name(Host& host, const stdfs::path& base, layout::FolderName parts);

// Removes the unfinished copy `staging` of a job when it is the folder the
// journal recorded (`staged`, its identity): its content is what the job
// copied there. A folder made but not yet recorded goes only when empty.
// Returns false when something stays.
bool remove_staging(Host& host, const stdfs::path& staging, const std::string& staged);

// Where a pending restore's folders stand.
struct Layout {
  stdfs::path base, journal_file, data, staging, kept;
  Journal journal;
  std::string d;  // identities now: data folder, staging, kept
  std::string s;
  std::string k;
  std::string invalid;  // why the journal is not one a restore wrote, "" when it is
};

// Renames the former data folder, now at `from`, to a free kept name,
// recording the name in the journal before each attempt.
std::string keep_former(Host& host, Layout& l, const stdfs::path& from);

}  // namespace riapri::archive::detail
