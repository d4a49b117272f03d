#include <set>

#include "archive/initialisation.h"
#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/db/jet_sql.h"
#include "platform/db/read_only_database.h"
#include "platform/db/recordset.h"
#include "platform/fs/case_fold.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/plan_checks.h"
#include "verify/verification.h"

namespace riapri::run::detail {

namespace db = platform::db;
namespace stdfs = std::filesystem;

namespace {

// A journal or WAL beside an archive: the run settles it when it opens the
// archive, so a read that ignores it would not see what the run sees.
std::string journal_beside(platform::fs::Host& host, const stdfs::path& archive) {
  for (const char* suffix : {"-journal", "-wal"}) {
    stdfs::path p = archive;
    p += suffix;
    if (host.status(p, true).exists()) return p.filename().string();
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
         fill_in(tr("due before {1}"), {platform::os::date_text(closing_year, 12, 31)})});
  }
  std::vector<std::optional<std::string>> stems;
  try {
    stems = archive.column("SELECT tabella FROM (" +
                           db::translate_jet_sql(archive::kActiveDocumentTypesQuery) + ")");
  } catch (const platform::Error&) {
    // The closing-year check names what is missing.
  }
  std::set<std::string> seen;
  for (const auto& stem : stems) {
    if (!stem || archive::keeps_document_tables(*stem)) continue;
    for (const std::string& table : archive::document_tables(*stem)) {
      if (!seen.insert(platform::fs::fold_case(table)).second) continue;
      if (!db::is_jet_identifier(table) || !archive.has_table("main", table)) continue;
      company.purges.push_back(
          {table, count(archive, "SELECT count(*) FROM " + db::quote_identifier(table)),
           fill_in(tr("document type {1}"), {*stem})});
    }
  }
  if (!archive.has_table("main", "CONTATORI")) return;
  for (const std::string& name : archive::reset_counter_names()) {
    CounterValue value{name, std::nullopt};
    try {
      const auto row =
          archive.first_row("SELECT " + db::quote_identifier(name) + " FROM CONTATORI LIMIT 1");
      if (row.empty()) return;
      value.value = row[0];
    } catch (const platform::Error&) {
      // No such column: shown as none.
    }
    company.counters.push_back(std::move(value));
  }
}

}  // namespace

// What makes company n's closing-year archive unusable for the run, checked
// as the run will use it: opened as the run opens it (workgroup, format, the
// index rule for accented text), the engine's quick check, its AZIENDE row
// and name, the CONTATORI row and the document types the initialisation
// reads. "" when nothing; fills the company's name on the way.
std::string closing_archive_problem(const operation::Context& context, CompanyPlan& company,
                                    db::Mode mode) {
  try {
    db::Connection c(context.paths(), context.busy_timeout_ms());
    c.set_mode(mode);
    c.open(layout::archive_connection_string(context.settings(), company.closing_archive,
                                             context.installation.workgroup_folder));
    db::Recordset rs;
    rs.open("select quick_check from pragma_quick_check", c, db::CursorType::ForwardOnly,
            db::LockType::ReadOnly, db::CommandKind::Text);
    const std::string verdict = rs.eof() ? "" : rs.field("quick_check").to_text();
    rs.close();
    if (verdict != "ok") return fill_in(tr("the engine's quick check says: {1}"), {verdict});
    try {
      rs.open("select Ragione_Sociale1 from AZIENDE where ID_Azienda=?", c,
              db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
              {db::Variant(layout::company_folder_name(company.number))});
    } catch (const platform::Error& e) {
      return fill_in(tr("its AZIENDE table cannot be read ({1})"), {e.description()});
    }
    if (rs.eof()) {
      return fill_in(tr("AZIENDE has no row for {1}"),
                     {layout::company_folder_name(company.number)});
    }
    if (rs.field("Ragione_Sociale1").is_null()) {
      return tr("its name (Ragione_Sociale1 in AZIENDE) is Null");
    }
    company.name = rs.field("Ragione_Sociale1").to_text();
    rs.close();
    try {
      rs.open("select * from CONTATORI", c, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
              db::CommandKind::Text);
    } catch (const platform::Error& e) {
      return fill_in(tr("its CONTATORI table cannot be read ({1})"), {e.description()});
    }
    if (rs.eof()) return tr("CONTATORI has no row");
    rs.close();
    try {
      archive::emptied_document_tables(c);
    } catch (const platform::Error& e) {
      return fill_in(tr("the document types of CAUSALI cannot be read ({1})"), {e.description()});
    }
    return "";
  } catch (const std::exception& e) {
    return operation::error_description(e);
  }
}

