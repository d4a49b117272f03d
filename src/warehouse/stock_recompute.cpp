#include "warehouse/stock_recompute.h"

#include <array>
#include <string>
#include <string_view>

#include "operation/company_archive.h"
#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/fs/case_fold.h"
#include "warehouse/code_table.h"

namespace riapri::warehouse {

namespace db = platform::db;
using operation::Observer;

namespace {

constexpr int kDeposits = 5;

// The code the sums and the search use: trimmed and upper-cased.
std::string search_code(std::string_view code) { return db::to_upper(db::trim(code)); }

// Two codes are the same article when they are equal as Jet compares text:
// without regard to case, accented letters included. The maps below key by
// this fold, so a lookup matches exactly the rows the per-article query and
// the search would.
std::string code_key(std::string_view code) { return platform::fs::fold_case(code); }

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
void sum_movements(db::Connection& archive, Observer& observer, Codes& codes) {
  db::Recordset rs;
  rs.open(
      "select CodArt, case when Dep='01' then 1 when Dep='02' then 2 when Dep='03' then 3 "
      "when Dep='04' then 4 when Dep='05' then 5 end as Deposito, cast(Qta as real) as Qta "
      "from MOV_MAG where Dep in ('01','02','03','04','05')",
      archive, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  long long n = 0;
  for (; !rs.eof(); rs.move_next()) {
    // A long pass keeps the window responsive.
    if (++n % 65536 == 0) observer.tick();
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
void first_rows(db::Connection& archive, Codes& codes) {
  db::Recordset rs;
  rs.open("select rowid as riapri_rowid, CodArt from ANAG_ART", archive,
          db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  for (; !rs.eof(); rs.move_next()) {
    const db::Variant& code = rs.field("CodArt");
    if (code.is_null()) continue;  // a Null code is found by no search
    CodeEntry& e = codes[code_key(code.to_text())];
    if (e.first_rowid < 0)
      e.first_rowid = static_cast<long long>(rs.field("riapri_rowid").to_number());
  }
}

// Writes the sums of the walked article `code` into the first ANAG_ART row
// of its search code, with its progress line; an article whose search code
// no row has is skipped. `entry` is the code's entry, null when it has none;
// `walked_rowid` and `walked_descr` are the walked row's own. Returns true
// iff a row was written.
bool write_stock(db::Connection& archive, Observer& observer, const std::string& code,
                 const CodeEntry* entry, long long walked_rowid, const db::Variant& walked_descr) {
  if (!entry || entry->first_rowid < 0) return false;  // not found: nothing written
  const long long rowid = entry->first_rowid;
  db::Variant descr = walked_descr;
  if (rowid != walked_rowid) {
    // Another row comes first with this code (a duplicate, or a code with
    // blanks around it): its own description.
    db::Recordset found;
    found.open("select DescrArt from ANAG_ART where rowid = ?", archive,
               db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
               {db::Variant(rowid)});
    descr = found.field("DescrArt");
  }
  observer.progress(
      db::concat_text(db::Variant("Ripristino in corso articolo: " + code + " - "), descr));
  const auto& q = entry->qta;
  archive.execute(
      "update ANAG_ART set Giacenza1=?, giacenza2=?, giacenza3=?, giacenza4=?, giacenza5=? "
      "where rowid=?",
      {db::Variant(q[1]), db::Variant(q[2]), db::Variant(q[3]), db::Variant(q[4]),
       db::Variant(q[5]), db::Variant(rowid)});
  return true;
}

// The work of the whole recomputation, inside the caller's transaction.
//
// Memory stays flat whatever the size of the archive: the articles and the
// movements are streamed, and what is held is one entry per folded code.
StockResult recompute(db::Connection& archive, Observer& observer) {
  db::Command zero;
  zero.set_active_connection(archive);
  zero.set_command_text("update anag_Art set giacenza1=0,giacenza2=0");
  zero.execute();

  // The walk, in code order; the index on CodArt serves it without a sort.
  db::Recordset articles;
  articles.open("select rowid as riapri_rowid, CodArt, DescrArt from ANAG_ART order by CodArt",
                archive, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
                db::CommandKind::Text);
  if (articles.eof()) return {StockOutcome::NoArticle, 0};

  Codes codes;
  sum_movements(archive, observer, codes);
  first_rows(archive, codes);

  // Writing while the walk is open is safe: the writes change only stock
  // fields, never the code that orders the walk.
  StockResult result{StockOutcome::Done, 0};
  for (; !articles.eof(); articles.move_next()) {
    observer.tick();
    const std::string code = articles.field("CodArt").to_text();
    const CodeEntry* entry = codes.find(code_key(search_code(code)));
    if (write_stock(archive, observer, code, entry,
                    static_cast<long long>(articles.field("riapri_rowid").to_number()),
                    articles.field("DescrArt"))) {
      ++result.articles_written;
    }
  }
  return result;
}

}  // namespace

StockResult recompute_stock(db::Connection& archive, Observer& observer) {
  observer.busy(true);
  // All or nothing: a failure half way must not leave stock fields zeroed.
  db::Transaction work(archive);
  const StockResult result = recompute(archive, observer);
  work.commit();
  return result;
}

StockResult recompute_company_stock(const operation::Context& context, int company, int year,
                                    Observer& observer) {
  try {
    db::Connection archive(context.paths(), context.busy_timeout_ms());
    archive.open(operation::company_archive(context, company, year));
    return recompute_stock(archive, observer);
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kStockProcedure));
    return {StockOutcome::Failed, 0};
  }
}

}  // namespace riapri::warehouse
