/*
 * Reads once the facts that the checks share: which tables each archive has, the opening
 * movements, the accounting items added after the closing year's last row, and the carry-over
 * marks recorded for the new year.
 */
#include "verify/facts.h"

#include "accounting/carry_mark.h"
#include "warehouse/opening_stock.h"

namespace riapri::verify::detail {

std::string opening_type() {
  std::string literal = "'";
  literal += warehouse::kOpeningMovementType;
  literal += '\'';
  return literal;
}

// The lookup upper-cases the name, so it matches only upper-case entries in the sets.
bool has_old(const Facts& f, const std::string& table) { return f.old_tables.count(upper(table)); }
bool has_new(const Facts& f, const std::string& table) { return f.new_tables.count(upper(table)); }

Facts gather(db::Connection& c, int new_year) {
  Facts f;
  f.old_tables = table_names(c, kOld);
  f.new_tables = table_names(c, "main");
  if (has_new(f, "MOV_MAG")) {
    f.opening_movements =
        count(c, "select count(*) as v from main.MOV_MAG where TipoMov = " + opening_type());
  }
  if (has_old(f, "MOV_CONT") && has_new(f, "MOV_CONT")) {
    // Rows with a rowid above the closing year's highest are counted as carried; for example, a
    // last rowid of 900 and new rows 901 to 905 give 5.
    f.last_old_item = count(c, std::string("select max(rowid) as v from ") + kOld + ".MOV_CONT");
    f.carried_items = count(c, "select count(*) as v from main.MOV_CONT where rowid > ?",
                            {Variant(f.last_old_item)});
  }
  if (has_new(f, accounting::kCarryMarkTable)) {
    Rows marks(c,
               std::string("select count(*) as n, total(quanti) as items, total(totale) as t "
                           "from main.") +
                   accounting::kCarryMarkTable + " where operazione = ? and anno = ?",
               {Variant(accounting::kCarryOpenItems), Variant(new_year)});
    // total() gives 0 when no row matches, so items and total are 0 then, and only n tells whether
    // any mark exists.
    f.open_items_marked = marks.number("n") > 0;
    f.marked_items = static_cast<long long>(marks.number("items"));
    f.marked_total = marks.number("t");
  }
  return f;
}

}  // namespace riapri::verify::detail
