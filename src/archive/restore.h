#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/fs/path_map.h"
#include "platform/os/clock.h"

namespace riapri::archive {

// A folder beside the data folder that can be put back as the data folder:
// a safety copy ("Copia_dati_ddmmyyyy", with any suffix) or a data folder a
// restore set aside ("dati_prima_del_ripristino_ddmmyyyy_hhmmss").
struct SafetyCopy {
  std::string name;
  std::string date;                // dd/mm/yyyy from the name, "" when it has none
  std::uint64_t bytes = 0;         // of the files it holds
  std::vector<std::string> years;  // "Azienda_1 2023", one per company year held
};

inline constexpr const char* kSafetyCopyPrefix = "Copia_dati_";
inline constexpr const char* kKeptDataPrefix = "dati_prima_del_ripristino_";

// The folders under `percorso_base` that a restore can take, by name.
std::vector<SafetyCopy> list_safety_copies(const platform::fs::PathMap& paths,
                                           const std::string& percorso_base);

// Where a restore stands.
struct RestoreResult {
  std::string kept;  // name of the former data folder, "" when there was none
};

// Puts the folder `name` (one list_safety_copies gives) back as the data
// folder of `percorso_base`. The folder itself is only read. Its content is
// first copied beside the data folder (files, modes, owners, times), then
// swapped with the data folder in one step where the file system can, and
// the former data folder is renamed "dati_prima_del_ripristino_" + the date
// and time of `now`; it is never deleted. A small journal beside them
// records the work, so that after a kill at any point `dati` is the old or
// the restored folder, and calling again with the same name completes the
// job. Throws platform::Error: an unknown name, another restore pending
// (named), a failed copy or rename.
RestoreResult restore_safety_copy(const platform::fs::PathMap& paths,
                                  const std::string& percorso_base, const std::string& name,
                                  const platform::os::LocalDateTime& now);

// The restore left unfinished by a kill, by the name it restores; "" when
// none is.
std::string pending_restore(const platform::fs::PathMap& paths, const std::string& percorso_base);

}  // namespace riapri::archive
