#include "accounting/open_items.h"

#include <cstdio>
#include <string>

#include "accounting/movement_writer.h"
#include "layout/carry_mark.h"
#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/os/error.h"
#include "window/procedure_error.h"

namespace riapri::accounting {

namespace db = platform::db;
using db::Variant;

namespace {

// The name under which this operation reports its failures.
constexpr const char* kProcedure = "CREAZIONI_MOVIMENTI_CONTABILI";

// The walk reads the 17 columns it carries, row by row: a cursor that kept
// every column of every open item would hold the whole table in memory.
constexpr const char* kOpenItems =
    "select Data_Mov_Cont, TipoCliFor, CodCliFor, Tipo_Documento, Numero_Documento, "
    "ID_Generico, Descrizione_Operazione, Dep, Imponibile_Mov_Cont, Imposta_Mov_Cont, "
    "Totale_Mov_Cont, Sezione, ID_PArtita, CodAgente, Tipo_Mov, Giorni_Scadenza, Stato_Partita "
    "from MOV_CONT where stato_partita  is null";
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

// The company as a person names it: the number of "Azienda_" + n.
std::string company_of(const std::string& folder) {
  const std::string prefix = "Azienda_";
  return folder.rfind(prefix, 0) == 0 ? folder.substr(prefix.size()) : folder;
}

// Records the carry-over in the new-year archive, inside its transaction.
void write_mark(db::Connection& conn, int year, const platform::os::LocalDateTime& now,
                long long items, double total) {
  const std::string table = layout::kCarryMarkTable;
  conn.execute("create table if not exists " + table +
               "(operazione TEXT COLLATE NOCASE, anno INTEGER, quando DATETIME, quanti INTEGER, "
               "totale REAL)");
  char when[32];
  std::snprintf(when, sizeof when, "%04d-%02d-%02d %02d:%02d:%02d", now.year, now.month, now.day,
                now.hour, now.minute, now.second);
  conn.execute("insert into " + table + " values (?, ?, ?, ?, ?)",
               {Variant(layout::kCarryOpenItems), Variant(year), Variant(std::string(when)),
                Variant(items), Variant(total)});
}

MovementValues item_values(db::Recordset& rs) {
  MovementValues v;
  v.Data_Movimento = rs.field("Data_Mov_Cont");
  v.Tp_CLI_FOR = rs.field("TipoCliFor");
  v.Cod_CLIFOR = rs.field("CodCliFor");
  v.Tipo_Documento = rs.field("Tipo_Documento");
  v.Num_Documento = rs.field("Numero_Documento");
  v.ID_Generico = rs.field("ID_Generico");
  v.DESCRIZIONE_OPERAZIONE = rs.field("Descrizione_Operazione");
  v.DEPOSITO = rs.field("Dep");
  v.Imponibile = rs.field("Imponibile_Mov_Cont");
  v.Imposta = rs.field("Imposta_Mov_Cont");
  v.Totale = rs.field("Totale_Mov_Cont");
  v.Sezione = rs.field("Sezione");
  v.ID_PARTITA = rs.field("ID_PArtita");
  v.CodAgente = rs.field("CodAgente");
  v.Tipo_Mov = rs.field("Tipo_Mov");
  v.Giorni_Scadenza = rs.field("Giorni_Scadenza");
  if (v.Giorni_Scadenza.is_null()) v.Giorni_Scadenza = Variant(0);
  v.Partita_Chiusa = rs.field("Stato_Partita");
  v.Cod_Cantiere = Variant(0);
  v.Cod_SubCantiere = Variant(0);
  return v;
}

}  // namespace

std::optional<OpenItemsMark> carried_open_items(db::Connection& connection, int new_year) {
  db::Recordset marks;
  try {
    marks.open(std::string("select quando, quanti, totale from ") + layout::kCarryMarkTable +
                   " where operazione = ? and anno = ? order by quando desc",
               connection, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
               db::CommandKind::Text, {Variant(layout::kCarryOpenItems), Variant(new_year)});
  } catch (const platform::Error& e) {
    // No mark table: nothing was ever carried into this archive.
    if (e.number() == platform::err::kTableNotFound) return std::nullopt;
    throw;
  }
  if (marks.eof()) return std::nullopt;
  OpenItemsMark mark;
  mark.when = marks.field("quando").to_text();
  mark.items = static_cast<long long>(marks.field("quanti").to_number());
  mark.total = marks.field("totale").to_number();
  return mark;
}

bool CREAZIONE_MOVIMENTI_CONTABILI(window::Form& form, window::Shell& shell,
                                   const Variant& Numero_Azienda, bool again,
                                   std::optional<OpenItemsMark>* refused) {
  try {
    form.set_progress("STO CREANDO I MOVIMENTI CONTABILI...");
    if (form.ConnessioneVecchioAnno && form.ConnessioneVecchioAnno->is_open()) {
      form.ConnessioneVecchioAnno->close();
    }

    const layout::Years& years = form.env().years;
    const std::string folder = Numero_Azienda.to_text();
    db::Connection old_year(form.paths());
    db::Connection new_year(form.paths());
    old_year.set_connection_string(layout::company_connection_string(
        form.env().settings, form.PercorsoBase, folder, years.closing, form.PercorsoMdw));
    new_year.set_connection_string(layout::company_connection_string(
        form.env().settings, form.PercorsoBase, folder, years.next(), form.PercorsoMdw));
    old_year.set_mode(db::Mode::Read);  // the closing year is never written
    old_year.open();
    new_year.open();

    if (!again) {
      if (auto mark = carried_open_items(new_year, years.next())) {
        // Carrying twice would duplicate every open item.
        if (refused) *refused = mark;
        shell.message_box("Partite aperte dell'azienda n. " + company_of(folder) +
                              " già riportate nell'esercizio " + years.next_text() + " il " +
                              mark->when + " (" + std::to_string(mark->items) +
                              " movimenti): impossibile continuare!",
                          window::Buttons::OK, window::Icon::Exclamation, "Zerbix");
        return false;
      }
    }

    open_total(old_year);

    // One transaction for the whole carry-over: a failure leaves the new
    // archive as it was, so running again does not carry anything twice.
    db::Transaction carry(new_year);
    bool all_written = true;
    long long carried = 0;
    double carried_total = 0;
    {
      db::Recordset items;
      items.open(kOpenItems, old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                 db::CommandKind::Text);
      items.move_first();
      MovementWriter writer(form, shell, new_year, Variant("MOV_CONT"), Variant("Progr_mov_cont"));
      do {
        shell.do_events();
        MovementValues values = item_values(items);
        const double total = values.Totale.is_null() ? 0 : values.Totale.to_number();
        if (writer.write(std::move(values))) {
          ++carried;
          carried_total += total;
        } else {
          all_written = false;
        }
        items.move_next();
      } while (!items.eof());
    }

    open_total(new_year);
    if (carried > 0) {
      write_mark(new_year, years.next(), form.env().clock->now(), carried, carried_total);
    }
    carry.commit();

    form.set_progress("RIPRISTINO MOVIMENTO CONTABILI COMPLETATI...");
    form.chkCreazioneMovimContabili.value = 1;
    form.changed();
    old_year.close();
    new_year.close();
    return all_written;
  } catch (const std::exception& e) {
    window::report_procedure_error(shell, e, kProcedure);
    return false;
  }
}

}  // namespace riapri::accounting
