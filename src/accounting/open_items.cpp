#include "accounting/open_items.h"

#include <string>

#include "accounting/carry_mark.h"
#include "accounting/movement_writer.h"
#include "accounting/open_items_refresh.h"
#include "operation/carry_mark_table.h"
#include "operation/company_archive.h"
#include "operation/new_year_mark.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/os/error.h"

namespace riapri::accounting {

namespace db = platform::db;
using db::Variant;

namespace {

// The schema name of the closing-year archive attached to the new one.
constexpr const char* kClosingSchema = "riapri_chiusura";

// The new-year counter the carried movements are numbered from.
constexpr const char* kOpenItemsCounter = "Progr_mov_cont";

// The walk reads the 17 columns it carries, and the item's number and row
// id to note which item each movement comes from, row by row: a cursor that kept
// every column of every open item would hold the whole table in memory.
constexpr const char* kOpenItems =
    "select Data_Mov_Cont, TipoCliFor, CodCliFor, Tipo_Documento, Numero_Documento, "
    "ID_Generico, Descrizione_Operazione, Dep, Imponibile_Mov_Cont, Imposta_Mov_Cont, "
    "Totale_Mov_Cont, Sezione, ID_PArtita, CodAgente, Tipo_Mov, Giorni_Scadenza, Stato_Partita, "
    "progr_mov_cont as riapri_origine, rowid as riapri_riga from MOV_CONT where stato_partita  is "
    "null";
// The control total's only use is its test: it is Null when no open item
// has a total. That needs the first such item, not the sum of them all; the
// sum of that one item is Null exactly when the whole sum would be.
constexpr const char* kOpenTotal =
    "select sum(totale_mov_cont) as totale from (select totale_mov_cont from MOV_CONT where "
    "stato_partita  is null and totale_mov_cont is not null limit 1)";

// The control total of the open items; a Null total fails (no open item).
double open_total(db::Connection& conn) {
  db::Recordset rs;
  rs.open(kOpenTotal, conn, db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
  return rs.field("Totale").to_number();
}

// Records the carry-over in the new-year archive, inside its transaction.
void write_mark(db::Connection& conn, int year, const std::string& when, long long items,
                double total) {
  operation::prepare_mark_table(conn);
  conn.execute(
      std::string("insert into ") + kCarryMarkTable +
          " (operazione, anno, quando, quanti, totale) values (?, ?, ?, ?, ?)",
      {Variant(kCarryOpenItems), Variant(year), Variant(when), Variant(items), Variant(total)});
}

// The new archive's accounting counter, to record which movements the
// carry-over numbered; Null when it cannot be read (the writer reports why).
Variant accounting_counter(db::Connection& conn) {
  try {
    db::Recordset rs;
    rs.open("select Progr_mov_cont from CONTATORI", conn, db::CursorType::ForwardOnly,
            db::LockType::ReadOnly, db::CommandKind::Text);
    return rs.eof() ? Variant::null() : rs.field("Progr_mov_cont");
  } catch (const platform::Error&) {
    return Variant::null();
  }
}

}  // namespace

MovementValues open_item_values(db::Recordset& rs) {
  MovementValues v;
  v.data_movimento = rs.field("Data_Mov_Cont");
  v.tp_cli_for = rs.field("TipoCliFor");
  v.cod_clifor = rs.field("CodCliFor");
  v.tipo_documento = rs.field("Tipo_Documento");
  v.num_documento = rs.field("Numero_Documento");
  v.id_generico = rs.field("ID_Generico");
  v.descrizione_operazione = rs.field("Descrizione_Operazione");
  v.deposito = rs.field("Dep");
  v.imponibile = rs.field("Imponibile_Mov_Cont");
  v.imposta = rs.field("Imposta_Mov_Cont");
  v.totale = rs.field("Totale_Mov_Cont");
  v.sezione = rs.field("Sezione");
  v.id_partita = rs.field("ID_PArtita");
  v.cod_agente = rs.field("CodAgente");
  v.tipo_mov = rs.field("Tipo_Mov");
  v.giorni_scadenza = rs.field("Giorni_Scadenza");
  if (v.giorni_scadenza.is_null()) v.giorni_scadenza = Variant(0);
  v.partita_chiusa = rs.field("Stato_Partita");
  v.cod_cantiere = Variant(0);
  v.cod_subcantiere = Variant(0);
  return v;
}

std::optional<OpenItemsMark> carried_open_items(db::Connection& connection, int new_year) {
  db::Recordset marks;
  try {
    marks.open(std::string("select quando, quanti, totale from ") + kCarryMarkTable +
                   " where operazione = ? and anno = ? order by quando desc",
               connection, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
               db::CommandKind::Text, {Variant(kCarryOpenItems), Variant(new_year)});
  } catch (const platform::Error& e) {
    // No mark table: nothing was ever carried into this archive.
    if (e.number() == platform::err::kTableNotFound) return std::nullopt;
    throw;
  }
  if (marks.eof()) return std::nullopt;
  OpenItemsMark mark;
  mark.when = marks.field("quando").to_text();
  // A refresh records what it changed: the rows add up to what is carried.
  for (; !marks.eof(); marks.move_next()) {
    mark.items += static_cast<long long>(marks.field("quanti").to_number());
    mark.total += marks.field("totale").to_number();
  }
  return mark;
}

OpenItemsResult carry_open_items(const operation::Context& context, int company, bool again,
                                 MovementObserver& observer) {
  OpenItemsResult result;
  try {
    observer.progress("STO CREANDO I MOVIMENTI CONTABILI...");

    const layout::Years& years = context.years();
    db::Connection old_year(context.paths(), context.busy_timeout_ms());
    db::Connection new_year(context.paths(), context.busy_timeout_ms());
    operation::open_year_archives(context, company, old_year, new_year);

    if (operation::check_carry_target(new_year, years.next(), kOpenItemsCounter) ==
        operation::CarryTarget::NotSetUp) {
      result.outcome = OpenItemsOutcome::NotSetUp;
      return result;
    }
    if (!again) {
      if (auto mark = carried_open_items(new_year, years.next())) {
        // Carrying twice would duplicate every open item.
        result.outcome = OpenItemsOutcome::Refused;
        result.earlier = *mark;
        return result;
      }
    }

    open_total(old_year);

    // The closing year, attached read-only beside the new one, is read by
    // the statement that records what was carried.
    new_year.attach_read_only(old_year.file(), kClosingSchema);

    // One transaction for the whole carry-over: a failure leaves the new
    // archive as it was, so running again does not carry anything twice.
    db::Transaction carry(new_year);
    const Variant counter_before = accounting_counter(new_year);
    CarriedRecord record(new_year);
    {
      db::Recordset items;
      items.open(kOpenItems, old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                 db::CommandKind::Text);
      items.move_first();
      MovementWriter writer(new_year, context.clock(), "MOV_CONT", kOpenItemsCounter, observer);
      do {
        observer.tick();
        MovementValues values = open_item_values(items);
        const double total = values.totale.is_null() ? 0 : values.totale.to_number();
        if (writer.write(values) == MovementOutcome::Written) {
          record.note(writer.number(), items.field("riapri_origine"), items.field("riapri_riga"));
          ++result.carried;
          result.carried_total += total;
        } else {
          ++result.not_carried;
        }
        items.move_next();
      } while (!items.eof());
      writer.finish();
    }

    open_total(new_year);
    if (result.carried > 0) {
      const std::string when = operation::mark_time(context.clock().now());
      write_mark(new_year, years.next(), when, result.carried, result.carried_total);
      record.record(kClosingSchema, years.next(), when, counter_before,
                    accounting_counter(new_year));
    }
    carry.commit();

    observer.progress("RIPRISTINO MOVIMENTO CONTABILI COMPLETATI...");
    result.outcome = OpenItemsOutcome::Done;
    return result;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kOpenItemsProcedure));
    return {OpenItemsOutcome::Failed, 0, 0, 0, {}};
  }
}

}  // namespace riapri::accounting
