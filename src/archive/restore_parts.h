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

#include "platform/fs/host.h"
#include "platform/os/clock.h"
#include "platform/os/error.h"

namespace riapri::archive::detail {

namespace stdfs = std::filesystem;
using platform::fs::Host;

// Beside the data folder while a restore works: the journal, and the copy
// being made (its name gets the job's date and time, and a number when
// that is taken).
inline constexpr const char* kJournal = "riapri_ripristino_in_corso.txt";
inline constexpr const char* kStagingPrefix = "riapri_ripristino_in_corso_";
inline constexpr const char* kDataName = "dati";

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

// What a safety copy's or set-aside folder's name says: its date as
// dd/mm/yyyy ("" when it has none), and where it sorts in the listing
// (safety copies first, then by date, time and the number of a later copy
// of the same day, then whatever follows).
std::string date_of(const std::string& name);
std::tuple<int, std::string, std::string, long, std::string> order_of(const std::string& name);

// ddmmyyyy_hhmmss of `t`: the stamp of the folders a restore makes.
std::string stamp_text(const platform::os::LocalDateTime& t);

// The journal: key=value lines, written whole under a temporary name,
// synced, then renamed over the last one.
using Journal = std::map<std::string, std::string>;

// The journal's text read back, and the text written for it.
Journal parse_journal(const std::string& text);
std::string journal_text(const Journal& j);
// The name of an unfinished copy as a restore makes it
// (riapri_ripristino_in_corso_ddmmyyyy_hhmmss[_N]).
bool staging_name(const std::string& s);
// The name a restore gives the former data folder
// (dati_prima_del_ripristino_ddmmyyyy_hhmmss[_N], or _ripristino[_N]).
bool kept_name(const std::string& s);
// Why the journal `j` is not one a restore wrote, "" when it is: each name
// in it a single plain component of the shape a restore gives it, each
// identity a device and an inode.
std::string journal_fault(const Journal& j);

void write_journal(Host& host, const stdfs::path& file, const Journal& j);
void remove_journal(Host& host, const stdfs::path& file);

// `stem`, or `stem` + "_2", "_3" ... : the first name nothing under `base`
// holds, in any case.
std::string free_name(Host& host, const stdfs::path& base, const std::string& stem);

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
