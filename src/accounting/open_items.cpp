#include "accounting/open_items.h"

#include <string>

#include "accounting/movement_writer.h"
#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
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

bool CREAZIONE_MOVIMENTI_CONTABILI(window::Form& form, window::Shell& shell,
                                   const Variant& Numero_Azienda) {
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

    open_total(old_year);

    // One transaction for the whole carry-over: a failure leaves the new
    // archive as it was, so running again does not carry anything twice.
    db::Transaction carry(new_year);
    bool all_written = true;
    {
      db::Recordset items;
      items.open(kOpenItems, old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                 db::CommandKind::Text);
      items.move_first();
      MovementWriter writer(form, shell, new_year, Variant("MOV_CONT"), Variant("Progr_mov_cont"));
      do {
        shell.do_events();
        if (!writer.write(item_values(items))) all_written = false;
        items.move_next();
      } while (!items.eof());
    }

    open_total(new_year);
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
