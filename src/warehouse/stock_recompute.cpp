#include "warehouse/stock_recompute.h"

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/case_fold.h"
#include "window/load_step.h"

namespace riapri::warehouse {

namespace db = platform::db;
using window::Form;
using window::Shell;

namespace {

constexpr int kDeposits = 5;

// Field of ANAG_ART that receives the stock of deposit i.
constexpr std::array<const char*, kDeposits + 1> kStockField = {
    "", "Giacenza1", "giacenza2", "giacenza3", "giacenza4", "giacenza5"};

// The deposit code of index i: i written with two digits ("01".."05").
std::string deposit_code(int i) { return (i < 10 ? "0" : "") + std::to_string(i); }

// The code the sums and the search use: trimmed and upper-cased.
std::string search_code(std::string_view code) { return db::to_upper(db::trim(code)); }

// MOV_MAG.CodArt is TEXT COLLATE NOCASE, which compares as Jet does: codes
// are equal when their folds are. Keys of the sums fold the same way, so a
// lookup matches exactly the rows the per-article query would.
std::string nocase_key(std::string_view s) { return platform::fs::fold_case(s); }

void reopen(std::unique_ptr<db::Recordset>& rs) {
  if (!rs) rs = std::make_unique<db::Recordset>();
  if (rs->is_open()) rs->close();
}

// The five deposit sums of one article; a deposit without a sum keeps 0.
struct DepositSums {
  std::array<double, kDeposits + 1> qta{};
};

using SumsByCode = std::unordered_map<std::string, DepositSums>;

// Every sum LEGGO_MOVIMENTI would compute, for every article at once: one
// pass over MOV_MAG grouped by code and deposit. The deposit test is the
// same comparison as the per-article query (Dep = '0i'), made by the engine.
SumsByCode sum_all_movements(Form& form, db::Connection& Db) {
  reopen(form.RsMovimenti);
  db::Recordset& rs = *form.RsMovimenti;
  rs.open(
      "select CodArt, case when Dep='01' then 1 when Dep='02' then 2 when Dep='03' then 3 "
      "when Dep='04' then 4 when Dep='05' then 5 end as Deposito, sum(Qta) as QtaRecuperata "
      "from MOV_MAG where Dep in ('01','02','03','04','05') group by CodArt, Deposito",
      Db, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  SumsByCode sums;
  for (; !rs.eof(); rs.move_next()) {
    db::Variant code = rs.field("CodArt");
    db::Variant qta = rs.field("QtaRecuperata");
    // A Null code equals no article; a Null sum leaves the deposit at 0.
    if (code.is_null() || qta.is_null()) continue;
    const int i = static_cast<int>(rs.field("Deposito").to_number());
    if (i < 1 || i > kDeposits) continue;
    sums[nocase_key(code.to_text())].qta[i] += qta.to_number();
  }
  return sums;
}

// LEGGO_MOVIMENTI served from the sums of one pass: the same effect on
// QtaDepositi and the same message processing, without a query per deposit.
void read_movements(Form& form, Shell& shell, const SumsByCode& sums) {
  auto it = sums.find(nocase_key(search_code(form.CodArtCorrente)));
  for (int i = 1; i <= kDeposits; ++i) {
    shell.do_events();
    form.QtaDepositi.at(i) = it == sums.end() ? 0.0 : it->second.qta[i];
  }
}

// Writes QtaDepositi into the first ANAG_ART row of the current code.
void write_stock(Form& form) {
  db::Recordset& rs = *form.RsAnagrafica;
  rs.find("CodArt='" + db::double_quotes(search_code(form.CodArtCorrente)) + "'");
  if (rs.eof()) return;  // not found: skipped, nothing written
  form.set_progress(
      db::concat_text(db::Variant("Ripristino in corso articolo: " + form.CodArtCorrente + " - "),
                      rs.field("DescrArt")));
  for (int j = 1; j <= kDeposits; ++j) rs.set_field(kStockField[j], form.QtaDepositi.at(j));
  rs.update();
}

// The work of the whole recomputation, inside the caller's transaction.
// Returns false when the article table is empty.
bool recompute(Form& form, Shell& shell, db::Connection& Db) {
  db::Command zero;
  zero.set_active_connection(Db);
  zero.set_command_text("update anag_Art set giacenza1=0,giacenza2=0");
  zero.execute();

  reopen(form.RsArticoli);
  // The walk reads only the code of each article.
  form.RsArticoli->open("select CodArt from ANAG_ART order by CodArt", Db, db::CursorType::Static,
                        db::LockType::ReadOnly, db::CommandKind::Text);
  reopen(form.RsAnagrafica);
  form.RsAnagrafica->open("ANAG_ART", Db, db::CursorType::Static, db::LockType::Pessimistic,
                          db::CommandKind::Table);

  const long long n = form.RsArticoli->record_count();
  if (n <= 0) return false;

  const SumsByCode sums = sum_all_movements(form, Db);
  form.RsArticoli->move_first();
  for (long long k = 0; k < n; ++k) {
    shell.do_events();
    form.CodArtCorrente = form.RsArticoli->field("CodArt").to_text();
    read_movements(form, shell, sums);
    write_stock(form);
    form.RsArticoli->move_next();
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
