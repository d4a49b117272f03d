#include "cli/carry_over_commands.h"

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "accounting/open_items.h"
#include "layout/installation_layout.h"
#include "platform/db/connection.h"
#include "platform/db/variant.h"
#include "warehouse/opening_stock.h"
#include "warehouse/stock_recompute.h"
#include "window/procedure_error.h"

namespace riapri::cli {

namespace {

constexpr int kDone = 0;
constexpr int kDoneWithError = 1;
constexpr int kStopped = 2;

}  // namespace

int stock_recompute(window::Form& form, window::Shell& shell, int company,
                    std::optional<int> year) {
  const std::string folder = layout::company_folder_name(company);
  const int y = year.value_or(form.env().years.next());
  platform::db::Connection db(form.paths());
  try {
    db.open(layout::company_connection_string(form.env().settings, form.PercorsoBase, folder, y,
                                              form.PercorsoMdw));
    warehouse::RIPRISTINA_MAGAZZINO(form, shell, db, platform::db::Variant(folder));
  } catch (const std::exception& e) {
    // The recomputation traps nothing; here is its caller's trap.
    window::report_procedure_error(shell, e, "RIPRISTINA_MAGAZZINO");
    shell.set_pointer(window::Pointer::Default);
    return kDoneWithError;
  }
  shell.set_pointer(window::Pointer::Default);
  // Not ticked: the article table was empty and the window was closed.
  return form.chkRipristinoMagazzino.value == 1 ? kDone : kStopped;
}

int opening_stock(window::Form& form, window::Shell& shell, int company) {
  const bool ok = warehouse::CREAZIONE_MOVIMENTI_MAGAZZINO(
      form, shell, platform::db::Variant(layout::company_folder_name(company)));
  if (!ok) return kDoneWithError;
  // Not ticked: no article to carry ("Nessun Articolo trovato"), or the new
  // archive had no article to recompute and the window was closed.
  return form.chkCreazioneMagazzino.value == 1 && form.chkRipristinoMagazzino.value == 1 ? kDone
                                                                                         : kStopped;
}

int open_items(window::Form& form, window::Shell& shell, int company, bool again,
               std::ostream& err) {
  std::optional<accounting::OpenItemsMark> refused;
  const bool ok = accounting::CREAZIONE_MOVIMENTI_CONTABILI(
      form, shell, platform::db::Variant(layout::company_folder_name(company)), again, &refused);
  if (refused) {
    char total[64];
    std::snprintf(total, sizeof total, "%.2f", refused->total);
    err << "riapri open-items: the open items of company " << company
        << " were already carried into " << form.env().years.next() << " on " << refused->when
        << " (" << refused->items << " items, total " << total
        << "); --again carries them once more" << std::endl;
    return kStopped;
  }
  return ok && form.chkCreazioneMovimContabili.value == 1 ? kDone : kDoneWithError;
}

}  // namespace riapri::cli
