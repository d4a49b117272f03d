#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/os/clock.h"

namespace riapri::archive {

// A folder beside the data folder that can be put back as the data folder:
// a safety copy ("Copia_dati_ddmmyyyy", then "_2", "_3" ... for the later
// runs of the same day) or a data folder a restore set aside
// ("dati_prima_del_ripristino_ddmmyyyy_hhmmss", with "_2" ... when taken).
struct SafetyCopy {
  std::string name;
  std::string date;                // dd/mm/yyyy from the name, "" when it has none
  std::string made;                // dd/mm/yyyy hh:mm when the folder was made, "" unknown
  std::uint64_t bytes = 0;         // of the files it holds
  std::vector<std::string> years;  // "Azienda_1 2023", one per company year held
};

// The folders (never links) under `percorso_base` that a restore can take:
// safety copies first, by date and then by their number within the day,
// then the folders restores set aside, by date and time.
std::vector<SafetyCopy> list_safety_copies(platform::fs::FileSystem& fs,
                                           const std::string& percorso_base);

// Checks, changing nothing, that `name` can be restored now: exactly a name
// list_safety_copies gives (no case twin beside it, no link), holding only
// folders, files and links, with room for its copy beside the data folder;
// and that the data folder is a plain folder of this file system (not a
// link, not a mount point). Throws platform::Error saying what is wrong and
// what to do.
void check_restore(platform::fs::FileSystem& fs, const std::string& percorso_base,
                   const std::string& name);

// Where a restore stands.
struct RestoreResult {
  std::string kept;  // name of the former data folder, "" when there was none
};

// Puts the folder `name` back as the data folder of `percorso_base`; the
// caller holds the installation lock. The folder itself is only read. Its
// content is first copied beside the data folder under a name of this job
// (files, modes, owners, times); then, after a last look that no file of
// the data folder is open or was changed since the copy began, swapped with
// the data folder in one step where the file system can. The former data
// folder is renamed "dati_prima_del_ripristino_" + the date and time of
// `now` (a number added when taken); it is never deleted. A journal beside
// them records each step, so that a restore cut short by a kill is finished
// or undone by settle_pending_restore. A restore that fails before the swap
// removes what it made, journal included, and throws platform::Error saying
// why; nothing else is changed.
RestoreResult restore_safety_copy(platform::fs::FileSystem& fs, const std::string& percorso_base,
                                  const std::string& name, const platform::os::LocalDateTime& now);

// A restore left unfinished (killed, or the machine stopped).
struct PendingRestore {
  std::string from;           // the folder it restores
  std::string since;          // dd/mm/yyyy hh:mm:ss when it began
  bool swapped = false;       // the data folder is already the restored copy
  bool settleable = true;     // the folders are as the journal left them
  bool journal_valid = true;  // false: the journal names what no restore makes; it is left alone
  std::string settling;       // what settle_pending_restore will do, in words
};

// The restore left unfinished beside the data folder, if any. A journal
// whose names are not single plain names of the shapes a restore writes
// (`riapri_ripristino_in_corso_<stamp>`, `dati_prima_del_ripristino_<stamp>`)
// is not followed: it comes back not settleable, with its path and what is
// wrong in `settling`.
std::optional<PendingRestore> find_pending_restore(platform::fs::FileSystem& fs,
                                                   const std::string& percorso_base);

// The folder the pending restore restores; "" when none is pending.
std::string pending_restore(platform::fs::FileSystem& fs, const std::string& percorso_base);

// "" when no restore is pending; else why the installation may not be
// changed: "a restore is pending since …: run `riapri restore` to complete
// or undo it", or, for a journal no restore wrote, what is wrong with it.
std::string pending_restore_refusal(platform::fs::FileSystem& fs, const std::string& percorso_base);

// How a pending restore ended.
struct SettledRestore {
  bool completed = false;  // true: the restore was finished; false: undone
  std::string from;
  std::string kept;  // completed: the former data folder's name
};

// Finishes the pending restore when its swap was made (the former data
// folder then gets its kept name), else undoes it (the former data folder
// back as the data folder, the unfinished copy removed). Only what the job
// itself made is removed. The caller holds the installation lock. Throws
// platform::Error, changing nothing, when the folders are not as the
// journal says (the journal stays).
SettledRestore settle_pending_restore(platform::fs::FileSystem& fs,
                                      const std::string& percorso_base);

}  // namespace riapri::archive
