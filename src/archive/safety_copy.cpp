#include "archive/safety_copy.h"

#include <exception>

#include "layout/installation_layout.h"
#include "platform/db/archive_snapshot.h"
#include "window/procedure_error.h"

namespace riapri::archive {

bool COPIO_CARTELLA_SALVATAGGIO(window::Form& form, window::Shell& shell,
                                std::string CartellaDaCopiare) {
  try {
    const std::string destination =
        layout::safety_copy_folder(form.PercorsoBase, form.env().clock->now());
    form.set_progress("BACKUP DI SICUREZZA DEGLI ARCHIVI IN CORSO...");
    shell.set_pointer(window::Pointer::Hourglass);
    shell.do_events();
    // Each archive is copied in one committed state, and the copy takes its
    // name only when whole.
    platform::db::ArchiveSnapshots snapshots;
    form.fs().copy_folder_whole(
        CartellaDaCopiare, destination,
        [&shell](std::uint64_t done, std::uint64_t total) { shell.copy_progress(done, total); },
        &snapshots);
    form.set_progress("");
    shell.set_pointer(window::Pointer::Default);
    return true;
  } catch (const std::exception& e) {
    window::report_procedure_error(shell, e, "COPIO_CARTELLA");
    return false;
  }
}

}  // namespace riapri::archive
