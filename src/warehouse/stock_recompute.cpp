#include "warehouse/stock_recompute.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/case_fold.h"
#include "warehouse/code_table.h"
#include "window/load_step.h"

namespace riapri::warehouse {

namespace db = platform::db;
using window::Form;
using window::Shell;

namespace {

constexpr int kDeposits = 5;

// The deposit code of index i: i written with two digits ("01".."05").
std::string deposit_code(int i) {
  std::string code = std::to_string(i);
  if (code.size() < 2) code.insert(code.begin(), '0');
  return code;
}

// The code the sums and the search use: trimmed and upper-cased.
std::string search_code(std::string_view code) { return db::to_upper(db::trim(code)); }

// Two codes are the same article when they are equal as Jet compares text:
// without regard to case, accented letters included. The maps below key by
// this fold, so a lookup matches exactly the rows the per-article query and
// the search would.
std::string code_key(std::string_view code) { return platform::fs::fold_case(code); }

void reopen(std::unique_ptr<db::Recordset>& rs) {
  if (!rs) rs = std::make_unique<db::Recordset>();
  if (rs->is_open()) rs->close();
}

// What the walk needs of one code (folded): the rowid of the first article
// row with that code, when there is one, and the five deposit sums of its
// movements.
struct CodeEntry {
  long long first_rowid = -1;  // -1: no article row has the code
  std::array<double, kDeposits + 1> qta{};
};

using Codes = CodeTable<CodeEntry>;

// The movements' sums, every code at once: one pass over MOV_MAG in table
// order. Within one code and deposit the rows come in the order the
// per-article query sums them (rowid), so the sums are the same to the last
// bit. The deposit test is the per-article query's own comparison
// (Dep = '0i'), made by the engine; the cast gives each quantity the value
// sum() takes from it (a Null quantity adds nothing).
void sum_movements(Form& form, Shell& shell, db::Connection& Db, Codes& codes) {
  reopen(form.RsMovimenti);
  db::Recordset& rs = *form.RsMovimenti;
  rs.open(
      "select CodArt, case when Dep='01' then 1 when Dep='02' then 2 when Dep='03' then 3 "
      "when Dep='04' then 4 when Dep='05' then 5 end as Deposito, cast(Qta as real) as Qta "
      "from MOV_MAG where Dep in ('01','02','03','04','05')",
      Db, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  long long n = 0;
  for (; !rs.eof(); rs.move_next()) {
    // A long pass keeps the window responsive.
    if (++n % 65536 == 0) shell.do_events();
    const db::Variant& code = rs.field("CodArt");
    const db::Variant& qta = rs.field("Qta");
    // A Null code equals no article; a Null quantity adds nothing.
    if (code.is_null() || qta.is_null()) continue;
    const int i = static_cast<int>(rs.field("Deposito").to_number());
    if (i < 1 || i > kDeposits) continue;
    codes[code_key(code.to_text())].qta[i] += qta.to_number();
  }
}

// The first article row of each code: one pass over ANAG_ART in table order,
// which is the order the search goes through it.
void first_rows(db::Connection& Db, Codes& codes) {
  db::Recordset rs;
  rs.open("select rowid as riapri_rowid, CodArt from ANAG_ART", Db, db::CursorType::ForwardOnly,
          db::LockType::ReadOnly, db::CommandKind::Text);
  for (; !rs.eof(); rs.move_next()) {
    const db::Variant& code = rs.field("CodArt");
    if (code.is_null()) continue;  // a Null code is found by no search
    CodeEntry& e = codes[code_key(code.to_text())];
    if (e.first_rowid < 0)
      e.first_rowid = static_cast<long long>(rs.field("riapri_rowid").to_number());
  }
}

// Writes the sums of the current article into the first ANAG_ART row of its
// search code, with its progress line; an article whose search code no row
// has is skipped. `entry` is the code's entry, null when it has none;
// `walked_rowid` and `walked_descr` are the walked row's own.
void write_stock(Form& form, db::Connection& Db, const CodeEntry* entry, long long walked_rowid,
                 const db::Variant& walked_descr) {
  if (!entry || entry->first_rowid < 0) return;  // not found: nothing written
  const long long rowid = entry->first_rowid;
  db::Variant descr = walked_descr;
  if (rowid != walked_rowid) {
    // Another row comes first with this code (a duplicate, or a code with
    // blanks around it): its own description.
    db::Recordset found;
    found.open("select DescrArt from ANAG_ART where rowid = ?", Db, db::CursorType::ForwardOnly,
               db::LockType::ReadOnly, db::CommandKind::Text, {db::Variant(rowid)});
    descr = found.field("DescrArt");
  }
  form.set_progress(db::concat_text(
      db::Variant("Ripristino in corso articolo: " + form.CodArtCorrente + " - "), descr));
  const auto& q = form.QtaDepositi;
  Db.execute(
      "update ANAG_ART set Giacenza1=?, giacenza2=?, giacenza3=?, giacenza4=?, giacenza5=? "
      "where rowid=?",
      {db::Variant(q.at(1)), db::Variant(q.at(2)), db::Variant(q.at(3)), db::Variant(q.at(4)),
       db::Variant(q.at(5)), db::Variant(rowid)});
}

// The work of the whole recomputation, inside the caller's transaction.
// Returns false when the article table is empty.
//
// Memory stays flat whatever the size of the archive: the articles and the
// movements are streamed, and what is held is one entry per folded code.
bool recompute(Form& form, Shell& shell, db::Connection& Db) {
  db::Command zero;
  zero.set_active_connection(Db);
  zero.set_command_text("update anag_Art set giacenza1=0,giacenza2=0");
  zero.execute();

  // The walk, in code order; the index on CodArt serves it without a sort.
  reopen(form.RsArticoli);
  db::Recordset& articles = *form.RsArticoli;
  articles.open("select rowid as riapri_rowid, CodArt, DescrArt from ANAG_ART order by CodArt", Db,
                db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  if (articles.eof()) return false;

  Codes codes;
  sum_movements(form, shell, Db, codes);
  first_rows(Db, codes);

  // Writing while the walk is open is safe: the writes change only stock
  // fields, never the code that orders the walk.
  for (; !articles.eof(); articles.move_next()) {
    shell.do_events();
    form.CodArtCorrente = articles.field("CodArt").to_text();
    // LEGGO_MOVIMENTI served from the sums of the one pass: the same effect
    // on QtaDepositi and the same message processing.
    const CodeEntry* entry = codes.find(code_key(search_code(form.CodArtCorrente)));
    for (int i = 1; i <= kDeposits; ++i) {
      shell.do_events();
      form.QtaDepositi.at(i) = entry ? entry->qta[i] : 0.0;
    }
    write_stock(form, Db, entry, static_cast<long long>(articles.field("riapri_rowid").to_number()),
                articles.field("DescrArt"));
  }
  return true;
}

}  // namespace

void LEGGO_MOVIMENTI(Form& form, Shell& shell, db::Connection& Db) {
  for (int i = 1; i <= kDeposits; ++i) {
    shell.do_events();
    form.QtaDepositi.at(i) = 0;
    reopen(form.RsMovimenti);
    db::Recordset& rs = *form.RsMovimenti;
    // The code is bound, never spliced into the statement.
    rs.open(
        "select sum(Qta) as QtaRecuperata from MOV_MAG where (MOV_MAG.CodArt=? and "
        "MOV_MAG.Dep =?)",
        Db, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
        {db::Variant(search_code(form.CodArtCorrente)), db::Variant(deposit_code(i))});
    if (rs.record_count() != 0) {
      db::Variant qta = rs.field("QtaRecuperata");
      if (!qta.is_null()) form.QtaDepositi.at(i) = qta.to_number();
    }
  }
}

void RIPRISTINA_MAGAZZINO(Form& form, Shell& shell, db::Connection& Db,
                          const db::Variant& /*Numero_Azienda*/) {
  shell.set_pointer(window::Pointer::Hourglass);

  // All or nothing: a failure half way must not leave stock fields zeroed.
  constexpr std::string_view kSavepoint = "ripristina_magazzino";
  std::optional<db::Transaction> own;
  const bool nested = Db.in_transaction();
  if (nested) {
    Db.savepoint(kSavepoint);
  } else {
    own.emplace(Db);
  }
  bool any_article = false;
  try {
    any_article = recompute(form, shell, Db);
  } catch (...) {
    if (nested) {
      try {
        Db.rollback_to_savepoint(kSavepoint);
        Db.release_savepoint(kSavepoint);
      } catch (...) {
        // The first failure is the one to report.
      }
    }
    throw;  // `own` rolls back as it goes
  }
  if (nested) {
    Db.release_savepoint(kSavepoint);
  } else {
    own->commit();
  }

  if (!any_article) {
    shell.message_box("Nessun Movimento trovato!", window::Buttons::OK, window::Icon::Exclamation,
                      "Zerbix");
    shell.close_main_window();
    window::Form_QueryUnload(form);
    shell.set_pointer(window::Pointer::Default);
    return;
  }

  form.chkRipristinoMagazzino.value = 1;
  form.cmd.enabled = true;
  form.changed();
}

}  // namespace riapri::warehouse
