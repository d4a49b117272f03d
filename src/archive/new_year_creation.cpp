#include "archive/new_year_creation.h"

#include <exception>
#include <filesystem>
#include <optional>

#include "archive/company_discovery.h"
#include "archive/initialisation.h"
#include "layout/installation_layout.h"
#include "platform/db/archive_snapshot.h"
#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"
#include "platform/db/read_only_database.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/file_system.h"
#include "platform/fs/tree_copy.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"

namespace riapri::archive {

namespace db = platform::db;

namespace {

constexpr const char* kArchiveName = "\\dati.mdb";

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
  if (context.fs().dir(folder + "\\dati.mdb-journal", platform::fs::kAttrNormal).empty() &&
      context.fs().dir(folder + "\\dati.mdb-wal", platform::fs::kAttrNormal).empty()) {
    return;
  }
  try {
    platform::db::Connection archive(context.paths());
    archive.open(layout::company_connection_string(context.settings(), base,
                                                   layout::company_folder_name(n), next,
                                                   context.installation.workgroup_folder));
    archive.close();
  } catch (const platform::Error&) {
    // An archive that cannot be opened is replaced whole by the copy.
  }
}

// True when `sql` yields a row; a statement the archive cannot run (a
// column or table it lacks) yields `otherwise`'s answer, or false.
bool any_row(db::ReadOnlyDatabase& archive, const std::string& sql,
             const std::optional<std::string>& otherwise = std::nullopt) {
  try {
    return archive.any_row(sql);
  } catch (const platform::Error&) {
    if (!otherwise) return false;
    try {
      return archive.any_row(*otherwise);
    } catch (const platform::Error&) {
      return false;
    }
  }
}

}  // namespace

// True when the new-year archive `next_archive` holds work of the new year:
// a row in a table the initialisation empties, or a counter it resets above
// 0, that the closing-year archive `closing_archive` does not hold as well.
// What a plain copy of the closing year (a run stopped before its
// initialisation) holds is no new-year work. An archive that cannot be read
// holds none we could keep: the copy replaces it as before.
bool holds_new_year_work(const platform::fs::PathMap& paths, const std::string& next_archive,
                         const std::string& closing_archive, bool immutable) {
  const std::filesystem::path host = paths.to_host(next_archive);
  std::error_code ec;
  if (!std::filesystem::is_regular_file(host, ec)) return false;
  std::optional<db::ReadOnlyDatabase> archive;
  try {
    archive.emplace(host, immutable);
    archive->has_table("main", "CONTATORI");  // a file that is not a database fails here
  } catch (const platform::Error&) {
    return false;
  }
  bool compare = false;
  try {
    archive->attach(paths.to_host(closing_archive), "closing");
    compare = true;
  } catch (const platform::Error&) {
    // Without the closing year every row and counter counts as work.
  }

  std::vector<std::string> tables = emptied_tables();
  try {
    const std::string stems =
        "select tabella from (" + db::translate_jet_sql(kActiveDocumentTypesQuery) + ")";
    for (const auto& stem : archive->column(stems)) {
      if (!stem || keeps_document_tables(*stem)) continue;
      for (std::string& table : document_tables(*stem)) tables.push_back(std::move(table));
    }
  } catch (const platform::Error&) {
    // No document types to look at.
  }
  for (const std::string& table : tables) {
    if (!archive->has_table("main", table)) continue;
    const std::string q = db::quote_identifier(table);
    const std::string any = "SELECT 1 FROM main." + q + " LIMIT 1";
    if (compare && archive->has_table("closing", table)) {
      if (any_row(*archive,
                  "SELECT 1 FROM (SELECT * FROM main." + q + " EXCEPT SELECT * FROM closing." + q +
                      ") LIMIT 1",
                  any)) {
        return true;
      }
    } else if (any_row(*archive, any)) {
      return true;
    }
  }

  if (!archive->has_table("main", "CONTATORI")) return false;
  const bool closing_counters = compare && archive->has_table("closing", "CONTATORI");
  for (const std::string& name : reset_counter_names()) {
    const std::string q = db::quote_identifier(name);
    const std::string first = "(SELECT " + q + " AS v FROM main.CONTATORI LIMIT 1)";
    const std::string alone = "SELECT 1 FROM " + first + " WHERE v > 0";
    const bool above = closing_counters
                           ? any_row(*archive,
                                     "SELECT 1 FROM " + first + " AS n LEFT JOIN (SELECT " + q +
                                         " AS v FROM closing.CONTATORI LIMIT 1) AS c ON 1 "
                                         "WHERE n.v > 0 AND n.v IS NOT c.v",
                                     alone)
                           : any_row(*archive, alone);
    if (above) return true;
  }
  return false;
}

NewYearCopies create_new_year(const operation::Context& context, const Companies& companies,
                              operation::Observer& observer) {
  NewYearCopies copies;
  try {
    const std::string& base = context.installation.base;
    const int closing = context.years().closing;
    const int next = context.years().next();
    observer.progress("CREAZIONE NUOVI ARCHIVI IN CORSO...");
    observer.busy(true);
    platform::db::ArchiveSnapshots snapshots;  // each archive copied in one committed state
    for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
      if (!companies.found(n)) continue;
      platform::os::stop_point();
      observer.tick();
      const std::string destination = layout::year_folder_destination(base, n, next);
      // An archive another program holds is never copied over: error 70,
      // as replacing a file in use fails on the product's platform.
      platform::fs::require_archive_free(context.paths(), destination + kArchiveName);
      recover_new_year_archive(context, n, next);
      if (holds_new_year_work(context.paths(), destination + kArchiveName,
                              layout::year_folder_source(base, n, closing) + kArchiveName)) {
        // Skipped as a missing folder is, but said: that work stays where
        // it was entered.
        observer.progress("AZIENDA N. " + std::to_string(n) +
                          " NON RIAPERTA: L'ARCHIVIO DEL NUOVO ESERCIZIO CONTIENE GIÀ MOVIMENTI");
        continue;
      }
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
    }
    observer.progress("");
    observer.busy(false);
  } catch (const std::exception& e) {
    copies.failed = true;
    observer.failed(operation::failure_of(e, kNewYearProcedure));
  }
  return copies;
}

}  // namespace riapri::archive
