// Longer than most files on purpose: one operation, the refresh of the
// carried open items, whose steps (read what was carried and what the
// closing year holds now, match them, write the changes and their records)
// share one transaction and the facts read at its start.

#include "accounting/open_items_refresh.h"

#include <deque>
#include <map>
#include <set>
#include <string>
#include <unordered_map>

#include "accounting/carry_mark.h"
#include "accounting/open_items.h"
#include "operation/carry_mark_table.h"
#include "operation/company_archive.h"
#include "platform/db/recordset.h"
#include "platform/db/text.h"
#include "platform/os/error.h"
#include "platform/os/test_point.h"
#include "platform/os/translation.h"

namespace riapri::accounting {

namespace db = platform::db;
using db::Variant;

namespace {

// The columns of a closing-year item that the carry-over passes on.
constexpr const char* kItemColumns[] = {"Data_Mov_Cont",
                                        "TipoCliFor",
                                        "CodCliFor",
                                        "Tipo_Documento",
                                        "Numero_Documento",
                                        "ID_Generico",
                                        "Descrizione_Operazione",
                                        "Dep",
                                        "Imponibile_Mov_Cont",
                                        "Imposta_Mov_Cont",
                                        "Totale_Mov_Cont",
                                        "Sezione",
                                        "ID_PArtita",
                                        "CodAgente",
                                        "Tipo_Mov",
                                        "Giorni_Scadenza",
                                        "Stato_Partita"};

// The columns of a carried movement that the writer fills or fixes; all but
// its number, which identifies it.
constexpr const char* kRowColumns[] = {"ID_MOV_CONT",
                                       "Data_Mov_Cont",
                                       "DESCRIZIONE_OPERAZIONE",
                                       "Tipo_Mov",
                                       "Tipo_Documento",
                                       "Numero_Documento",
                                       "UltimoAggiornamento",
                                       "TipoCliFor",
                                       "CodCLIFOR",
                                       "CodAgente",
                                       "ID_Generico",
                                       "Sezione",
                                       "Imponibile_Mov_Cont",
                                       "Imposta_Mov_Cont",
                                       "Totale_Mov_Cont",
                                       "Dep",
                                       "Giorni_Scadenza",
                                       "ID_PARTITA",
                                       "Stato_PArtita",
                                       "Cod_Cantiere",
                                       "Cod_SubCantiere",
                                       "\"User\""};

// The columns the writer copies as they are passed: a carried movement and
// its item agree on them.
constexpr const char* kKeyColumns[] = {"TipoCliFor", "CodCliFor", "Tipo_Documento", "ID_Generico",
                                       "Sezione",    "Dep",       "ID_PARTITA",     "CodAgente"};

// An SQL expression giving the values of `columns` as one text, each value
// with its type (quote), so that two rows give the same text exactly when
// their values are the same.
template <std::size_t N>
std::string print_of(const char* const (&columns)[N], const std::string& alias = "") {
  // Builds one concatenation of quote() calls joined by a '|' literal. `alias` is put before each
  // column exactly as given, so it must carry its own dot: for columns {"A","B"} and alias "m."
  // the result is quote(m.A) || '|' || quote(m.B).
  std::string sql;
  for (const char* c : columns) {
    if (!sql.empty()) sql += " || '|' || ";
    // SQLite's quote() puts text in quotes, leaves numbers bare and gives NULL as the word NULL,
    // so a Null value and the text 'NULL', or a number and its digits as text, give different
    // prints.
    sql += "quote(" + alias + c + ")";
  }
  return sql;
}

// Each print is built once, on first use, and every later query shares the same string.
const std::string& item_print() {
  static const std::string s = print_of(kItemColumns);
  return s;
}
const std::string& row_print() {
  static const std::string s = print_of(kRowColumns);
  return s;
}
// The key print groups a carried movement with the closing-year items it may come from. It uses
// only the columns both sides hold unchanged, so equal keys mark candidates, not a certain match.
const std::string& key_print() {
  static const std::string s = print_of(kKeyColumns);
  return s;
}

// What a list shows of an item or movement at the current row of `rs`.
CarriedItem shown_item(db::Recordset& rs) {
  // The account and the document each join two columns with a space and are trimmed, so a missing
  // half leaves no stray space. The number and origin stay 0 for the caller to set.
  CarriedItem item;
  item.account = db::trim(db::text_or_empty(rs.field("TipoCliFor")) + " " +
                          db::text_or_empty(rs.field("CodCliFor")));
  item.document = db::trim(db::text_or_empty(rs.field("Tipo_Documento")) + " " +
                           db::text_or_empty(rs.field("Numero_Documento")));
  item.date = db::text_or_empty(rs.field("Data_Mov_Cont"));
  item.total = db::number_or_zero(rs.field("Totale_Mov_Cont"));
  return item;
}

// These are the columns shown_item reads, so every query whose rows reach shown_item must select
// them.
constexpr const char* kShownColumns =
    "TipoCliFor, CodCliFor, Tipo_Documento, Numero_Documento, Data_Mov_Cont, Totale_Mov_Cont";

// The accounting counter of the new archive, Null when CONTATORI has no row.
Variant counter_of(db::Connection& conn) {
  // Only the first row is read. Callers treat a Null as a counter that cannot number any movement.
  db::Recordset rs;
  rs.open("select Progr_mov_cont from CONTATORI", conn, db::CursorType::ForwardOnly,
          db::LockType::ReadOnly, db::CommandKind::Text);
  return rs.eof() ? Variant::null() : rs.field("Progr_mov_cont");
}

bool has_mark_column(db::Connection& conn, const char* column) {
  db::Recordset has;
  // Asks the table's schema whether `column` exists, so that a mark table without it is read as
  // recording nothing instead of failing the query that names it.
  has.open(std::string("select count(*) as n from pragma_table_info('") + kCarriedRowsTable +
               "') where name = ?",
           conn, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
           {Variant(column)});
  return has.field("n").to_number() > 0;
}

// One carried movement as the mark table recorded it.
struct Recorded {
  long long rowid = 0;  // of its row in the mark table
  // Empty when the carry-over could not pair the movement with a closing-year item.
  std::optional<long long> origin;
  std::string print;         // the movement as riapri left it
  std::string origin_print;  // its item as it was when carried
};

// One open item of the closing year now.
struct OpenItem {
  std::string print;
  CarriedItem shown;
};

// One movement of the new year from the first carried one on.
struct Present {
  long long rowid = 0;
  std::string print;
  CarriedItem shown;
  Variant state;
  // Trimmed, so values that differ only by surrounding spaces meet under one key in `named`.
  std::string partita;  // ID_PARTITA, trimmed
};

// Writes one mark row per movement. `origin` and both prints may be Null.
void record_row(db::Connection& conn, int year, const std::string& when, long long number,
                const Variant& origin, const Variant& print, const Variant& origin_print) {
  conn.execute(std::string("insert into ") + kCarriedRowsTable +
                   " (operazione, anno, quando, numero, origine, impronta, impronta_origine) "
                   "values (?, ?, ?, ?, ?, ?, ?)",
               {Variant(kCarriedOpenItem), Variant(year), Variant(when), Variant(number), origin,
                print, origin_print});
}

// The prints of the movements numbered `first` to `last` of the new archive,
// as it holds them: one pass, in which the number's range is the only test.
std::unordered_map<long long, std::string> prints_of(db::Connection& conn, double first,
                                                     double last) {
  // Keyed by movement number. A number that MOV_CONT does not hold is simply absent, and the
  // caller then records a Null print.
  std::unordered_map<long long, std::string> prints;
  db::Recordset rs;
  rs.open("select progr_mov_cont as riapri_numero, " + row_print() +
              " as riapri_impronta from MOV_CONT where progr_mov_cont >= ? and "
              "progr_mov_cont <= ?",
          conn, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
          {Variant(first), Variant(last)});
  for (; !rs.eof(); rs.move_next()) {
    prints[static_cast<long long>(rs.field("riapri_numero").to_number())] =
        db::text_or_empty(rs.field("riapri_impronta"));
  }
  return prints;
}

std::string amount(double v) { return platform::os::amount_text(v); }

std::string item_text(const CarriedItem& item) {
  return fill_in(tr("{1} {2} of {3}, total {4}"),
                 {item.account, item.document, item.date, amount(item.total)});
}

}  // namespace

// Pairs each movement a carry-over wrote with the item it came from. Both counters must be set:
// with 120 before and 125 after, movements 121 to 125 are recorded; with 120 and 120, none are.
void record_carried_items(db::Connection& closing, db::Connection& new_year, int year,
                          const std::string& when, const Variant& counter_before,
                          const Variant& counter_after) {
  if (counter_before.is_null() || counter_after.is_null()) return;
  const double first = counter_before.to_number() + 1;
  const double last = counter_after.to_number();
  if (last < first) return;
  // Called before the first insert into the mark table, as the refresh also does inside its
  // transaction.
  operation::prepare_mark_table(new_year);

  // The items in the order of the walk, by the values the writer copies:
  // the movements, in the order of their numbers, take them in turn.
  std::unordered_map<std::string, std::deque<std::pair<Variant, Variant>>> items;
  {
    // Items with the same key queue in the order the query returns them. Movements then take them
    // first come, first served: two identical items carried as 121 and 122 pair with the first and
    // second queued item.
    db::Recordset rs;
    rs.open("select progr_mov_cont as riapri_origine, " + item_print() + " as riapri_impronta, " +
                key_print() + " as riapri_chiave from MOV_CONT where stato_partita  is null",
            closing, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
    for (; !rs.eof(); rs.move_next()) {
      items[db::text_or_empty(rs.field("riapri_chiave"))].emplace_back(rs.field("riapri_origine"),
                                                                       rs.field("riapri_impronta"));
    }
  }
  db::Recordset rows;
  rows.open("select progr_mov_cont as riapri_numero, " + row_print() + " as riapri_impronta, " +
                key_print() +
                " as riapri_chiave from MOV_CONT where progr_mov_cont >= ? and progr_mov_cont <= ? "
                "order by progr_mov_cont",
            new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
            {Variant(first), Variant(last)});
  for (; !rows.eof(); rows.move_next()) {
    Variant origin = Variant::null();
    Variant origin_print = Variant::null();
    // A movement whose key has no item left is recorded with a Null origin and origin print, which
    // the refresh later lists as a conflict.
    auto found = items.find(db::text_or_empty(rows.field("riapri_chiave")));
    if (found != items.end() && !found->second.empty()) {
      origin = found->second.front().first;
      origin_print = found->second.front().second;
      found->second.pop_front();
    }
    // Every movement in the range gets a row, paired or not, so the refresh can tell each carried
    // movement from those entered later.
    record_row(new_year, year, when,
               static_cast<long long>(rows.field("riapri_numero").to_number()), origin,
               rows.field("riapri_impronta"), origin_print);
  }
}

OpenItemsRefreshResult refresh_open_items(const operation::Context& context, int company,
                                          bool dry_run, MovementObserver& observer) {
  OpenItemsRefreshResult result;
  try {
    observer.progress("STO AGGIORNANDO I MOVIMENTI CONTABILI RIPORTATI...");
    const int year = context.years().next();
    db::Connection old_year(context.paths(), context.busy_timeout_ms());
    db::Connection new_year(context.paths(), context.busy_timeout_ms());
    // In a dry run the new archive is opened for reading only, so any write below would fail
    // instead of changing it.
    if (dry_run) new_year.set_mode(db::Mode::Read);
    operation::open_year_archives(context, company, old_year, new_year);

    // Without this year's carry-over mark there is nothing to compare, and the result is
    // NotCarried with an empty plan.
    const auto mark = carried_open_items(new_year, year);
    if (!mark) {
      result.outcome = RefreshOutcome::NotCarried;
      return result;
    }
    // Returns a copy of `result` with the outcome Refused and the reason set. Every refusal comes
    // before the transaction, so nothing has been written when it happens.
    auto refuse = [&](std::string why) {
      result.outcome = RefreshOutcome::Refused;
      result.reason = std::move(why);
      return result;
    };

    // What the carry-overs recorded of each movement they wrote.
    std::map<long long, Recorded> recorded;
    // When the mark table lacks the numero column, nothing is read and `recorded` stays empty, so
    // a carry-over that reported items is refused just below.
    if (has_mark_column(new_year, "numero")) {
      db::Recordset rs;
      rs.open(std::string("select rowid as riapri_rowid, numero, origine, impronta, "
                          "impronta_origine from ") +
                  kCarriedRowsTable + " where operazione = ? and anno = ? and numero is not null",
              new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
              {Variant(kCarriedOpenItem), Variant(year)});
      for (; !rs.eof(); rs.move_next()) {
        Recorded r;
        r.rowid = static_cast<long long>(rs.field("riapri_rowid").to_number());
        const Variant origin = rs.field("origine");
        if (!origin.is_null()) r.origin = static_cast<long long>(origin.to_number());
        r.print = db::text_or_empty(rs.field("impronta"));
        r.origin_print = db::text_or_empty(rs.field("impronta_origine"));
        // `recorded` is ordered by number: the walk below goes from the lowest carried movement
        // up, and the scan of MOV_CONT starts at the first key.
        recorded[static_cast<long long>(rs.field("numero").to_number())] = std::move(r);
      }
    }
    if (recorded.empty() && mark->items > 0) {
      return refuse(
          tr("the carried movements were not recorded one by one, so they cannot be "
             "told from the others"));
    }

    // The closing year's open items now, in the order of the walk.
    std::unordered_map<long long, OpenItem> open;
    // `walk` keeps the order the items were read in, which is the order additions are listed and
    // written in.
    std::vector<long long> walk;
    {
      db::Recordset rs;
      rs.open("select progr_mov_cont as riapri_origine, " + item_print() + " as riapri_impronta, " +
                  kShownColumns + " from MOV_CONT where stato_partita  is null",
              old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
      for (; !rs.eof(); rs.move_next()) {
        const Variant origin = rs.field("riapri_origine");
        if (origin.is_null()) {
          return refuse(tr("an open item of the closing year has no number (progr_mov_cont)"));
        }
        const auto n = static_cast<long long>(origin.to_number());
        // Numbers key both `open` and the pairing, so a missing or repeated number would make the
        // pairing ambiguous, and the refresh is refused.
        if (open.count(n)) {
          return refuse(fill_in(tr("two open items of the closing year have the number {1}"),
                                {std::to_string(n)}));
        }
        open[n] = {db::text_or_empty(rs.field("riapri_impronta")), shown_item(rs)};
        open[n].shown.origin = n;
        walk.push_back(n);
      }
    }

    // The new year's movements from the first carried one on: the carried
    // ones, and those entered in the new year, by the items they name.
    std::unordered_map<long long, Present> present;
    std::unordered_map<std::string, long long> named;  // ID_PARTITA -> movement
    // Movements numbered below the lowest recorded one are not read. A recorded movement keeps its
    // rowid for deletion. Any other movement with a non-empty ID_PARTITA is noted, and only the
    // first one seen per ID_PARTITA is kept.
    if (!recorded.empty()) {
      db::Recordset rs;
      rs.open("select rowid as riapri_rowid, progr_mov_cont as riapri_numero, " + row_print() +
                  " as riapri_impronta, Stato_Partita, ID_PARTITA, " + kShownColumns +
                  " from MOV_CONT where progr_mov_cont >= ?",
              new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
              {Variant(recorded.begin()->first)});
      for (; !rs.eof(); rs.move_next()) {
        const auto n = static_cast<long long>(rs.field("riapri_numero").to_number());
        const std::string partita = db::trim(db::text_or_empty(rs.field("ID_PARTITA")));
        if (recorded.count(n)) {
          Present p{static_cast<long long>(rs.field("riapri_rowid").to_number()),
                    db::text_or_empty(rs.field("riapri_impronta")), shown_item(rs),
                    rs.field("Stato_Partita"), partita};
          p.shown.number = n;
          present[n] = std::move(p);
        } else if (!partita.empty() && !named.count(partita)) {
          named[partita] = n;
        }
      }
    }

    OpenItemsRefresh& plan = result.refresh;
    std::vector<CarriedItem> replaced;  // the movements of changed items, as they are
    std::set<long long> settled;        // items whose carried movement stays or goes now
    // Walks the recorded movements by ascending number. Each one ends in exactly one place:
    // conflicts, removed, replaced with its item in changed, or unchanged.
    for (const auto& [number, r] : recorded) {
      auto here = present.find(number);
      auto item = r.origin ? open.find(*r.origin) : open.end();
      const std::string closing_now =
          item != open.end() ? fill_in(tr("open: {1}"), {item_text(item->second.shown)})
                             : tr("no longer open");
      // A recorded movement no longer in MOV_CONT is a conflict. Its item is still settled, so the
      // item is not added again.
      if (here == present.end()) {
        CarriedItem gone;
        gone.number = number;
        gone.origin = r.origin.value_or(0);
        plan.conflicts.push_back({gone, tr("removed in the new year"), closing_now});
        if (r.origin) settled.insert(*r.origin);
        continue;
      }
      const Present& p = here->second;
      // Only movements still present count toward the figures before the refresh.
      ++plan.items_before;
      plan.total_before += p.shown.total;
      CarriedItem carried = p.shown;
      carried.origin = r.origin.value_or(0);
      std::string why;
      // The tests run in this order, so a movement changed in the new year is reported as changed
      // even if a new-year movement also names its item.
      if (!r.origin) {
        why = tr("its closing-year item cannot be told");
      } else if (p.print != r.print) {
        why = p.state.is_null() ? tr("changed in the new year")
                                : fill_in(tr("its state changed in the new year ({1})"),
                                          {db::text_or_empty(p.state)});
      } else if (auto user = named.find(p.partita);
                 !p.partita.empty() && user != named.end() && !settled.count(*r.origin)) {
        // A movement entered in the new year that names the item's
        // ID_PARTITA settles or uses it; a second movement of an item
        // already kept only doubles it.
        why = fill_in(tr("movement {1} of the new year names its item ({2})"),
                      {std::to_string(user->second), p.partita});
      }
      if (!why.empty()) {
        plan.conflicts.push_back({carried, why, closing_now});
        if (r.origin) settled.insert(*r.origin);
        continue;
      }
      // Settled here means an earlier, lower-numbered movement already took this item, so this one
      // is a double. With 121 and 122 both from item 40 and 121 unchanged, 122 is removed. An item
      // that is no longer open removes its movement too.
      if (settled.count(*r.origin) || item == open.end()) {
        plan.removed.push_back(carried);
      } else if (item->second.print != r.origin_print) {
        replaced.push_back(carried);
        CarriedItem now = item->second.shown;
        now.number = number;
        plan.changed.push_back(now);
      } else {
        ++plan.unchanged;
      }
      // The item is settled whatever the outcome, so a later movement of the same item counts as a
      // double and the item is not added.
      settled.insert(*r.origin);
    }
    // Items that no recorded movement settled are added in walk order, with number 0.
    for (long long n : walk) {
      if (!settled.count(n)) plan.added.push_back(open[n].shown);
    }

    // For example, before 1000, removed 100, replaced 200, changed now 250 and added 50 give 1000.
    // A changed item takes the place of one movement, so the count is before minus removed plus
    // added: 10, 1 and 2 give 11.
    double total_after = plan.total_before;
    for (const auto& x : plan.removed) total_after -= x.total;
    for (const auto& x : replaced) total_after -= x.total;
    for (const auto& x : plan.changed) total_after += x.total;
    for (const auto& x : plan.added) total_after += x.total;
    plan.items_after = plan.items_before - static_cast<long long>(plan.removed.size()) +
                       static_cast<long long>(plan.added.size());
    plan.total_after = total_after;

    // Removals alone need no counter; only writing numbers movements.
    const bool writes = !plan.added.empty() || !plan.changed.empty();
    if (writes && counter_of(new_year).is_null()) {
      return refuse(tr("the counter Progr_mov_cont has no value: no movement can be numbered"));
    }
    // A dry run, or a plan with only conflicts, ends here as Done with the plan and nothing
    // written.
    if (dry_run || !plan.changes()) {
      result.outcome = RefreshOutcome::Done;
      observer.progress("AGGIORNAMENTO MOVIMENTI CONTABILI COMPLETATO...");
      return result;
    }

    // Everything from here to the commit runs in one transaction on the new archive. An exception
    // before the commit goes to the catch below.
    db::Transaction refresh(new_year);
    operation::prepare_mark_table(new_year);
    // By rowid: neither table has an index on the movement's number.
    auto drop = [&](long long number) {
      new_year.execute("delete from MOV_CONT where rowid = ?", {Variant(present[number].rowid)});
      new_year.execute(std::string("delete from ") + kCarriedRowsTable + " where rowid = ?",
                       {Variant(recorded[number].rowid)});
    };
    for (const auto& x : plan.removed) drop(x.number);
    // Replaced movements are dropped here; their items are written below with the added ones.
    for (const auto& x : replaced) drop(x.number);
    platform::os::test_point("refresh removed");

    const std::string when = operation::mark_time(context.clock().now());
    // Changed and added items are both written from the closing year's current rows, so this set
    // of origins picks which items to read again.
    std::set<long long> to_write;
    for (const auto& x : plan.changed) to_write.insert(x.origin);
    for (const auto& x : plan.added) to_write.insert(x.origin);
    {
      db::Recordset items;
      // The items are read again instead of taken from the plan, because the writer takes an
      // item's full columns, which the plan's shown items do not hold.
      items.open(
          "select Data_Mov_Cont, TipoCliFor, CodCliFor, Tipo_Documento, Numero_Documento, "
          "ID_Generico, Descrizione_Operazione, Dep, Imponibile_Mov_Cont, Imposta_Mov_Cont, "
          "Totale_Mov_Cont, Sezione, ID_PArtita, CodAgente, Tipo_Mov, Giorni_Scadenza, "
          "Stato_Partita, progr_mov_cont as riapri_origine, " +
              item_print() + " as riapri_impronta from MOV_CONT where stato_partita  is null",
          old_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text);
      // Each written movement's number is taken as the counter plus one per movement written, in
      // order. With counter 200 and three written, they are 201, 202 and 203, and their prints are
      // read back for that range.
      Variant counter = counter_of(new_year);
      // 0 only when the counter is Null, which can happen only when nothing is to be written, so
      // the value is then unused.
      const double first = counter.is_null() ? 0 : counter.to_number() + 1;
      MovementWriter writer(new_year, context.clock(), "MOV_CONT", "Progr_mov_cont", observer);
      struct Written {
        long long number;
        Variant origin, origin_print;
      };
      std::vector<Written> written;
      for (; !items.eof(); items.move_next()) {
        const Variant origin = items.field("riapri_origine");
        if (origin.is_null() || !to_write.count(static_cast<long long>(origin.to_number()))) {
          continue;
        }
        observer.tick();
        // A movement the writer does not write advances no number and is counted in not_written.
        // Its item stays unrecorded.
        if (writer.write(open_item_values(items)) == MovementOutcome::Written) {
          counter = db::add(counter, 1);
          written.push_back({static_cast<long long>(counter.to_number()), origin,
                             items.field("riapri_impronta")});
        } else {
          ++result.not_written;
        }
      }
      // finish() comes before the prints are read, so each print is of the row as it is stored.
      writer.finish();
      // Each movement written is recorded with its item, as the archive
      // holds it.
      if (!written.empty()) {
        const auto prints = prints_of(new_year, first, counter.to_number());
        for (const auto& w : written) {
          const auto print = prints.find(w.number);
          // A written number that the archive does not hold is recorded with a Null print.
          record_row(new_year, year, when, w.number, w.origin,
                     print == prints.end() ? Variant::null() : Variant(print->second),
                     w.origin_print);
        }
      }
    }

    // What is carried now, as the archive holds it.
    db::Recordset now;
    // The final figures are counted from the archive: the movements whose numbers the mark table
    // records for this year. total() gives 0 when there are none, and the counts replace the
    // planned ones.
    now.open(std::string("select count(*) as n, total(Totale_Mov_Cont) as t from MOV_CONT where "
                         "progr_mov_cont in (select numero from ") +
                 kCarriedRowsTable + " where operazione = ? and anno = ?)",
             new_year, db::CursorType::ForwardOnly, db::LockType::ReadOnly, db::CommandKind::Text,
             {Variant(kCarriedOpenItem), Variant(year)});
    plan.items_after = static_cast<long long>(now.field("n").to_number());
    plan.total_after = now.field("t").to_number();
    now.close();
    const std::string detail =
        "AGGIORNAMENTO: aggiunti " + std::to_string(plan.added.size()) + ", tolti " +
        std::to_string(plan.removed.size()) + ", riscritti " + std::to_string(plan.changed.size()) +
        ", conflitti " + std::to_string(plan.conflicts.size()) + "; prima " +
        std::to_string(plan.items_before) + " (totale " + amount(plan.total_before) + "), dopo " +
        std::to_string(plan.items_after) + " (totale " + amount(plan.total_after) + ")";
    // The mark row holds the change in count and in total, with the detail text, and is written in
    // the same transaction as the changes it describes.
    new_year.execute(
        std::string("insert into ") + kCarryMarkTable +
            " (operazione, anno, quando, quanti, totale, dettaglio) values (?, ?, ?, ?, ?, ?)",
        {Variant(kCarryOpenItems), Variant(year), Variant(when),
         Variant(plan.items_after - plan.items_before),
         Variant(plan.total_after - plan.total_before), Variant(detail)});
    platform::os::test_point("refresh written");
    refresh.commit();

    // The log keeps what the refresh did, as the mark does.
    observer.progress(detail);
    observer.progress("AGGIORNAMENTO MOVIMENTI CONTABILI COMPLETATO...");
    result.outcome = RefreshOutcome::Done;
    return result;
  } catch (const std::exception& e) {
    observer.failed(operation::failure_of(e, kOpenItemsRefreshProcedure));
    OpenItemsRefreshResult failed;
    failed.outcome = RefreshOutcome::Failed;
    return failed;
  }
}

}  // namespace riapri::accounting
