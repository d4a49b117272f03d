#include "archive/new_year_creation.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "archive/company_discovery.h"
#include "layout/installation_layout.h"
#include "platform/db/archive_snapshot.h"
#include "platform/db/connection.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/case_fold.h"
#include "platform/fs/file_snapshot.h"
#include "platform/fs/file_system.h"
#include "platform/fs/tree_copy.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"

namespace riapri::archive {

namespace db = platform::db;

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

// Settles what a crash left beside company n's new-year archive: a journal
// is rolled back, a WAL's committed work is put into the file. Opening the
// archive does both. Copied over without that, the journal or WAL would be
// played into the fresh copy on its next open and corrupt it.
void recover_new_year_archive(const operation::Context& context, int n, int next) {
  const std::string& base = context.installation.base;
  const std::string folder = layout::year_folder_destination(base, n, next);
  const std::string file = layout::archive_in(folder);
  if (context.fs().dir(file + "-journal", platform::fs::kAttrNormal).empty() &&
      context.fs().dir(file + "-wal", platform::fs::kAttrNormal).empty()) {
    return;
  }
  try {
    // Never through a link, nor into the closing-year archive: the copy
    // replaces such an entry without opening it.
    platform::fs::require_own_archive(context.paths(), file,
                                      layout::archive_path(base, n, context.years().closing));
    platform::db::Connection archive(context.paths(), context.busy_timeout_ms());
    archive.open(layout::company_connection_string(context.settings(), base,
                                                   layout::company_folder_name(n), next,
                                                   context.installation.workgroup_folder));
    archive.close();
  } catch (const platform::Error&) {
    // An archive that cannot be opened is replaced whole by the copy.
  }
}

// True for the product's lock file, any case: the lock of an archive in
// the closing year means nothing in its copy, and a copy of it would make
// the new archive look in use.
bool is_product_lock_file(const std::string& name) {
  if (name.size() < 4) return false;
  return platform::fs::fold_case(name.substr(name.size() - 4)) == platform::fs::fold_case(".ldb");
}

// The archives' snapshots, and the product's lock files left out.
class NewYearSnapshots final : public platform::fs::FileSnapshots {
 public:
  explicit NewYearSnapshots(int busy_timeout_ms) : archives_(busy_timeout_ms) {}

  std::unique_ptr<platform::fs::FileSnapshot> take(const std::filesystem::path& source,
                                                   int fd) override {
    if (is_product_lock_file(source.filename().string())) {
      auto left_out = std::make_unique<platform::fs::FileSnapshot>();
      left_out->leave_file_out = true;
      return left_out;
    }
    return archives_.take(source, fd);
  }

 private:
  platform::db::ArchiveSnapshots archives_;  // each archive copied in one committed state
};

}  // namespace

NewYearCopies create_new_year(const operation::Context& context, const Companies& companies,
                              operation::Observer& observer) {
  NewYearCopies copies;
  const std::string& base = context.installation.base;
  const int closing = context.years().closing;
  const int next = context.years().next();
  observer.progress("CREAZIONE NUOVI ARCHIVI IN CORSO...");
  observer.busy(true);
  NewYearSnapshots snapshots(context.busy_timeout_ms());
  for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
    if (!companies.found(n)) continue;
    try {
      platform::os::stop_point();
      observer.tick();
      const std::string destination = layout::year_folder_destination(base, n, next);
      // An archive another program holds is never copied over: error 70,
      // as replacing a file in use fails on the product's platform.
      platform::fs::require_archive_free(context.paths(), layout::archive_in(destination));
      recover_new_year_archive(context, n, next);
      copies.created[static_cast<std::size_t>(n)] = passing_over_path_not_found([&] {
        context.fs().copy_folder(
            layout::year_folder_source(base, n, closing), destination,
            [&observer](std::uint64_t done, std::uint64_t total) {
              observer.copy_progress(done, total);
            },
            &snapshots);
      });
      // Folders another member of the group owns keep their mode and
      // times, as `cp -a` leaves them: one line says so.
      if (const auto kept = platform::fs::take_attribute_notes(); !kept.empty()) {
        observer.progress("AZIENDA N. " + std::to_string(n) + ": PERMESSI E DATE DI " +
                          std::to_string(kept.size()) + " ELEMENTI DI " + destination +
                          " LASCIATI COME ERANO (APPARTENGONO A UN ALTRO UTENTE)");
      }
    } catch (const platform::os::Interrupted&) {
      throw;
    } catch (const std::exception& e) {
      // This company's copy failed; the others are still copied.
      copies.failed = true;
      const operation::Failure failure = operation::failure_of(e, kNewYearProcedure);
      copies.failures[static_cast<std::size_t>(n)] = failure.description;
      copies.failure_numbers[static_cast<std::size_t>(n)] = failure.number;
      observer.failed(failure);
    }
  }
  observer.progress("");
  observer.busy(false);
  return copies;
}

}  // namespace riapri::archive
