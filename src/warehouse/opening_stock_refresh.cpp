/*
 * Brings a new-year archive's opening movements back in line with the closing year's current stock
 * of deposits 01 and 02. It first reads every RIAPERTURA movement, keeping the first unedited one
 * per article and deposit and setting aside edited ones and later duplicates. It then reads the
 * closing year's articles into the stock that should be carried. Comparing the two gives the plan
 * of removals, in-place updates, additions, conflicts and unchanged lines. Unless it is a dry run
 * or the plan is empty, one transaction applies the plan, renumbers the additions from Contatori,
 * rebuilds the stock, records a mark row and commits.
 */
#include "warehouse/opening_stock_refresh.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "operation/carry_mark_table.h"
#include "operation/company_archive.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/os/error.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

namespace riapri::warehouse {

namespace db = platform::db;
using db::Variant;

namespace {

constexpr const char* kDescription = "RIPORTO DA ESERCIZIO PRECEDENTE";
constexpr const char* kParty = "ZERBIX";

// Two values the same: both without value, or equal.
bool same(const Variant& a, const Variant& b) {
  // Null and Empty both count as no value, so (Null, Empty) is the same while (Null, 0) differs.
  const bool a_none = a.is_null() || a.is_empty();
  const bool b_none = b.is_null() || b.is_empty();
  if (a_none || b_none) return a_none == b_none;
  // When equals cannot decide, the values count as different, so the movement gets rewritten
  // rather than left.
  const std::optional<bool> eq = db::equals(a, b);
  return eq.value_or(false);
}

// What an opening movement takes from its article besides the quantity.
struct ArticleValues {
  Variant cod_iva, costo_medio, costo_ultimo, costo_standard;
};

// The stock of one article in one deposit of the closing year now.
struct Expected {
  Variant code;  // CodArt as the article has it
  Variant quantity;
  ArticleValues values;
};

// One opening movement of the new year.
struct Existing {
  long long rowid = 0;
  OpeningLine line;
  Variant quantity;
  ArticleValues values;
  std::string why;  // not "" when it no longer reads as the carry-over wrote it
};

// True when a stock value gives a movement: not 0 and not without value.
bool carried(const Variant& stock) {
  // A stock that cannot be compared with 0 gives no movement, just as 0 does.
  const std::optional<bool> zero = db::equals(stock, Variant(0));
  return zero.has_value() && !*zero;
}

// Appends one opening movement with the fields the carry-over gives it.
void write_opening(db::Recordset& movements, const Variant& number, const Expected& e,
                   const std::string& deposit, const std::string& opening_date,
                   const platform::os::Clock& clock) {
  movements.add_new();
  movements.set_field("Progr_Mov_Mag", number);
  movements.set_field("DataMov", opening_date);
  movements.set_field("DEP", deposit);
  movements.set_field("Carico_Scarico", "C");
  movements.set_field("DescrMov", kDescription);
  movements.set_field("oRAMov", time_of_day(clock));
  movements.set_field("TipoMov", kOpeningMovementType);
  movements.set_field("CodCliFor", kParty);
  movements.set_field("TipoCliFor", "F");
  movements.set_field("TipoDoc", "RIAPERTURA");
  movements.set_field("DataDoc", opening_date);
  movements.set_field("CodArt", e.code);
  movements.set_field("CodIva", e.values.cod_iva);
  movements.set_field("CostoMedio", e.values.costo_medio);
  movements.set_field("CostoUltimo", e.values.costo_ultimo);
  movements.set_field("CostoStandard", e.values.costo_standard);
  movements.set_field("Qta", e.quantity);
  movements.set_field("NumDoc", "0");
  movements.update();
}

// Why an opening movement at the current row of `rs` no longer reads as the
// carry-over wrote it; "" when it does.
std::string edited(db::Recordset& rs, const std::string& opening_date) {
  // Each field is compared as text with the exact value the carry-over writes.
  const auto differs = [&](const char* column, const std::string& value) {
    return db::text_or_empty(rs.field(column)) != value;
  };
  // The date is tested first, so a movement that was both redated and otherwise changed reports
  // the date.
  if (differs("DataMov", opening_date) || differs("DataDoc", opening_date)) {
    return tr("its date was changed in the new year");
  }
  if (differs("DescrMov", kDescription) || differs("CodCliFor", kParty) ||
      differs("TipoCliFor", "F") || differs("TipoDoc", "RIAPERTURA") || differs("NumDoc", "0") ||
      differs("Carico_Scarico", "C")) {
    return tr("it was changed in the new year");
  }
  return "";
}

}  // namespace

OpeningStockRefreshResult refresh_opening_stock(const operation::Context& context, int company,
                                                bool dry_run, OpeningStockObserver& observer) {
  using Outcome = OpeningRefreshOutcome;
  OpeningStockRefreshResult result;
  try {
    observer.progress("STO AGGIORNANDO I MOVIMENTI DI MAGAZZINO DI RIAPERTURA");
    const layout::Years& years = context.years();
    db::Connection old_year(context.paths(), context.busy_timeout_ms());
    db::Connection new_year(context.paths(), context.busy_timeout_ms());
    // In a dry run the new archive is opened for reading only; the plan is returned before the
    // first write.
    if (dry_run) new_year.set_mode(db::Mode::Read);
    operation::open_year_archives(context, company, old_year, new_year);
    // Built in the same form open_stock writes, so edited() can compare DataMov and DataDoc with
    // it as text.
    const std::string opening_date = "01/01/" + years.next_text();

    // The opening movements of the new year, by article and deposit.
    std::map<std::pair<std::string, std::string>, Existing> existing;
    // Also holds edited movements, which are never treated as regular ones.
    std::vector<Existing> doubles;  // a second movement of one article and deposit
    OpeningStockRefresh& plan = result.refresh;
    {
      db::Recordset rs;
      rs.open(
          "select rowid as riapri_rowid, Progr_Mov_Mag, CodArt, Dep, Qta, CodIva, CostoMedio, "
          "CostoUltimo, CostoStandard, DataMov, DataDoc, DescrMov, CodCliFor, TipoCliFor, TipoDoc, "
          "NumDoc, Carico_Scarico from MOV_MAG where TipoMov = 'RIAPERTURA' order by rowid",
          new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
      for (; !rs.eof(); rs.move_next()) {
        Existing e;
        e.rowid = static_cast<long long>(rs.field("riapri_rowid").to_number());
        e.line.number = static_cast<long long>(db::number_or_zero(rs.field("Progr_Mov_Mag")));
        e.line.article = db::text_or_empty(rs.field("CodArt"));
        e.line.deposit = db::text_or_empty(rs.field("Dep"));
        e.quantity = rs.field("Qta");
        e.line.quantity = db::number_or_zero(e.quantity);
        e.values = {rs.field("CodIva"), rs.field("CostoMedio"), rs.field("CostoUltimo"),
                    rs.field("CostoStandard")};
        // Rows come in rowid order, so the earliest unedited movement of a key wins. With unedited
        // rows 5 and 9 for ("A", "01"), row 5 stays in existing and row 9 goes to doubles, to be
        // removed.
        e.why = edited(rs, opening_date);
        // The before totals count every opening movement, edited and duplicated ones included.
        ++plan.movements_before;
        plan.quantity_before += e.line.quantity;
        const auto key = std::make_pair(e.line.article, e.line.deposit);
        if (!e.why.empty() || existing.count(key)) {
          doubles.push_back(std::move(e));
        } else {
          existing[key] = std::move(e);
        }
      }
    }
    // With no opening movement the carry-over never ran here, so nothing is read or written.
    if (plan.movements_before == 0) {
      result.outcome = Outcome::NotCarried;
      return result;
    }

    // The closing year's stock now, in the order of its articles.
    std::vector<std::pair<std::pair<std::string, std::string>, Expected>> expected;
    // Sums every article row's stock, including zeros and duplicate codes, so a conflict can show
    // the closing stock even where nothing would be carried.
    std::map<std::pair<std::string, std::string>, double> closing_stock;
    {
      db::Recordset rs;
      rs.open(
          "select codart,Giacenza1,Giacenza2,CodIva,CostoStandard,CostoMedio,CostoUltimo from "
          "ANAG_ART",
          old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
      for (; !rs.eof(); rs.move_next()) {
        observer.tick();
        for (const auto& deposit : kOpeningDeposits) {
          const Variant stock = rs.field(deposit.stock_column);
          const auto key =
              std::make_pair(db::text_or_empty(rs.field("codart")), std::string(deposit.code));
          closing_stock[key] += db::number_or_zero(stock);
          if (!carried(stock)) continue;
          // The code is kept as the article holds it, so an added movement's CodArt matches the
          // article rather than the text key.
          expected.push_back({key,
                              {rs.field("codart"),
                               stock,
                               {rs.field("CodIva"), rs.field("CostoMedio"), rs.field("CostoUltimo"),
                                rs.field("CostoStandard")}}});
        }
      }
    }

    // Movements the new year changed are kept; their article and deposit
    // are not carried again.
    std::set<std::pair<std::string, std::string>> kept;
    std::vector<Existing> stale;  // removed
    for (auto& d : doubles) {
      const auto key = std::make_pair(d.line.article, d.line.deposit);
      // An edited movement stays untouched and blocks any other carry for its key; it is reported
      // with that key's closing stock.
      if (!d.why.empty()) {
        kept.insert(key);
        plan.conflicts.push_back({d.line, d.why, closing_stock[key]});
      } else {
        // An unedited duplicate is always removed.
        stale.push_back(d);
      }
    }
    // These pointers are used after the loop. expected is not changed again, and existing loses
    // only entries of kept keys, which never get an update.
    std::vector<std::pair<Existing*, const Expected*>> updates;
    std::vector<std::pair<std::string, const Expected*>> additions;  // deposit, values
    std::set<std::pair<std::string, std::string>> seen;
    for (const auto& [key, e] : expected) {
      // Kept keys are marked seen too, so the final sweep removes only movements whose article and
      // deposit have no stock now.
      seen.insert(key);
      if (kept.count(key)) {
        // A kept movement stands for this stock: a regular one beside it goes.
        if (auto it = existing.find(key); it != existing.end()) {
          stale.push_back(it->second);
          existing.erase(it);
        }
        continue;
      }
      auto it = existing.find(key);
      if (it == existing.end()) {
        OpeningLine line;
        line.article = key.first;
        line.deposit = key.second;
        line.quantity = db::number_or_zero(e.quantity);
        plan.added.push_back(line);
        additions.emplace_back(key.second, &e);
        continue;
      }
      Existing& x = it->second;
      // Only the quantity and the four article values are compared; any difference updates the row
      // in place, keeping its rowid and number.
      if (same(x.quantity, e.quantity) && same(x.values.cod_iva, e.values.cod_iva) &&
          same(x.values.costo_medio, e.values.costo_medio) &&
          same(x.values.costo_ultimo, e.values.costo_ultimo) &&
          same(x.values.costo_standard, e.values.costo_standard)) {
        ++plan.unchanged;
        continue;
      }
      OpeningLine line = x.line;
      // The old quantity lets the projected total add just the difference.
      line.before = x.line.quantity;
      line.quantity = db::number_or_zero(e.quantity);
      plan.changed.push_back(line);
      updates.emplace_back(&x, &e);
    }
    for (auto& [key, x] : existing) {
      if (!seen.count(key)) stale.push_back(x);
    }
    for (const auto& s : stale) plan.removed.push_back(s.line);

    // Projected totals. With 10 movements totalling 100, removing one of 4, changing one from 5 to
    // 7 and adding one of 3 gives 100 - 4 + 2 + 3 = 101 over 10 - 1 + 1 = 10 movements.
    plan.quantity_after = plan.quantity_before;
    for (const auto& x : plan.removed) plan.quantity_after -= x.quantity;
    for (const auto& x : plan.changed) plan.quantity_after += x.quantity - x.before;
    for (const auto& x : plan.added) plan.quantity_after += x.quantity;
    plan.movements_after = plan.movements_before - static_cast<long long>(plan.removed.size()) +
                           static_cast<long long>(plan.added.size());

    // A dry run, or a plan with nothing to do, returns the projected totals without opening a
    // transaction, rebuilding stock or writing a mark.
    if (dry_run || !plan.changes()) {
      result.outcome = Outcome::Done;
      observer.progress("AGGIORNAMENTO MAGAZZINO DI RIAPERTURA COMPLETATO!");
      return result;
    }

    // Deletes, updates, additions, the counter, the stock and the mark are committed together;
    // commit is reached only when every step succeeded.
    db::Transaction refresh(new_year);
    observer.busy(true);
    // Rows go by the rowid read at the start, inside this same transaction.
    for (const auto& s : stale) {
      new_year.execute("delete from MOV_MAG where rowid = ?", {Variant(s.rowid)});
    }
    for (const auto& [x, e] : updates) {
      new_year.execute(
          "update MOV_MAG set Qta = ?, CodIva = ?, CostoMedio = ?, CostoUltimo = ?, "
          "CostoStandard = ? where rowid = ?",
          {e->quantity, e->values.cod_iva, e->values.costo_medio, e->values.costo_ultimo,
           e->values.costo_standard, Variant(x->rowid)});
    }
    // The counter is opened only when some movement needs a number.
    if (!additions.empty()) {
      db::Recordset counter;
      counter.open("select progr_mov_mag from Contatori", new_year, db::CursorType::Keyset,
                   db::LockType::Optimistic, db::CommandKind::Text);
      Variant next = counter.field("progr_mov_mag");
      db::Recordset movements;
      movements.open("MOV_MAG", new_year, db::CursorType::Keyset, db::LockType::Optimistic,
                     db::CommandKind::Table);
      std::size_t i = 0;
      for (const auto& [deposit, e] : additions) {
        observer.tick();
        // plan.added and additions were filled in the same order, so i pairs each reported line
        // with the number written; a Null counter is reported as 0.
        plan.added[i++].number = next.is_null() ? 0 : static_cast<long long>(next.to_number());
        write_opening(movements, next, *e, deposit, opening_date, context.clock());
        next = db::add(next, 1);
      }
      movements.close();
      // The saved value is one past the last number handed out.
      counter.set_field("progr_mov_mag", next);
      counter.update();
    }
    platform::os::test_point("refresh removed");
    // The stock is rebuilt from all movements, so those entered in the new year keep their effect
    // next to the refreshed openings.
    result.stock = recompute_stock(new_year, observer);
    observer.stock_recomputed(result.stock);

    {
      // Read back from the table, the totals in the mark and the log are what the archive now
      // holds rather than the projection.
      db::Recordset now;
      now.open("select count(*) as n, total(Qta) as q from MOV_MAG where TipoMov = 'RIAPERTURA'",
               new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly,
               db::CommandKind::Text);
      plan.movements_after = static_cast<long long>(now.field("n").to_number());
      plan.quantity_after = now.field("q").to_number();
    }
    operation::prepare_mark_table(new_year);
    const std::string detail = "AGGIORNAMENTO: aggiunti " + std::to_string(plan.added.size()) +
                               ", tolti " + std::to_string(plan.removed.size()) + ", cambiati " +
                               std::to_string(plan.changed.size()) + ", conflitti " +
                               std::to_string(plan.conflicts.size()) + "; prima " +
                               std::to_string(plan.movements_before) + " movimenti (quantita' " +
                               platform::os::amount_text(plan.quantity_before) + "), dopo " +
                               std::to_string(plan.movements_after) + " movimenti (quantita' " +
                               platform::os::amount_text(plan.quantity_after) + ")";
    // The mark records the operation, the new year, the time and the final count and quantity,
    // with the detail line.
    new_year.execute(
        std::string("insert into ") + operation::kMarkTable +
            " (operazione, anno, quando, quanti, totale, dettaglio) values (?, ?, ?, ?, ?, ?)",
        {Variant(kOpeningStockRefreshMark), Variant(years.next()),
         Variant(operation::mark_time(context.clock().now())), Variant(plan.movements_after),
         Variant(plan.quantity_after), Variant(detail)});
    platform::os::test_point("refresh written");
    refresh.commit();
    observer.busy(false);
    // The log keeps what the refresh did, as the mark does.
    observer.progress(detail);
    observer.progress("AGGIORNAMENTO MAGAZZINO DI RIAPERTURA COMPLETATO!");
    result.outcome = Outcome::Done;
    return result;
  } catch (const std::exception& e) {
    // A failure can come after busy(true), so busy is turned off here too.
    observer.busy(false);
    observer.failed(operation::failure_of(e, kOpeningStockRefreshProcedure));
    // A fresh result is returned, so no partly built plan reaches the caller.
    OpeningStockRefreshResult failed;
    failed.outcome = Outcome::Failed;
    return failed;
  }
}

}  // namespace riapri::warehouse
