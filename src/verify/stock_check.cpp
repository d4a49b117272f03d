/*
 * Checks the stock fields of ANAG_ART in the new-year archive. Once opening movements exist, it
 * compares three things in turn: each article's carried deposits against the closing-year stock,
 * the totals of both, and every stock field against the sum of all the archive's movements. Before
 * that, the stock must either equal the closing year's, matched by rowid, or equal the movement
 * sums. Each step stops at its first difference, ordered by article rowid and then deposit, and
 * reports it as text.
 */
#include "verify/checks.h"

#include <cmath>

#include "warehouse/opening_stock.h"

namespace riapri::verify::detail {

namespace {

// Deposits 1..5 as rows, and the stock field of deposit d.k of article `a`.
constexpr const char* kDeposits =
    "(select 1 as k union all select 2 union all select 3 union all select 4 union all "
    "select 5) d";
// Builds a CASE that maps the deposit number d.k to the k-th column of `warehouse::kStockColumns`,
// counting from 1. A Null field gives 0. So does any k among kDeposits' 1..5 beyond the number of
// columns, because the CASE yields Null.
std::string stock_of(const std::string& a) {
  std::string value = "coalesce(case d.k";
  int k = 0;
  for (const char* column : warehouse::kStockColumns) {
    value += " when " + std::to_string(++k) + " then " + a + "." + q(column);
  }
  return value + " end, 0)";
}

// The deposits the opening stock carries as rows: k, the deposit's number
// among the stock columns, and its code.
std::string opening_deposits() {
  std::string rows;
  for (const auto& deposit : warehouse::kOpeningDeposits) {
    // k becomes the 1-based position of the deposit's stock column, and the loop stops at the
    // match.
    int k = 0;
    for (const char* column : warehouse::kStockColumns) {
      ++k;
      if (std::string_view(column) == deposit.stock_column) break;
    }
    rows += std::string(rows.empty() ? "select " : " union all select ") + std::to_string(k) +
            " as k, '" + deposit.code + "' as dep";
  }
  return "(" + rows + ") d";
}

// The leading "0" makes deposit 2 read "02", the same code the queries build as '0' || d.k for
// MOV_MAG.Dep.
std::string deposit_text(double k) {
  std::string text = "0";
  text += number_text(k);
  return text;
}

// The first article and deposit whose stock field differs from the sum of
// the new archive's movements, as a text; "" when none does.
std::string stock_against_movements(db::Connection& c) {
  // All movement types are summed for each article and deposit code, and an article with no
  // movements counts as 0. Each field is allowed a difference of kTolerance / 5. The limit of 1
  // keeps only the first mismatch.
  Rows rows(c, "select a.CodArt as art, d.k as k, " + stock_of("a") +
                   " as stock, coalesce(m.q, 0) as moved from main.ANAG_ART a cross join " +
                   kDeposits +
                   " left join (select CodArt, Dep, sum(Qta) as q from main.MOV_MAG group by "
                   "CodArt, Dep) m on m.CodArt = a.CodArt and m.Dep = '0' || d.k where abs(" +
                   stock_of("a") + " - coalesce(m.q, 0)) > " + number_text(kTolerance / 5) +
                   " order by a.rowid, d.k limit 1");
  if (rows.done()) return "";
  return fill_in(tr("article {1} deposit {2}: stock {3}, its movements add up to {4}"),
                 {rows.text("art"), deposit_text(rows.number("k")),
                  number_text(rows.number("stock")), number_text(rows.number("moved"))});
}

}  // namespace

Check stock(db::Connection& c, const Facts& f) {
  Check check{tr_noop("stock"), true, ""};
  // Without the tables there is nothing to compare: the check stays ok and only carries a note.
  if (!has_old(f, "ANAG_ART") || !has_new(f, "ANAG_ART") || !has_new(f, "MOV_MAG")) {
    check.detail = tr("no article register");
    return check;
  }
  // The opened query compares the closing-year stock with the opening-type movements only, matched
  // by each carried deposit's code.
  if (f.opening_movements > 0) {
    // The opening movements carry deposits 01 and 02 of every article.
    Rows opened(
        c, "select a.CodArt as art, d.k as k, " + stock_of("a") +
               " as closing, coalesce(m.q, 0) as opened from " + kOld + ".ANAG_ART a cross join " +
               opening_deposits() +
               " left join (select CodArt, Dep, sum(Qta) as q from main.MOV_MAG where TipoMov = " +
               opening_type() +
               " group by CodArt, Dep) m on m.CodArt = a.CodArt and m.Dep = d.dep where abs(" +
               stock_of("a") + " - coalesce(m.q, 0)) > " + number_text(kTolerance / 5) +
               " order by a.rowid, d.k limit 1");
    if (!opened.done()) {
      check.ok = false;
      check.detail =
          fill_in(tr("article {1} deposit {2}: opening quantity {3}, closing-year stock {4}"),
                  {opened.text("art"), deposit_text(opened.number("k")),
                   number_text(opened.number("opened")), number_text(opened.number("closing"))});
      return check;
    }
    // total() gives 0.0 when there are no rows. The totals are allowed the whole kTolerance, while
    // single fields were allowed a fifth of it.
    const double all_opened =
        scalar(c, "select total(Qta) as v from main.MOV_MAG where TipoMov = " + opening_type());
    std::string opening_stock;
    // This adds one term per carried deposit, for example "coalesce(X, 0) + coalesce(Y, 0)" for
    // two deposits.
    for (const auto& deposit : warehouse::kOpeningDeposits) {
      opening_stock += (opening_stock.empty() ? "" : " + ") + std::string("coalesce(") +
                       q(deposit.stock_column) + ", 0)";
    }
    const double all_closing =
        scalar(c, "select total(" + opening_stock + ") as v from " + kOld + ".ANAG_ART");
    if (std::fabs(all_opened - all_closing) > kTolerance) {
      check.ok = false;
      check.detail = fill_in(tr("the opening movements add up to {1}, the closing-year stock of "
                                "deposits 01 and 02 to {2}"),
                             {number_text(all_opened), number_text(all_closing)});
      return check;
    }
    // Only then does every field of deposits 1..5 have to match the sum of every movement in the
    // archive.
    const std::string off = stock_against_movements(c);
    if (!off.empty()) {
      check.ok = false;
      check.detail = off;
      return check;
    }
    check.detail = tr("opening stock carried, stock fields match the movements");
    return check;
  }

  // Not carried yet: the stock is still the closing year's, or a
  // recomputation made it that of this year's movements.
  Rows changed(c, "select n.CodArt as art, d.k as k, " + stock_of("n") + " as now, " +
                      stock_of("a") + " as before from main.ANAG_ART n join " + kOld +
                      ".ANAG_ART a on a.rowid = n.rowid cross join " + kDeposits + " where " +
                      stock_of("n") + " <> " + stock_of("a") + " order by n.rowid, d.k limit 1");
  // Articles are paired by rowid and compared exactly, with no tolerance. An article present on
  // one side only is never seen by this join.
  if (changed.done()) {
    check.detail = tr("as in the closing year (opening stock not carried)");
    return check;
  }
  // If the stock changed but every field still equals its movement sum, the change is taken as a
  // recomputation. Otherwise the report names the first changed field.
  if (stock_against_movements(c).empty()) {
    check.detail = tr("recomputed from this year's movements (opening stock not carried)");
    return check;
  }
  check.ok = false;
  check.detail =
      fill_in(tr("article {1} deposit {2}: stock {3}, {4} in the closing year, and not "
                 "the sum of this year's movements either"),
              {changed.text("art"), deposit_text(changed.number("k")),
               number_text(changed.number("now")), number_text(changed.number("before"))});
  return check;
}

}  // namespace riapri::verify::detail
