#include "run/plan.h"

#include <sys/statvfs.h>

#include <filesystem>
#include <set>

#include "archive/company_discovery.h"
#include "archive/initialisation.h"
#include "archive/new_year_creation.h"
#include "archive/restore.h"
#include "archive/safety_copy.h"
#include "layout/installation_layout.h"
#include "platform/db/jet_sql.h"
#include "platform/db/read_only_database.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/case_fold.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/error.h"
#include "run/installation.h"

namespace riapri::run {

namespace db = platform::db;
namespace stdfs = std::filesystem;

namespace {

constexpr const char* kArchiveName = "\\dati.mdb";

std::uint64_t tree_bytes(const stdfs::path& folder) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (stdfs::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    std::error_code fec;
    if (it->is_regular_file(fec) && !it->is_symlink(fec)) total += it->file_size(fec);
  }
  return total;
}

// A journal or WAL beside an archive: the run settles it when it opens the
// archive, so a read that ignores it would not see what the run sees.
std::string journal_beside(const stdfs::path& archive) {
  for (const char* suffix : {"-journal", "-wal"}) {
    stdfs::path p = archive;
    p += suffix;
    std::error_code ec;
    if (stdfs::exists(p, ec)) return p.filename().string();
  }
  return "";
}

std::int64_t count(db::ReadOnlyDatabase& archive, const std::string& sql) {
  const auto row = archive.first_row(sql);
  return row.empty() || !row[0] ? 0 : std::stoll(*row[0]);
}

// The rows each purge of the initialisation would delete from a copy of
// `archive`, and the counters it would reset.
void count_purges(db::ReadOnlyDatabase& archive, int closing_year, CompanyPlan& company) {
  for (const std::string& table : archive::emptied_tables()) {
    if (!archive.has_table("main", table)) continue;
    company.purges.push_back(
        {table, count(archive, "SELECT count(*) FROM " + db::quote_identifier(table)), ""});
  }
  if (archive.has_table("main", archive::kScheduleTable)) {
    const std::string cut = archive::schedule_kept_from(closing_year);
    company.purges.push_back(
        {archive::kScheduleTable,
         count(archive, std::string("SELECT count(*) FROM ") + archive::kScheduleTable +
                            " WHERE scadenza < '" + cut + "'"),
         "due before " + cut});
  }

  std::vector<std::optional<std::string>> stems;
  try {
    stems = archive.column("SELECT tabella FROM (" +
                           db::translate_jet_sql(archive::kActiveDocumentTypesQuery) + ")");
  } catch (const platform::Error&) {
    company.problem = "no CAUSALI table to read the document types from";
  }
  if (company.problem.empty() && stems.empty()) {
    company.problem = "no active document type in CAUSALI";
  }
  std::set<std::string> seen;
  for (const auto& stem : stems) {
    if (!stem || archive::keeps_document_tables(*stem)) continue;
    for (const std::string& table : archive::document_tables(*stem)) {
      if (!seen.insert(platform::fs::fold_case(table)).second) continue;
      if (!db::is_jet_identifier(table)) {
        company.problem = "CAUSALI names a document table that is not a plain name";
        continue;
      }
      if (!archive.has_table("main", table)) continue;
      company.purges.push_back(
          {table, count(archive, "SELECT count(*) FROM " + db::quote_identifier(table)),
           "document type " + *stem});
    }
  }

  if (!archive.has_table("main", "CONTATORI")) {
    company.problem = "no CONTATORI table";
    return;
  }
  for (const std::string& name : archive::reset_counter_names()) {
    CounterValue value{name, std::nullopt};
    try {
      const auto row =
          archive.first_row("SELECT " + db::quote_identifier(name) + " FROM CONTATORI LIMIT 1");
      if (row.empty()) {
        company.problem = "CONTATORI has no row";
        return;
      }
      value.value = row[0];
    } catch (const platform::Error&) {
      company.problem = "CONTATORI has no column " + name;
    }
    company.counters.push_back(std::move(value));
  }
}

// Reads company n's closing-year archive: its name and what the purges
// would delete.
void read_closing_archive(const stdfs::path& host, int closing_year, CompanyPlan& company) {
  const std::string journal = journal_beside(host);
  if (!journal.empty()) {
    company.not_counted = journal + " left beside the archive: the run settles it first";
    return;
  }
  try {
    db::ReadOnlyDatabase archive(host, true);
    if (archive.has_table("main", "AZIENDE")) {
      const auto row =
          archive.first_row("SELECT Ragione_Sociale1 FROM AZIENDE WHERE ID_Azienda = '" +
                            layout::company_folder_name(company.number) + "'");
      if (!row.empty() && row[0]) company.name = *row[0];
    }
    count_purges(archive, closing_year, company);
  } catch (const std::exception& e) {
    company.not_counted = std::string("the archive cannot be read: ") + e.what();
  }
}

NewYearState read_new_year_folder(const platform::fs::PathMap& paths, const std::string& folder,
                                  const std::string& closing_archive, const Plan& plan) {
  const stdfs::path host = paths.to_host(folder);
  std::error_code ec;
  if (!stdfs::is_directory(host, ec)) return NewYearState::Absent;
  const stdfs::path archive = paths.to_host(folder + kArchiveName);
  for (const ArchiveInUse& used : plan.in_use) {
    if (stdfs::equivalent(used.archive, archive, ec)) return NewYearState::Unknown;
  }
  if (!journal_beside(archive).empty()) return NewYearState::Unknown;
  if (!stdfs::is_regular_file(archive, ec)) return NewYearState::Empty;
  return archive::holds_new_year_work(paths, folder + kArchiveName, closing_archive, true)
             ? NewYearState::HoldsWork
             : NewYearState::Empty;
}

std::string lock_holder_text(const platform::fs::LockHolder& holder) {
  std::string text = "another riapri is working on this installation";
  if (holder.pid > 0) text += " (process " + std::to_string(holder.pid) + ")";
  return text;
}

}  // namespace

