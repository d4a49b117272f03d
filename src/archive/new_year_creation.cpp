#include "archive/new_year_creation.h"

#include <exception>

#include "archive/company_discovery.h"
#include "layout/installation_layout.h"
#include "platform/db/archive_snapshot.h"
#include "platform/db/connection.h"
#include "platform/fs/file_system.h"
#include "platform/os/error.h"
#include "window/procedure_error.h"

namespace riapri::archive {

namespace {

// Runs `step`; a path-not-found error is passed over (returns false),
// anything else propagates.
template <typename Step>
bool passing_over_path_not_found(Step&& step) {
  try {
    step();
    return true;
  } catch (const platform::Error& e) {
    if (e.number() != platform::err::kPathNotFound) throw;
    return false;
  }
}

// Rolls back a journal that a crash left beside company n's new-year
// archive: opening the archive does it. Copied over without that, the
// journal would be played back into the fresh copy on its next open and
// corrupt it wherever the closing year changed since.
void recover_new_year_archive(window::Form& form, int n, int next) {
  const std::string folder = layout::year_folder_destination(form.PercorsoBase, n, next);
  if (form.fs().dir(folder + "\\dati.mdb-journal", platform::fs::kAttrNormal).empty()) return;
  try {
    platform::db::Connection archive(form.paths());
    archive.open(layout::company_connection_string(form.env().settings, form.PercorsoBase,
                                                   layout::company_folder_name(n), next,
                                                   form.PercorsoMdw));
    archive.close();
  } catch (const platform::Error&) {
    // An archive that cannot be opened is replaced whole by the copy.
  }
}

}  // namespace

bool CREO_NUOVO_ANNO(window::Form& form, window::Shell& shell, CreatedCompanies& created) {
  created.fill(false);
  try {
    const int closing = form.env().years.closing;
    const int next = form.env().years.next();
    form.set_progress("CREAZIONE NUOVI ARCHIVI IN CORSO...");
    shell.set_pointer(window::Pointer::Hourglass);
    platform::db::ArchiveSnapshots snapshots;  // each archive copied in one committed state
    for (int n = 1; n < static_cast<int>(form.ElencoAziende.size()); ++n) {
      if (!slot_is_active(form.ElencoAziende[n])) continue;
      shell.do_events();
      recover_new_year_archive(form, n, next);
      created[n] = passing_over_path_not_found([&] {
        form.fs().copy_folder(
            layout::year_folder_source(form.PercorsoBase, n, closing),
            layout::year_folder_destination(form.PercorsoBase, n, next),
            [&shell](std::uint64_t done, std::uint64_t total) { shell.copy_progress(done, total); },
            &snapshots);
      });
    }
    form.set_progress("");
    shell.set_pointer(window::Pointer::Default);
    return true;
  } catch (const std::exception& e) {
    window::report_procedure_error(shell, e, "CREO_NUOVO_ANNO");
    return false;
  }
}

}  // namespace riapri::archive
