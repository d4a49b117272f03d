#include "archive/initialisation.h"

#include <exception>
#include <iterator>

#include "archive/table_probe.h"
#include "layout/installation_layout.h"
#include "operation/new_year_mark.h"
#include "platform/db/connection.h"
#include "platform/db/jet_sql.h"
#include "platform/db/recordset.h"
#include "platform/fs/archive_in_use.h"
#include "platform/fs/case_fold.h"
#include "platform/os/error.h"
#include "platform/os/stop_request.h"

namespace riapri::archive {

namespace db = platform::db;

namespace {

// Document types whose tables keep their rows.
constexpr const char* kKeptDocumentTables[] = {"DISTINTA_BASE", "LISTINO_AUTO_1", "ORDINE_CLIENTE"};

// The two tables of a document type: its heads and its lines.
constexpr const char* kDocumentTablePrefixes[] = {"T_", "C_"};

// Runs `step`; the table-not-found error skips it, anything else propagates.
template <typename Step>
void passing_over_missing_table(Step&& step) {
  try {
    step();
  } catch (const platform::Error& e) {
    if (e.number() != platform::err::kTableNotFound) throw;
  }
}

// A step that moves in a result whose opening was passed over fails like
// the original run-time did on a closed object.
void require_open(db::Recordset& rs) {
  if (!rs.is_open()) {
    throw platform::Error(3704, "Operation is not allowed when the object is closed");
  }
}

// The spelling under which the archive keeps table `name`, found as Jet
// finds names, without regard to case for accented letters too (SQLite
// folds ASCII only); `name` itself when no table matches.
std::string stored_table_name(db::Connection& connection, const std::string& name) {
  const std::string wanted = platform::fs::fold_case(name);
  auto tables = connection.open_schema_tables();
  for (; !tables->eof(); tables->move_next()) {
    std::string stored = tables->field("Table_name").to_text();
    if (platform::fs::fold_case(stored) == wanted) return stored;
  }
  return name;
}

void execute(db::Command& command, std::string text) {
  command.set_command_text(std::move(text));
  command.execute();
}

}  // namespace

const std::vector<std::string>& emptied_tables() {
  static const std::vector<std::string> names{"MOV_MAG", "MOV_IVA", "MOV_PROVV", "MOV_TRASP"};
  return names;
}

std::string schedule_kept_from(int closing_year) { return std::to_string(closing_year) + "-12-31"; }

std::string schedule_cut_off_literal(int closing_year) {
  // The same day as schedule_kept_from, month first between hashes.
  const std::string day = schedule_kept_from(closing_year);
  // Appended piece by piece: g++ 12 -O3 reports a false overlap (-Wrestrict)
  // in operator+ on a literal.
  std::string literal = "#";
  literal.append(day, 5, 2).append("/").append(day, 8, 2).append("/").append(day, 0, 4);
  literal += '#';
  return literal;
}

std::vector<std::string> emptied_document_tables(db::Connection& connection) {
  db::Recordset causali;
  passing_over_missing_table([&] {
    causali.open(kActiveDocumentTypesQuery, connection, db::CursorType::Keyset,
                 db::LockType::ReadOnly, db::CommandKind::Text);
  });
  require_open(causali);
  std::vector<std::string> tables;
  // The first row is read unconditionally: no active type at all fails here.
  causali.move_first();
  do {
    const db::Variant tabella = causali.field("tabella");
    if (!tabella.is_null() && !keeps_document_tables(tabella.to_text())) {
      for (const std::string& table : document_tables(tabella.to_text())) {
        // A name read from the archive becomes SQL only as a checked, quoted
        // identifier. The check is on the whole table name: an empty stem
        // names "T_", a table that is simply not there.
        if (!db::is_jet_identifier(table)) {
          throw platform::Error(platform::err::kSyntaxError,
                                "Invalid document table name in CAUSALI");
        }
        tables.push_back(stored_table_name(connection, table));
      }
    }
    causali.move_next();
  } while (!causali.eof());
  return tables;
}

const std::vector<std::string>& reset_counter_names() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> v{"Progr_Fatture",      "Progr_ddt",        "Progr_OrdFor",
                               "Progr_Carico_Merce", "Progr_Preventivo", "Progr_Bolla"};
    for (int k = 1; k <= 20; ++k) v.push_back("Progr_" + std::to_string(k));
    for (const char* n : {"Codice_Libero", "Contatore_Corpo_Documenti", "Progr_Mov_Mag",
                          "Progr_Mov_Provv", "Progr_Mov_Trasp", "Progr_Mov_Iva"}) {
      v.emplace_back(n);
    }
    return v;
  }();
  return names;
}