const char* new_year_state_text(NewYearState state) {
  switch (state) {
    case NewYearState::Absent:
      return "absent";
    case NewYearState::Empty:
      return "present, no new-year work: replaced by the copy";
    case NewYearState::HoldsWork:
      return "holds new-year work: the company will be skipped";
    case NewYearState::Unknown:
      return "not read (in use, or a journal beside its archive)";
  }
  return "";
}

std::optional<std::uint64_t> host_free_space(const stdfs::path& folder) {
  struct statvfs fs {};
  if (statvfs(folder.c_str(), &fs) != 0) return std::nullopt;
  return static_cast<std::uint64_t>(fs.f_bavail) * fs.f_frsize;
}

Plan plan_rollover(const operation::Context& context, operation::Observer& observer,
                   const FreeSpace& free_space) {
  Plan plan;
  const std::string& base = context.installation.base;
  const auto& paths = context.paths();
  const auto& years = context.years();

  if (const auto holder =
          platform::fs::installation_lock_holder(paths.to_host(installation_lock_file(base)))) {
    plan.lock_holder = lock_holder_text(*holder);
    plan.stops.push_back(plan.lock_holder);
  }
  if (const std::string pending = archive::pending_restore_refusal(paths, base); !pending.empty()) {
    plan.stops.push_back(pending);
  }

  const std::string data = layout::data_folder(base);
  const stdfs::path data_host = paths.to_host(data);
  for (const auto& held : platform::fs::archives_in_use(data_host)) {
    plan.in_use.push_back({held.archive.string(), platform::fs::describe_archive_use(held.use)});
  }

  const archive::Companies companies = archive::discover_companies(context, observer);
  if (companies.count() == 0) {
    plan.stops.push_back("no company archive for the closing year " + years.closing_text() +
                         " under " + data);
  }
  if (!plan.in_use.empty()) {
    plan.stops.push_back("the archive " + plan.in_use.front().archive + " is in use (" +
                         plan.in_use.front().holder + ")");
  }

  for (int n = 1; n < static_cast<int>(companies.archives.size()); ++n) {
    if (!companies.found(n)) continue;
    CompanyPlan company;
    company.number = n;
    company.closing_archive = companies.archives[static_cast<std::size_t>(n)];
    company.new_year_folder = layout::year_folder_destination(base, n, years.next());
    const stdfs::path host = paths.to_host(company.closing_archive);
    bool held = false;
    for (const ArchiveInUse& used : plan.in_use) {
      std::error_code ec;
      if (stdfs::equivalent(used.archive, host, ec)) held = true;
    }
    if (held) {
      company.not_counted = "the archive is in use";
    } else {
      read_closing_archive(host, years.closing, company);
    }
    company.state =
        read_new_year_folder(paths, company.new_year_folder, company.closing_archive, plan);
    company.closing_folder_bytes =
        tree_bytes(paths.to_host(layout::year_folder_source(base, n, years.closing)));
    if (company.state != NewYearState::HoldsWork) {
      plan.new_year_bytes += company.closing_folder_bytes;
    }
    plan.companies.push_back(std::move(company));
  }

  plan.safety_copy_folder = archive::next_safety_copy_folder(context);
  plan.safety_copy_bytes = tree_bytes(data_host);
  plan.free_bytes = free_space(paths.to_host(base));
  const std::uint64_t needed = plan.safety_copy_bytes + plan.new_year_bytes;
  if (plan.free_bytes && companies.count() > 0 && *plan.free_bytes < needed) {
    plan.stops.push_back("not enough free space for the copies: " + std::to_string(needed) +
                         " bytes needed, " + std::to_string(*plan.free_bytes) + " free");
  }
  return plan;
}

}  // namespace riapri::run
