#include "accounting/movement_writer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "platform/db/jet_sql.h"
#include "platform/db/text.h"
#include "platform/os/error.h"
#include "window/procedure_error.h"

namespace riapri::accounting {

namespace db = platform::db;
using db::Variant;

namespace {

constexpr const char* kProcedure = "GENERO_MOVIMENTO_CONTABILE";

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
std::string checked_identifier(const Variant& name) {
  const std::string text = name.to_text();
  if (!db::is_plain_identifier(text)) {
    throw platform::Error(platform::err::kTableNotFound,
                          "cannot find the input table or query '" + text + "'");
  }
  return text;
}

// The identifier: year*type*code*doctype*number, the code not trimmed.
std::string movement_identifier(const MovementValues& v) {
  const std::string year =
      v.Data_Movimento.is_null() ? std::string() : db::mid_chars(v.Data_Movimento.to_text(), 7, 4);
  return year + "*" + trimmed(v.Tp_CLI_FOR) + "*" + text_of(v.Cod_CLIFOR) + "*" +
         trimmed(v.Tipo_Documento) + "*" + trimmed(v.Num_Documento);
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
std::string now_text(const window::Form& form) {
  const db::DateTime t = db::date_time_of(form.env().clock->now());
  return db::format_dd_mm_yyyy(t) + " " + db::format_time(t);
}

// An amount is assigned only when it is not equal to 0; a comparison with
// Null is no test, so Null is not assigned either.
bool assigned(const Variant& amount) {
  const std::optional<bool> zero = db::equals(amount, Variant(0));
  return zero.has_value() && !*zero;
}

std::string refusal_text(const Variant& nome_file) {
  return "Attenzione!!!Non è stato possibile registrare questo movimento contabile per problemi "
         "interni al programma, si prega di contattare il Gestore!\r\n\r\nDETTAGLIO ERRORE: Non si "
         "è potuto creare l'ID del Movimento Contabile (Nome File:" +
         text_of(nome_file) + "), per mancanza parametri.";
}

}  // namespace

MovementWriter::MovementWriter(window::Form& form, window::Shell& shell,
                               db::Connection& Connessione, Variant NOME_FILE,
                               Variant Nome_Progressivo)
    : form_(form),
      shell_(shell),
      conn_(Connessione),
      nome_file_(std::move(NOME_FILE)),
      nome_progressivo_(std::move(Nome_Progressivo)) {}

MovementWriter::~MovementWriter() = default;

void MovementWriter::open_cursors() {
  // The movements cursor first: a missing table fails before the counter is
  // touched.
  if (!movements_) {
    auto rs = std::make_unique<db::Recordset>();
    rs->set_cursor_location(db::CursorLocation::Server);
    rs->set_cache_size(1);
    rs->open("select * from " + db::quote_identifier(checked_identifier(nome_file_)), conn_,
             db::CursorType::Keyset, db::LockType::Pessimistic, db::CommandKind::Text);
    movements_ = std::move(rs);
  }
  if (!counter_ready_) {
    const std::string column = db::quote_identifier(checked_identifier(nome_progressivo_));
    db::Recordset rs;
    rs.open("select rowid as riapri_rowid, " + column + " from CONTATORI", conn_,
            db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
    rs.move_first();
    counter_rowid_ = rs.field("riapri_rowid");
    counter_value_ = rs.field(nome_progressivo_.to_text());
    counter_update_ = "update CONTATORI set " + column + " = ? where rowid = ?";
    counter_ready_ = true;
  }
}

void MovementWriter::save_counter(const Variant& value) {
  if (conn_.execute(counter_update_, {value, counter_rowid_}) != 1) {
    throw platform::Error(platform::err::kNoCurrentRow, "the counter row can no longer be found");
  }
}

void MovementWriter::write_row(const MovementValues& v, const std::string& identifier) {
  // The row is built first, so that a value that cannot be stored fails
  // before anything is written. Then the counter and the row are saved, each
  // a statement that changes all or nothing; a row the archive refuses puts
  // the counter back. No savepoint is needed around the pair.
  const Variant next = db::add(counter_value_, 1);

  db::Recordset& rs = *movements_;
  rs.add_new();
  rs.set_field("progr_mov_cont", next);
  rs.set_field("ID_MOV_CONT", identifier);
  rs.set_field("Data_Mov_Cont", movement_date(v.Data_Movimento));
  rs.set_field("DESCRIZIONE_OPERAZIONE", description(v.DESCRIZIONE_OPERAZIONE));
  rs.set_field("Tipo_Mov", upper_trimmed(v.Tipo_Mov));
  rs.set_field("Tipo_Documento", v.Tipo_Documento);
  rs.set_field("Numero_Documento", db::leading_number(v.Num_Documento.to_text()));
  rs.set_field("UltimoAggiornamento", now_text(form_));
  rs.set_field("TipoCliFor", v.Tp_CLI_FOR);
  rs.set_field("CodCLIFOR", v.Cod_CLIFOR);
  rs.set_field("CodAgente", v.CodAgente);
  rs.set_field("ID_Generico", v.ID_Generico);
  rs.set_field("Sezione", v.Sezione);
  if (assigned(v.Imponibile)) rs.set_field("Imponibile_Mov_Cont", v.Imponibile);
  if (assigned(v.Imposta)) rs.set_field("Imposta_Mov_Cont", v.Imposta);
  if (assigned(v.Totale)) rs.set_field("Totale_Mov_Cont", v.Totale);
  rs.set_field("Dep", v.DEPOSITO);
  rs.set_field("Giorni_Scadenza", v.Giorni_Scadenza);
  rs.set_field("ID_PARTITA", v.ID_PARTITA);
  rs.set_field("Stato_PArtita", v.Partita_Chiusa);
  rs.set_field("Cod_Cantiere", db::leading_number(v.Cod_Cantiere.to_text()));
  rs.set_field("Cod_SubCantiere", db::leading_number(v.Cod_SubCantiere.to_text()));
  rs.set_field("User", "Operatore");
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

bool MovementWriter::write(const MovementValues& v) {
  if (missing(v.Tipo_Documento) || missing(v.Data_Movimento) || missing(v.Tp_CLI_FOR) ||
      missing(v.Cod_CLIFOR) || missing(v.Num_Documento)) {
    shell_.message_box(refusal_text(nome_file_), window::Buttons::OK, window::Icon::Critical,
                       "CONTATTARE IL GESTORE - ");
    return false;
  }
  const std::string identifier = movement_identifier(v);

  // Inside the caller's transaction the movement needs none of its own.
  const bool own = !conn_.in_transaction();
  bool begun = false;
  try {
    if (own) {
      conn_.begin_trans();
      begun = true;
    }
    open_cursors();
    write_row(v, identifier);
    if (own) conn_.commit_trans();
    return true;
  } catch (const std::exception& e) {
    // A pending row is abandoned.
    movements_.reset();
    if (begun) {
      // The rollback undoes the counter as well: it is read again.
      counter_ready_ = false;
      try {
        if (conn_.in_transaction()) conn_.rollback_trans();
      } catch (...) {
        // The failure to report is the first one.
      }
    }
    window::report_procedure_error(shell_, e, kProcedure);
    return false;
  }
}

bool GENERO_MOVIMENTO_CONTABILE(
    window::Form& form, window::Shell& shell, const Variant& NOME_FILE, db::Connection& Connessione,
    const Variant& Nome_Progressivo, const Variant& Data_Movimento, const Variant& Giorni_Scadenza,
    const Variant& Tp_CLI_FOR, const Variant& Cod_CLIFOR, const Variant& Tipo_Documento,
    const Variant& Num_Documento, const Variant& ID_Generico, const Variant& DESCRIZIONE_OPERAZIONE,
    const Variant& DEPOSITO, const Variant& Imponibile, const Variant& Imposta,
    const Variant& Totale, const Variant& Sezione, const Variant& ID_PARTITA,
    const Variant& Tipo_Mov, const Variant& Cod_Cantiere, const Variant& Cod_SubCantiere,
    const Variant& CodAgente, const Variant& Partita_Chiusa) {
  MovementWriter writer(form, shell, Connessione, NOME_FILE, Nome_Progressivo);
  return writer.write({Data_Movimento, Giorni_Scadenza, Tp_CLI_FOR, Cod_CLIFOR, Tipo_Documento,
                       Num_Documento, ID_Generico, DESCRIZIONE_OPERAZIONE, DEPOSITO, Imponibile,
                       Imposta, Totale, Sezione, ID_PARTITA, Tipo_Mov, Cod_Cantiere,
                       Cod_SubCantiere, CodAgente, Partita_Chiusa});
}

}  // namespace riapri::accounting
