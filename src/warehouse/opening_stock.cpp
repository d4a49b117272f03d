#include "warehouse/opening_stock.h"

#include <optional>
#include <string>

#include "operation/company_archive.h"
#include "operation/new_year_mark.h"
#include "platform/db/connection.h"
#include "platform/db/recordset.h"

namespace riapri::warehouse {

namespace db = platform::db;

namespace {

// Deposit k (1 or 2): its code and the article's stock column.
constexpr const char* kDeposit[] = {"", "01", "02"};
constexpr const char* kStockColumn[] = {"", "Giacenza1", "Giacenza2"};

}  // namespace

db::Variant time_of_day(const platform::os::Clock& clock) {
  const platform::os::LocalDateTime now = clock.now();
  db::DateTime t;
  t.has_date = false;
  t.has_time = true;
  t.hour = now.hour;
  t.minute = now.minute;
  t.second = now.second;
  return db::Variant(t);
}

namespace {

// True when a stock value gives a movement: not 0 and not without value.
bool carried(const db::Variant& stock) {
  const std::optional<bool> zero = db::equals(stock, db::Variant(0));
  return zero.has_value() && !*zero;
}

// Appends one opening movement numbered `number` for deposit k of the
// current article.
void write_movement(db::Recordset& movements, const db::Variant& number, db::Recordset& article,
                    int k, const db::Variant& stock, const std::string& opening_date,
                    const platform::os::Clock& clock) {
  movements.add_new();
  movements.set_field("Progr_Mov_Mag", number);
  movements.set_field("DataMov", opening_date);
  movements.set_field("DEP", kDeposit[k]);
  movements.set_field("Carico_Scarico", "C");
  movements.set_field("DescrMov", "RIPORTO DA ESERCIZIO PRECEDENTE");
  movements.set_field("oRAMov", time_of_day(clock));
  movements.set_field("TipoMov", kOpeningMovementType);
  movements.set_field("CodCliFor", "ZERBIX");
  movements.set_field("TipoCliFor", "F");
  movements.set_field("TipoDoc", "RIAPERTURA");
  movements.set_field("DataDoc", opening_date);
  movements.set_field("CodArt", article.field("codart"));
  movements.set_field("CodIva", article.field("CodIva"));
  movements.set_field("CostoMedio", article.field("CostoMedio"));
  movements.set_field("CostoUltimo", article.field("CostoUltimo"));
  movements.set_field("CostoStandard", article.field("CostoStandard"));
  movements.set_field("Qta", stock);
  movements.set_field("NumDoc", "0");
  movements.update();
}

}  // namespace

OpeningStockResult open_stock(const operation::Context& context, int company,
                              OpeningStockObserver& observer) {
  using Outcome = OpeningStockOutcome;
  try {
    observer.progress("STO CREANDO I MOVIMENTI DI MAGAZZINO NEL NUOVO DB");

    const layout::Years& years = context.years();
    db::Connection old_year(context.paths(), context.busy_timeout_ms());
    db::Connection new_year(context.paths(), context.busy_timeout_ms());
    operation::open_year_archives(context, company, old_year, new_year);

    if (operation::check_carry_target(new_year, years.next(), "Progr_Mov_Mag") ==
        operation::CarryTarget::NotSetUp) {
      return {Outcome::NotSetUp, 0, {}};
    }
    {
      db::Recordset guard;
      guard.open("select TOP 1 TipoMov from MOV_MAG where TipoMov='RIAPERTURA'", new_year,
                 db::CursorType::Keyset, db::LockType::ReadOnly, db::CommandKind::Text);
      if (guard.record_count() == 1) return {Outcome::AlreadyOpened, 0, {}};
    }

    db::Recordset counter;
    counter.open("select progr_mov_mag from Contatori", new_year, db::CursorType::Keyset,
                 db::LockType::Optimistic, db::CommandKind::Text);

    // The articles are streamed: a cursor that kept them would hold the
    // whole table in memory. Its first row tells whether there is any.
    db::Recordset articles;
    articles.open(
        "select codart,Giacenza1,Giacenza2,CodIva,CostoStandard,CostoMedio,CostoUltimo from "
        "ANAG_ART",
        old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
    if (articles.eof()) return {Outcome::NoArticle, 0, {}};

    OpeningStockResult result{Outcome::Done, 0, {}};
    {
      db::Transaction old_tx(old_year);
      db::Transaction new_tx(new_year);
      observer.busy(true);

      const std::string opening_date = "01/01/" + years.next_text();
      // One cursor on the table for the whole walk: it reads nothing, it
      // only receives the new rows. The counter advances in memory (Null + 1
      // stays Null) and is saved once, inside the same transaction.
      db::Recordset movements;
      movements.open("MOV_MAG", new_year, db::CursorType::Keyset, db::LockType::Optimistic,
                     db::CommandKind::Table);
      std::optional<db::Variant> next;  // read at the first movement
      do {
        observer.tick();
        for (int k = 1; k <= 2; ++k) {
          const db::Variant stock = articles.field(kStockColumn[k]);
          if (carried(stock)) {
            if (!next) next = counter.field("progr_mov_mag");
            write_movement(movements, *next, articles, k, stock, opening_date, context.clock());
            next = db::add(*next, 1);
            ++result.movements;
          }
        }
        articles.move_next();
      } while (!articles.eof());
      movements.close();
      if (next) {
        counter.set_field("progr_mov_mag", *next);
        counter.update();
      }
      old_tx.commit();

      // The stock is rebuilt inside the movements' transaction, and both
      // are committed at once: a crash or a failure in between would leave
      // movements whose stock was never recomputed.
      result.stock = recompute_stock(new_year, observer);
      observer.stock_recomputed(result.stock);
      new_tx.commit();
    }

    observer.busy(false);
    observer.progress(std::string("Riapertura Magazzino ") + " completata!");
    return result;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kOpeningStockProcedure));
    return {Outcome::Failed, 0, {}};
  }
}

long long opening_movements(db::Connection& connection) {
  db::Recordset opening;
  opening.open("select count(*) as n from MOV_MAG where TipoMov = 'RIAPERTURA'", connection,
               db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
  return static_cast<long long>(opening.field("n").to_number());
}

}  // namespace riapri::warehouse
