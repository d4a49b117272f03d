#pragma once

#include <memory>
#include <string>

#include "operation/observer.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/db/variant.h"
#include "platform/os/clock.h"

namespace riapri::accounting {

// The name under which the movement writer reports its failures.
inline constexpr const char* kMovementProcedure = "GENERO_MOVIMENTO_CONTABILE";

// The values of one accounting movement.
struct MovementValues {
  platform::db::Variant data_movimento, giorni_scadenza, tp_cli_for, cod_clifor, tipo_documento,
      num_documento, id_generico, descrizione_operazione, deposito, imponibile, imposta, totale,
      sezione, id_partita, tipo_mov, cod_cantiere, cod_subcantiere, cod_agente, partita_chiusa;
};

// What the movement writer reports besides its failures.
class MovementObserver : public operation::Observer {
 public:
  // A movement for `table` was refused, before anything was written, because
  // a key value (document type, date, party type, party code, document
  // number) is blank.
  virtual void movement_refused(const std::string& table) = 0;
};

enum class MovementOutcome { Written, Refused, Failed };

// Writes accounting movements into the table `table` of the archive open on
// `archive`, each numbered with the next value of the counter column
// `counter_column` of the first CONTATORI row and stamped with the time of
// `clock`. Both names must be plain identifiers; any other name fails like a
// missing table. The cursors are opened on the first write and kept for the
// next ones, so a walk over many items does not reopen them for each.
class MovementWriter {
 public:
  MovementWriter(platform::db::Connection& archive, const platform::os::Clock& clock,
                 std::string table, std::string counter_column, MovementObserver& observer);
  ~MovementWriter();
  MovementWriter(const MovementWriter&) = delete;
  MovementWriter& operator=(const MovementWriter&) = delete;

  // Writes one movement: the counter advances by one and the new row carries
  // that value, the identifier year*type*code*doctype*number and the values.
  // Counter and row are written together (in a transaction of their own when
  // the connection has none open): a refused or failed movement leaves no
  // row and uses no counter value. A refusal is reported as
  // movement_refused, a failure as failed naming GENERO_MOVIMENTO_CONTABILE.
  // Inside the caller's transaction a counter that the archive cannot refuse
  // (no trigger, CHECK or unique index on it) is saved by finish() only.
  MovementOutcome write(const MovementValues& v);

  // The number of the movement last written.
  const platform::db::Variant& number() const { return counter_value_; }

  // Saves the counter the writes made inside the caller's transaction have
  // advanced; the caller calls it before committing. Throws platform::Error
  // when the counter cannot be saved (the caller's transaction must then be
  // rolled back).
  void finish();

 private:
  void open_cursors();
  void write_row(const MovementValues& v, const std::string& identifier, bool save_now);
  void save_counter(const platform::db::Variant& value);

  platform::db::Connection& archive_;
  const platform::os::Clock& clock_;
  std::string table_;
  std::string counter_column_;
  MovementObserver& observer_;
  std::unique_ptr<platform::db::Recordset> movements_;
  // The first CONTATORI row: its rowid and the counter's current value.
  bool counter_ready_ = false;
  platform::db::Variant counter_rowid_;
  platform::db::Variant counter_value_;
  bool counter_held_ = false;     // the archive cannot refuse the counter's value
  bool counter_unsaved_ = false;  // advanced inside the caller's transaction
  std::string counter_update_;
};

}  // namespace riapri::accounting