const std::vector<std::string>& kept_document_types() {
  static const std::vector<std::string> stems(std::begin(kKeptDocumentTables),
                                              std::end(kKeptDocumentTables));
  return stems;
}

bool keeps_document_tables(std::string_view stem) {
  for (const char* name : kKeptDocumentTables) {
    if (stem == name) return true;
  }
  return false;
}

std::vector<std::string> document_tables(std::string_view stem) {
  // Jet drops the blanks that end a name ("FATTURE " names T_FATTURE).
  stem = stem.substr(0, stem.find_last_not_of(' ') + 1);
  std::vector<std::string> tables;
  for (const char* prefix : kDocumentTablePrefixes) tables.push_back(prefix + std::string(stem));
  return tables;
}

bool initialise_new_year(const operation::Context& context, int company,
                         operation::Observer& observer) {
  try {
    const auto& years = context.years();
    const std::string& base = context.installation.base;
    const std::string folder = layout::company_folder_name(company);
    observer.progress("STO INIZIALIZZANDO IL NUOVO ARCHIVIO...");

    // An archive another program holds is never initialised under it, nor
    // one that is a link or a second name of the closing-year archive.
    const std::string archive = layout::company_archive_path(base, folder, years.next());
    platform::fs::require_archive_free(context.paths(), archive);
    platform::fs::require_own_archive(context.paths(), archive,
                                      layout::archive_path(base, company, years.closing));

    // One connection and one transaction for every change: SQLite has one
    // writer per file, and a crash or a failure leaves the archive as copied.
    db::Connection connection(context.paths(), context.busy_timeout_ms());
    connection.open(layout::company_connection_string(
        context.settings(), base, folder, years.next(), context.installation.workgroup_folder));
    db::Transaction transaction(connection);
    db::Command command;
    command.set_active_connection(connection);

    for (const std::string& table : emptied_tables()) {
      passing_over_missing_table([&] { execute(command, "delete * from " + table); });
    }

    if (table_exists(connection, kScheduleTable)) {
      passing_over_missing_table([&] {
        execute(command, "DELETE * From scadenziario WHERE scadenza<" +
                             schedule_cut_off_literal(years.closing) + ";");
      });
    }

    for (const std::string& table : emptied_document_tables(connection)) {
      passing_over_missing_table(
          [&] { execute(command, "delete * from " + db::quote_identifier(table)); });
    }

    observer.progress("STO RESETTANDO I PROGRESSIVI...");
    db::Recordset contatori;
    passing_over_missing_table([&] {
      contatori.open("CONTATORI", connection, db::CursorType::Keyset, db::LockType::Optimistic,
                     db::CommandKind::Table);
    });
    require_open(contatori);
    contatori.move_first();
    for (const std::string& name : reset_counter_names()) contatori.set_field(name, 0);
    contatori.update();
    contatori.close();

    // The mark that the carry-overs look for, in the same transaction: an
    // archive holds it exactly when its purge and reset were committed.
    operation::mark_set_up(connection, years.next(), context.clock().now());

    // A stop requested meanwhile rolls the whole purge back.
    platform::os::stop_point();
    transaction.commit();
    connection.close();
    return true;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kInitialisationProcedure));
    return false;
  }
}

}  // namespace riapri::archive
