#pragma once

#include <string>

#include "accounting/open_items.h"
#include "accounting/open_items_refresh.h"
#include "operation/context.h"
#include "warehouse/opening_stock.h"
#include "warehouse/opening_stock_refresh.h"
#include "warehouse/stock_recompute.h"
#include "window/form.h"
#include "window/shell.h"

namespace riapri::window {

// Each runs one carry-over operation for `company` on the form's
// installation and shows it as the window does: progress lines, boxes,
// pointer, and from the result the step's check box. Returns the result.

// The stock recomputation of the archive of `year`. Done ticks
// chkRipristinoMagazzino and enables cmd; no article says "Nessun Movimento
// trovato!" and closes the main window. The pointer ends as the default.
warehouse::StockResult run_stock_recompute(Form& form, Shell& shell, int company, int year);

// What an opening stock refused because the archive already holds opening
// movements does after its box: end the program (status 2) as the command
// line's operation does, or return to a caller that lists the outcome.
enum class AlreadyOpened { EndProgram, Return };

// The opening stock. Done ticks chkCreazioneMagazzino (the recomputation
// inside it shows as above, at the moment it ends); no article says
// "Nessun Articolo trovato"; an archive already opened is refused with its
// box, then the program ends with status 2 (Shell::end_program) or the
// result is returned, as `refused` says. A new archive that no run set up
// is refused with a box naming the company (operation::not_set_up_text).
warehouse::OpeningStockResult run_opening_stock(Form& form, Shell& shell, int company,
                                                AlreadyOpened refused = AlreadyOpened::EndProgram);

// The open items carry-over. Done ticks chkCreazioneMovimContabili; a
// movement refused by the writer shows the "CONTATTARE IL GESTORE - " box
// when it happens; an earlier carry-over is told in a box naming it, and a
// new archive no run set up in a box naming the company.
accounting::OpenItemsResult run_open_items(Form& form, Shell& shell, int company, bool again);

// The refreshes of the carried figures, shown as the carry-overs are
// (progress lines, the writer's boxes, the recomputation); `dry_run`
// writes nothing.
accounting::OpenItemsRefreshResult run_open_items_refresh(Form& form, Shell& shell, int company,
                                                          bool dry_run);
warehouse::OpeningStockRefreshResult run_opening_stock_refresh(Form& form, Shell& shell,
                                                               int company, bool dry_run);

}  // namespace riapri::window
