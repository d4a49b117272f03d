#include "accounting/movement_writer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/db/jet_sql.h"
#include "platform/db/text.h"
#include "platform/db/write_rules.h"
#include "platform/os/error.h"

namespace riapri::accounting {

namespace db = platform::db;
using db::Variant;

namespace {

// A key parameter is missing when its text, trimmed, is empty. Null is not
// missing: its comparison with the empty text is no test at all. Only Empty
// and a text can give an empty text (a number, date or boolean never does),
// so no other value is turned into text for the test.
bool missing(const Variant& v) {
  if (v.is_empty()) return true;
  const std::string* t = v.text();
  return t && t->find_first_not_of(' ') == std::string::npos;
}

// Text joins in which Null adds nothing.
std::string text_of(const Variant& v) { return v.is_null() ? std::string() : v.to_text(); }
std::string trimmed(const Variant& v) { return db::trim(text_of(v)); }

// A name from the caller becomes SQL only as a checked, quoted identifier;
// anything else fails as a table that does not exist.
const std::string& checked_identifier(const std::string& name) {
  if (!db::is_plain_identifier(name)) {
    throw platform::Error(platform::err::kTableNotFound,
                          "cannot find the input table or query '" + name + "'");
  }
  return name;
}

// The identifier: year*type*code*doctype*number, the code not trimmed.
std::string movement_identifier(const MovementValues& v) {
  const std::string year =
      v.data_movimento.is_null() ? std::string() : db::mid_chars(v.data_movimento.to_text(), 7, 4);
  return year + "*" + trimmed(v.tp_cli_for) + "*" + text_of(v.cod_clifor) + "*" +
         trimmed(v.tipo_documento) + "*" + trimmed(v.num_documento);
}

// The movement date as the text "dd/mm/yyyy" (a text that is no date is
// passed as it is, and the date column refuses it).
Variant movement_date(const Variant& d) {
  if (d.is_null()) return d;
  if (const db::DateTime* dt = d.date()) return Variant(db::format_dd_mm_yyyy(*dt));
  if (const std::string* t = d.text()) {
    const std::optional<db::DateTime> parsed = db::parse_date_text(*t);
    if (parsed && parsed->has_date) return Variant(db::format_dd_mm_yyyy(*parsed));
    return d;
  }
  return Variant(d.to_text());
}

// Upper-cased, then trimmed; Null stays Null.
Variant upper_trimmed(const Variant& v) {
  if (v.is_null()) return v;
  return Variant(db::trim(db::to_upper(v.to_text())));
}

// The first 254 characters, upper-cased, then trimmed; Null stays Null.
Variant description(const Variant& v) {
  if (v.is_null()) return v;
  return Variant(db::trim(db::to_upper(db::left_chars(v.to_text(), 254))));
}

// "dd/mm/yyyy hh:mm:ss" of the clock.
std::string now_text(const platform::os::Clock& clock) {
  const db::DateTime t = db::date_time_of(clock.now());
  return db::format_dd_mm_yyyy(t) + " " + db::format_time(t);
}

// An amount is assigned only when it is not equal to 0; a comparison with
// Null is no test, so Null is not assigned either.
bool assigned(const Variant& amount) {
  const std::optional<bool> zero = db::equals(amount, Variant(0));
  return zero.has_value() && !*zero;
}

}  // namespace

MovementWriter::MovementWriter(db::Connection& archive, const platform::os::Clock& clock,
                               std::string table, std::string counter_column,
                               MovementObserver& observer)
    : archive_(archive),
      clock_(clock),
      table_(std::move(table)),
      counter_column_(std::move(counter_column)),
      observer_(observer) {}

MovementWriter::~MovementWriter() = default;

void MovementWriter::open_cursors() {
  // The movements cursor first: a missing table fails before the counter is
  // touched.
  if (!movements_) {
    auto rs = std::make_unique<db::Recordset>();
    rs->open("select * from " + db::quote_identifier(checked_identifier(table_)), archive_,
             db::CursorType::Keyset, db::LockType::Pessimistic, db::CommandKind::Text);
    movements_ = std::move(rs);
  }
  if (!counter_ready_) {
    const std::string column = db::quote_identifier(checked_identifier(counter_column_));
    db::Recordset rs;
    rs.open("select rowid as riapri_rowid, " + column + " from CONTATORI", archive_,
            db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
    rs.move_first();
    counter_rowid_ = rs.field("riapri_rowid");
    counter_value_ = rs.field(counter_column_);
    counter_update_ = "update CONTATORI set " + column + " = ? where rowid = ?";
    counter_held_ = !db::update_can_be_refused(archive_, "CONTATORI", counter_column_);
    counter_ready_ = true;
  }
}

void MovementWriter::save_counter(const Variant& value) {
  if (archive_.execute(counter_update_, {value, counter_rowid_}) != 1) {
    throw platform::Error(platform::err::kNoCurrentRow, "the counter row can no longer be found");
  }
}

void MovementWriter::write_row(const MovementValues& v, const std::string& identifier,
                               bool save_now) {
  // The row is built first, so that a value that cannot be stored fails
  // before anything is written. Then the counter and the row are saved, each
  // a statement that changes all or nothing; a row the archive refuses puts
  // the counter back. No savepoint is needed around the pair. Unless
  // `save_now`, the counter is only advanced here and saved once by
  // finish(): inside the caller's transaction nobody else can read or write
  // it before that transaction ends.
  const Variant next = db::add(counter_value_, 1);

  db::Recordset& rs = *movements_;
  rs.add_new();
  rs.set_field("progr_mov_cont", next);
  rs.set_field("ID_MOV_CONT", identifier);
  rs.set_field("Data_Mov_Cont", movement_date(v.data_movimento));
  rs.set_field("DESCRIZIONE_OPERAZIONE", description(v.descrizione_operazione));
  rs.set_field("Tipo_Mov", upper_trimmed(v.tipo_mov));
  rs.set_field("Tipo_Documento", v.tipo_documento);
  rs.set_field("Numero_Documento", db::leading_number(v.num_documento.to_text()));
  rs.set_field("UltimoAggiornamento", now_text(clock_));
  rs.set_field("TipoCliFor", v.tp_cli_for);
  rs.set_field("CodCLIFOR", v.cod_clifor);
  rs.set_field("CodAgente", v.cod_agente);
  rs.set_field("ID_Generico", v.id_generico);
  rs.set_field("Sezione", v.sezione);
  if (assigned(v.imponibile)) rs.set_field("Imponibile_Mov_Cont", v.imponibile);
  if (assigned(v.imposta)) rs.set_field("Imposta_Mov_Cont", v.imposta);
  if (assigned(v.totale)) rs.set_field("Totale_Mov_Cont", v.totale);
  rs.set_field("Dep", v.deposito);
  rs.set_field("Giorni_Scadenza", v.giorni_scadenza);
  rs.set_field("ID_PARTITA", v.id_partita);
  rs.set_field("Stato_PArtita", v.partita_chiusa);
  rs.set_field("Cod_Cantiere", db::leading_number(v.cod_cantiere.to_text()));
  rs.set_field("Cod_SubCantiere", db::leading_number(v.cod_subcantiere.to_text()));
  rs.set_field("User", "Operatore");
  if (!save_now) {
    rs.update();
    counter_value_ = next;
    counter_unsaved_ = true;
    return;
  }
  save_counter(next);
  try {
    rs.update();
  } catch (...) {
    try {
      save_counter(counter_value_);
    } catch (...) {
      counter_value_ = next;  // it could not be put back: that value stays used
    }
    throw;
  }
  counter_value_ = next;
}

void MovementWriter::finish() {
  if (!counter_unsaved_) return;
  save_counter(counter_value_);
  counter_unsaved_ = false;
}

MovementOutcome MovementWriter::write(const MovementValues& v) {
  if (missing(v.tipo_documento) || missing(v.data_movimento) || missing(v.tp_cli_for) ||
      missing(v.cod_clifor) || missing(v.num_documento)) {
    observer_.movement_refused(table_);
    return MovementOutcome::Refused;
  }
  const std::string identifier = movement_identifier(v);

  // Inside the caller's transaction the movement needs none of its own:
  // write_row keeps the pair whole by itself, without a savepoint per item.
  std::optional<db::Transaction> own;
  try {
    if (!archive_.in_transaction()) own.emplace(archive_);
    open_cursors();
    // A counter the archive may refuse is saved with each movement, so that
    // a refusal fails that movement only.
    write_row(v, identifier, own.has_value() || !counter_held_);
    if (own) own->commit();
    return MovementOutcome::Written;
  } catch (const std::exception& e) {
    // A pending row is abandoned.
    movements_.reset();
    if (own) {
      own.reset();
      // The rollback undoes the counter as well: it is read again.
      counter_ready_ = false;
    }
    observer_.failed(operation::failure_of(e, kMovementProcedure));
    return MovementOutcome::Failed;
  }
}

}  // namespace riapri::accounting
