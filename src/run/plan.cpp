#include "run/plan.h"

#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <set>

#include "archive/initialisation.h"
#include "archive/restore.h"
#include "archive/safety_copy.h"
#include "layout/installation_layout.h"
#include "operation/observer.h"
#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"
#include "platform/db/read_only_database.h"
#include "platform/db/recordset.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/case_fold.h"
#include "platform/fs/installation_lock.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "run/installation.h"
#include "verify/verification.h"

namespace riapri::run {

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

// What keeps the run from taking the installation lock, "" when nothing.
std::string lock_problem(platform::fs::Host& host, const stdfs::path& file,
                         std::string& holder_text) {
  const platform::fs::EntryStatus st = host.status(file);
  if (st.exists()) {
    if (!st.is_file()) {
      return fill_in(tr("the installation lock file {1} is not a regular file (a link or a "
                        "folder): riapri cannot take it"),
                     {file.string()});
    }
  } else if (st.type == platform::fs::EntryType::Unseen) {
    return fill_in(tr("the installation lock file {1} cannot be looked at"), {file.string()});
  }
  if (std::string refusal = platform::fs::lock_file_refusal(file); !refusal.empty()) {
    return refusal;
  }
  if (const auto holder = platform::fs::installation_lock_holder(file)) {
    if (holder->ours) return "";  // the run's own lock
    holder_text = platform::fs::lock_holder_text(*holder);
    return holder_text;
  }
  return "";
}

// What keeps the run from writing where it writes before any company: its
// work folder and log beside the data, the safety copy beside the data
// folder. "" when nothing.
std::string workplace_problem(const operation::Context& context) {
  const std::string& base = context.installation.base;
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  const stdfs::path data = paths.to_host(layout::data_folder(base));
  const stdfs::path root = data.parent_path();
  // Without a data folder there is no company to find: that stop says it.
  if (!host.status(data, true).is_folder()) return "";
  // A linked data folder is followed only where root or the owner of the
  // installation folder made the link: the copies and the new year would be
  // written wherever another account's link leads.
  if (const auto link = host.status(data); link.is_link()) {
    const auto holder = host.status(root, true);
    if (link.owner != 0 && link.owner != holder.owner) {
      return fill_in(tr("the data folder {1} is a link made by another account (user {2}): "
                        "riapri follows only a link that root or the owner of {3} made"),
                     {data.string(), std::to_string(link.owner), root.string()});
    }
  }
  if (const auto space = host.space(root); space && space->read_only) {
    return tr("the installation's file system is mounted read-only");
  }
  const stdfs::path work = paths.to_host(layout::work_folder(base));
  const auto work_status = host.status(work);
  if (work_status.exists() && !work_status.is_folder()) {
    return fill_in(tr("{1} is not a folder: the run cannot write its log there"),
                   {layout::work_folder(base)});
  }
  const stdfs::path log = paths.to_host(layout::log_file(base, context.years()));
  const auto log_status = host.status(log);
  if (log_status.exists() && !log_status.is_file()) {
    return fill_in(log_status.is_link()
                       ? tr("{1} is a symbolic link: the run never writes through it")
                       : tr("{1} is not a regular file: the run never writes through it"),
                   {layout::log_file(base, context.years())});
  }
  if (const std::string refusal = host.write_refusal(root); !refusal.empty()) {
    return fill_in(tr("the safety copy goes into {1}, where riapri cannot write: {2}"),
                   {root.string(), refusal});
  }
  // The log and the report go into the work folder, made in the data
  // folder when missing.
  const stdfs::path written = work_status.is_folder() ? work : data;
  if (const std::string refusal = host.write_refusal(written); !refusal.empty()) {
    return fill_in(tr("the log and the report go into {1}, where riapri cannot write: {2}"),
                   {work.string(), refusal});
  }
  if (log_status.is_file() && !host.may_access(log, true)) {
    return fill_in(tr("the log file {1} cannot be written"), {log.string()});
  }
  // The copies hold what a link leads to; one that leads nowhere or back
  // into itself cannot be copied.
  if (const auto links = host.uncopyable_links(data); !links.empty()) {
    const platform::fs::UncopyableLink& link = links.front();
    return fill_in(link.loop ? tr("the link {1} (to {2}) leads back to a folder that holds it: "
                                  "no copy can hold it; remove it")
                             : tr("the link {1} (to {2}) leads to nothing: no copy can hold "
                                  "its content; remove it or restore its target"),
                   {link.path, link.target});
  }
  return "";
}

// The first entry of the data folder the safety copy could not read,
// named with why; "" when every one opens.
std::string safety_copy_problem(const operation::Context& context) {
  platform::fs::Host& host = context.fs().host();
  const stdfs::path data = context.paths().to_host(layout::data_folder(context.installation.base));
  if (!host.status(data, true).is_folder()) return "";
  const auto unreadable = host.unreadable_entry(data);
  if (!unreadable) return "";
  return fill_in(tr("the safety copy of the data folder cannot read {1}: {2}"),
                 {unreadable->path.string(), unreadable->reason});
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

}  // namespace

archive::Companies Plan::reopened() const {
  archive::Companies result;
  result.failed = found.failed;
  for (const CompanyPlan& company : companies) {
    if (company.reopened()) {
      result.archives[static_cast<std::size_t>(company.number)] = company.closing_archive;
    }
  }
  return result;
}

bool Plan::ends_with_errors() const {
  if (found.failed) return true;
  for (const CompanyPlan& company : companies) {
    if (!company.reopened()) return true;
  }
  return false;
}

const char* new_year_state_text(NewYearState state) {
  switch (state) {
    case NewYearState::Absent:
      return tr("absent");
    case NewYearState::PlainCopy:
      return tr("present, no new-year work: replaced by the copy");
    case NewYearState::HoldsWork:
      return tr("holds new-year work: the company will be passed over");
    case NewYearState::Unreadable:
      return tr("cannot be read: kept as it is, the company will be passed over");
    case NewYearState::InUse:
      return tr("in use: the company will be passed over");
    case NewYearState::InTheWay:
      return tr("not a folder: the company will be passed over");
  }
  return "";
}

std::string pass_over_line(const CompanyPlan& company, const layout::Years& years) {
  const std::string head = "AZIENDA N. " + std::to_string(company.number) + " NON RIAPERTA: ";
  switch (company.pass_over) {
    case PassOver::None:
      break;
    case PassOver::ClosingUnusable:
      return head + "L'ARCHIVIO DELL'ESERCIZIO " + years.closing_text() + " NON È UTILIZZABILE (" +
             company.problem + ")";
    case PassOver::NewYearInUse:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO È IN USO (" + company.new_year_holder + ")";
    case PassOver::NewYearHoldsWork:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO CONTIENE GIÀ MOVIMENTI";
    case PassOver::NewYearInTheWay:
      return head + "LA CARTELLA DEL NUOVO ESERCIZIO NON È UNA CARTELLA (" + company.state_detail +
             ")";
    case PassOver::NewYearUnreadable:
      return head + "L'ARCHIVIO DEL NUOVO ESERCIZIO NON SI PUÒ LEGGERE E RESTA COM'È (" +
             company.state_detail + ")";
    case PassOver::NotLookedAt:
      return head + "L'ARCHIVIO DELL'ESERCIZIO " + years.closing_text() + " NON SI PUÒ CERCARE (" +
             company.problem + ")";
    case PassOver::NewYearNotWritable:
      return head + "LA CARTELLA DEL NUOVO ESERCIZIO NON SI PUÒ SCRIVERE (" +
             company.write_problem + ")";
  }
  return "";
}

Plan plan_rollover(const operation::Context& context, operation::Observer& observer,
                   const PlanOptions& options) {
  Plan plan;
  const std::string& base = context.installation.base;
  const auto& paths = context.paths();
  platform::fs::Host& host = context.fs().host();
  const auto& years = context.years();
  const db::Mode mode = options.snapshot ? db::Mode::Snapshot : db::Mode::Read;

  if (const std::string problem =
          lock_problem(host, paths.to_host(installation_lock_file(base)), plan.lock_holder);
      !problem.empty()) {
    plan.stops.push_back({StopKind::Lock, problem});
  }
  if (const std::string problem = workplace_problem(context); !problem.empty()) {
    plan.stops.push_back({StopKind::Workplace, problem});
  }
  if (const std::string pending = archive::pending_restore_refusal(context.fs(), base);
      !pending.empty()) {
    plan.stops.push_back({StopKind::Lock, pending});
  }

  const std::string data = layout::data_folder(base);
  const stdfs::path data_host = paths.to_host(data);
  for (const auto& held : host.archives_in_use(data_host)) {
    plan.in_use.push_back({held.archive.string(), platform::fs::describe_archive_use(held.use)});
  }

  if (const std::string problem = safety_copy_problem(context); !problem.empty()) {
    plan.stops.push_back({StopKind::SafetyCopy, problem});
  }

  plan.found = archive::discover_companies(context, observer);
  if (plan.found.count() == 0 && !plan.found.failed) {
    plan.stops.push_back(
        {StopKind::NoCompany, fill_in(tr("no company archive for the closing year {1} under {2}"),
                                      {years.closing_text(), data})});
  }

  for (int n = 1; n < static_cast<int>(plan.found.archives.size()); ++n) {
    if (plan.found.troubled(n)) {
      // Named with the others, and passed over alone.
      CompanyPlan company;
      company.number = n;
      company.closing_archive = layout::archive_path(base, n, years.closing);
      company.new_year_folder = layout::year_folder_destination(base, n, years.next());
      company.not_counted = plan.found.trouble[static_cast<std::size_t>(n)];
      company.problem = company.not_counted;
      company.pass_over = PassOver::NotLookedAt;
      company.reason =
          fill_in(tr("its closing-year archive cannot be looked up: {1}"), {company.problem});
      plan.companies.push_back(std::move(company));
      continue;
    }
    if (!plan.found.found(n)) continue;
    CompanyPlan company;
    company.number = n;
    company.closing_archive = plan.found.archives[static_cast<std::size_t>(n)];
    company.new_year_folder = layout::year_folder_destination(base, n, years.next());
    const stdfs::path closing_host = paths.to_host(company.closing_archive);
    company.closing_holder = holder_of(host, plan, closing_host);

    // An archive another program holds is left unread by the plan, the
    // dry run's as the run's, so that both say the same: the run reads it
    // only as it copies it, in one committed state.
    if (company.closing_holder.empty()) {
      company.problem = closing_archive_problem(context, company, mode);
      count_closing_archive(host, closing_host, years.closing, options.snapshot, company);
    } else {
      company.not_counted = fill_in(tr("the archive is in use ({1})"), {company.closing_holder});
    }
    read_new_year_folder(context, plan, options.snapshot, company);
    if (!company.problem.empty()) {
      company.pass_over = PassOver::ClosingUnusable;
      company.reason =
          fill_in(tr("its closing-year archive cannot be used: {1}"), {company.problem});
    } else if (company.state == NewYearState::InUse) {
      company.pass_over = PassOver::NewYearInUse;
      company.reason =
          fill_in(tr("its new-year archive is in use ({1})"), {company.new_year_holder});
    } else if (company.state == NewYearState::InTheWay && !company.new_year_link.empty()) {
      company.pass_over = PassOver::NewYearInTheWay;
      company.reason = fill_in(tr("its new-year folder {1} would be made under the symbolic link "
                                  "{2}: riapri never writes through it"),
                               {company.new_year_folder, company.new_year_link});
    } else if (company.state == NewYearState::InTheWay) {
      company.pass_over = PassOver::NewYearInTheWay;
      company.reason =
          fill_in(tr("its new-year folder {1} is {2}, not a folder: riapri never copies into it"),
                  {company.new_year_folder, company.state_detail});
    } else if (company.state == NewYearState::HoldsWork) {
      company.pass_over = PassOver::NewYearHoldsWork;
      company.reason = fill_in(tr("its new-year archive already holds new-year work ({1})"),
                               {company.state_detail});
    } else if (company.state == NewYearState::Unreadable) {
      company.pass_over = PassOver::NewYearUnreadable;
      company.reason = fill_in(
          tr("what its new-year archive holds cannot be read, so it is kept as it is ({1})"),
          {company.state_detail});
    } else if (std::string refusal = new_year_write_problem(context, company); !refusal.empty()) {
      company.write_problem = refusal;
      company.pass_over = PassOver::NewYearNotWritable;
      company.reason = fill_in(tr("its new-year folder {1} cannot be written: {2}"),
                               {company.new_year_folder, refusal});
    }
    company.closing_folder_bytes =
        host.tree_bytes(paths.to_host(layout::year_folder_source(base, n, years.closing)));
    if (company.reopened()) plan.new_year_bytes += company.closing_folder_bytes;
    plan.companies.push_back(std::move(company));
  }

  if (!plan.companies.empty() && plan.reopened().count() == 0) {
    // Every company passed over: nothing would be reopened, so nothing is
    // copied either.
    std::string text = tr("no company can be reopened");
    const char* separator = ": ";
    for (const CompanyPlan& company : plan.companies) {
      text += separator +
              fill_in(tr("company {1} {2}"), {std::to_string(company.number), company.reason});
      separator = "; ";
    }
    plan.stops.push_back({StopKind::NothingToReopen, text});
  }

  plan.safety_copy_folder = archive::next_safety_copy_folder(context);
  plan.safety_copy_bytes = host.tree_bytes(data_host);
  if (const auto space = host.space(paths.to_host(base))) plan.free_bytes = space->free;
  const std::uint64_t needed = plan.safety_copy_bytes + plan.new_year_bytes;
  if (plan.free_bytes && plan.found.count() > 0 && *plan.free_bytes < needed) {
    plan.stops.push_back(
        {StopKind::Space,
         fill_in(tr("not enough free space for the copies: {1} bytes needed, {2} free"),
                 {std::to_string(needed), std::to_string(*plan.free_bytes)})});
  }
  return plan;
}

}  // namespace riapri::run
