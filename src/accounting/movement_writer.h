#pragma once

#include <memory>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::accounting {

// The values of one accounting movement: parameters 4 to 22 of
// GENERO_MOVIMENTO_CONTABILE, in the same order.
struct MovementValues {
  platform::db::Variant Data_Movimento, Giorni_Scadenza, Tp_CLI_FOR, Cod_CLIFOR, Tipo_Documento,
      Num_Documento, ID_Generico, DESCRIZIONE_OPERAZIONE, DEPOSITO, Imponibile, Imposta, Totale,
      Sezione, ID_PARTITA, Tipo_Mov, Cod_Cantiere, Cod_SubCantiere, CodAgente, Partita_Chiusa;
};

// Writes accounting movements into the table `NOME_FILE` of an open archive,
// each numbered with the next value of the counter column `Nome_Progressivo`
// of the first CONTATORI row. Both names must be plain identifiers; any
// other name fails like a missing table. The cursors are opened on the first
// write and kept for the next ones, so a walk over many items does not reopen
// them for each.
class MovementWriter {
 public:
  MovementWriter(window::Form& form, window::Shell& shell, platform::db::Connection& Connessione,
                 platform::db::Variant NOME_FILE, platform::db::Variant Nome_Progressivo);
  ~MovementWriter();
  MovementWriter(const MovementWriter&) = delete;
  MovementWriter& operator=(const MovementWriter&) = delete;

  // Writes one movement as GENERO_MOVIMENTO_CONTABILE does. The counter and
  // the row are written together (in a transaction of their own when the
  // connection has none open): a refused or failed movement leaves no row
  // and uses no counter value. Reports a
  // refusal or a failure in its message box and returns false; returns true
  // when the movement was written.
  bool write(const MovementValues& v);

 private:
  void open_cursors();
  void write_row(const MovementValues& v, const std::string& identifier);
  void save_counter(const platform::db::Variant& value);

  window::Form& form_;
  window::Shell& shell_;
  platform::db::Connection& conn_;
  platform::db::Variant nome_file_;
  platform::db::Variant nome_progressivo_;
  std::unique_ptr<platform::db::Recordset> movements_;
  // The first CONTATORI row: its rowid and the counter's current value.
  bool counter_ready_ = false;
  platform::db::Variant counter_rowid_;
  platform::db::Variant counter_value_;
  std::string counter_update_;
};

// Appends one accounting movement to `NOME_FILE` on `Connessione` (which must
// be open): the counter `Nome_Progressivo` of CONTATORI advances by one and
// the new row carries that value, the identifier year*type*code*doctype*number
// and the values of the other parameters. Refuses, with the message titled
// "CONTATTARE IL GESTORE - ", when a key parameter (Tipo_Documento,
// Data_Movimento, Tp_CLI_FOR, Cod_CLIFOR, Num_Documento) is blank; reports
// any other failure naming GENERO_MOVIMENTO_CONTABILE. Counter and row are
// written atomically. Returns true iff the movement was written.
bool GENERO_MOVIMENTO_CONTABILE(
    window::Form& form, window::Shell& shell, const platform::db::Variant& NOME_FILE,
    platform::db::Connection& Connessione, const platform::db::Variant& Nome_Progressivo,
    const platform::db::Variant& Data_Movimento, const platform::db::Variant& Giorni_Scadenza,
    const platform::db::Variant& Tp_CLI_FOR, const platform::db::Variant& Cod_CLIFOR,
    const platform::db::Variant& Tipo_Documento, const platform::db::Variant& Num_Documento,
    const platform::db::Variant& ID_Generico, const platform::db::Variant& DESCRIZIONE_OPERAZIONE,
    const platform::db::Variant& DEPOSITO, const platform::db::Variant& Imponibile,
    const platform::db::Variant& Imposta, const platform::db::Variant& Totale,
    const platform::db::Variant& Sezione, const platform::db::Variant& ID_PARTITA,
    const platform::db::Variant& Tipo_Mov, const platform::db::Variant& Cod_Cantiere,
    const platform::db::Variant& Cod_SubCantiere, const platform::db::Variant& CodAgente,
    const platform::db::Variant& Partita_Chiusa);

}  // namespace riapri::accounting