// Reads company n's closing-year archive: its name and what the purges
// would delete.
void count_closing_archive(platform::fs::Host& files, const stdfs::path& host, int closing_year,
                           bool snapshot, CompanyPlan& company) {
  if (const std::string journal = journal_beside(files, host); !journal.empty() && snapshot) {
    company.not_counted =
        fill_in(tr("{1} left beside the archive: the run settles it first"), {journal});
    return;
  }
  try {
    db::ReadOnlyDatabase archive(host, snapshot);
    count_purges(archive, closing_year, company);
  } catch (const std::exception& e) {
    company.not_counted = fill_in(tr("the archive cannot be read: {1}"), {e.what()});
  }
}

std::string holder_of(platform::fs::Host& host, const Plan& plan, const stdfs::path& archive) {
  const platform::fs::EntryStatus wanted = host.status(archive, true);
  if (!wanted.exists()) return "";
  for (const ArchiveInUse& used : plan.in_use) {
    const platform::fs::EntryStatus held = host.status(used.archive, true);
    if (held.exists() && held.device == wanted.device && held.inode == wanted.inode) {
      return used.holder;
    }
  }
  return "";
}

void read_new_year_folder(const operation::Context& context, const Plan& plan, bool snapshot,
                          CompanyPlan& company) {
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  // The folders between the data folder and the new-year folder are never
  // reached through a link: the run would write wherever it leads.
  const stdfs::path data = paths.to_host(layout::data_folder(context.installation.base));
  stdfs::path above = paths.to_host(company.new_year_folder).lexically_normal();
  if (above.filename().empty()) above = above.parent_path();
  for (above = above.parent_path();
       above.has_relative_path() && above != data && above.native().size() > data.native().size();
       above = above.parent_path()) {
    if (host.status(above).is_link()) {
      company.state = NewYearState::InTheWay;
      company.state_detail = tr("a symbolic link");
      company.new_year_link = above.string();
      return;
    }
  }
  const auto folder = host.status(paths.to_host(company.new_year_folder));
  const auto unreadable = [&](std::string why) {
    company.state = NewYearState::Unreadable;
    company.state_detail = std::move(why);
  };
  if (folder.type == platform::fs::EntryType::Unseen) {
    return unreadable(fill_in(tr("{1} cannot be looked at"), {company.new_year_folder}));
  }
  if (!folder.exists()) {
    company.state = NewYearState::Absent;
    return;
  }
  if (!folder.is_folder()) {
    company.state = NewYearState::InTheWay;
    company.state_detail = folder.is_link() ? tr("a symbolic link") : tr("a file");
    return;
  }
  const stdfs::path archive = paths.to_host(layout::archive_in(company.new_year_folder));
  company.new_year_holder = holder_of(host, plan, archive);
  if (!company.new_year_holder.empty()) {
    company.state = NewYearState::InUse;
    return;
  }
  if (!host.list(paths.to_host(company.new_year_folder))) {
    return unreadable(fill_in(tr("the folder {1} cannot be listed"), {company.new_year_folder}));
  }
  const auto archive_status = host.status(archive, true);
  if (archive_status.type == platform::fs::EntryType::Unseen) {
    return unreadable(
        fill_in(tr("{1} cannot be looked at"), {layout::archive_in(company.new_year_folder)}));
  }
  if (!archive_status.is_file()) {
    company.state = NewYearState::Absent;
    return;
  }
  // A journal or WAL beside it holds what the archive's next open settles:
  // the dry run and the run alike read a private copy settled with it, so
  // that work only in the WAL is seen and neither leaves a trace.
  const bool settle = !journal_beside(host, archive).empty();
  try {
    company.state_detail = verify::new_year_work(context, company.number, snapshot || settle);
    company.state =
        company.state_detail.empty() ? NewYearState::PlainCopy : NewYearState::HoldsWork;
  } catch (const std::exception& e) {
    // What cannot be read may hold new-year work: it is kept, never
    // replaced.
    unreadable(operation::error_description(e));
  }
}

// Why the run could not write company n's new-year folder: the folder that
// receives it, and the folder itself when it is there. "" when it can.
std::string new_year_write_problem(const operation::Context& context, const CompanyPlan& company) {
  platform::fs::Host& host = context.fs().host();
  const stdfs::path folder = context.paths().to_host(company.new_year_folder);
  for (const stdfs::path& written : {folder.parent_path(), folder}) {
    if (!host.status(written, true).is_folder()) continue;
    if (std::string refusal = host.write_refusal(written); !refusal.empty()) return refusal;
  }
  return "";
}

}  // namespace riapri::run::detail
