#include "window/carry_over_adapter.h"

#include "operation/new_year_mark.h"
#include "window/form_observer.h"
#include "window/load_step.h"

namespace riapri::window {

namespace {

using warehouse::StockOutcome;
using warehouse::StockResult;

// The warning box of the carry-over: OK, exclamation, the company's title.
void warn(Shell& shell, const std::string& text) {
  shell.message_box(text, Buttons::OK, Icon::Exclamation, kProductTitle);
}

// The box of a carry-over refused because no run set up the new year.
void refuse_not_set_up(Shell& shell, int company) {
  warn(shell, operation::not_set_up_text(company));
  shell.set_pointer(Pointer::Default);
}

// Ticks the check box of a step done.
void tick(Form& form, Control& step) {
  step.value = 1;
  form.changed();
}

// What the window shows of a stock recomputation once it has returned.
void show_stock(Form& form, Shell& shell, const StockResult& result) {
  switch (result.outcome) {
    case StockOutcome::Done:
      form.cmd.enabled = true;
      tick(form, form.chkRipristinoMagazzino);
      break;
    case StockOutcome::NoArticle:
      warn(shell, "Nessun Movimento trovato!");
      shell.close_main_window();
      shell.set_pointer(Pointer::Default);
      break;
    case StockOutcome::Failed:
      break;  // its box was shown when it was reported
  }
}

// The text of the box of a movement refused for the table `table`.
std::string movement_refusal_text(const std::string& table) {
  return "Attenzione!!!Non è stato possibile registrare questo movimento contabile per problemi "
         "interni al programma, si prega di contattare il Gestore!\r\n\r\nDETTAGLIO ERRORE: Non si "
         "è potuto creare l'ID del Movimento Contabile (Nome File:" +
         table + "), per mancanza parametri.";
}

// The opening stock's reports: the recomputation inside it shows when it
// ends, before the movements are committed.
class OpeningStockView final : public FormObserver<warehouse::OpeningStockObserver> {
 public:
  using FormObserver::FormObserver;
  void stock_recomputed(const StockResult& result) override { show_stock(form_, shell_, result); }
};

// The open items' reports: a refused movement shows when it is refused.
class OpenItemsView final : public FormObserver<accounting::MovementObserver> {
 public:
  using FormObserver::FormObserver;
  void movement_refused(const std::string& table) override {
    shell_.message_box(movement_refusal_text(table), Buttons::OK, Icon::Critical,
                       "CONTATTARE IL GESTORE - ");
  }
};

}  // namespace

StockResult run_stock_recompute(Form& form, Shell& shell, int company, int year) {
  FormObserver<> observer(form, shell);
  const StockResult result =
      warehouse::recompute_company_stock(form.context(), company, year, observer);
  show_stock(form, shell, result);
  shell.set_pointer(Pointer::Default);
  return result;
}

warehouse::OpeningStockResult run_opening_stock(Form& form, Shell& shell, int company,
                                                AlreadyOpened refused) {
  using warehouse::OpeningStockOutcome;
  OpeningStockView view(form, shell);
  const warehouse::OpeningStockResult result = warehouse::open_stock(form.context(), company, view);
  switch (result.outcome) {
    case OpeningStockOutcome::Done:
      tick(form, form.chkCreazioneMagazzino);
      break;
    case OpeningStockOutcome::NoArticle:
      warn(shell, "Nessun Articolo trovato");
      break;
    case OpeningStockOutcome::AlreadyOpened:
      warn(shell, "Ripertura Magazzino Già esistente, impossibile continuare!");
      shell.set_pointer(Pointer::Default);
      if (refused == AlreadyOpened::EndProgram) shell.end_program(2);
      break;
    case OpeningStockOutcome::NotSetUp:
      refuse_not_set_up(shell, company);
      break;
    case OpeningStockOutcome::Failed:
      break;  // its box was shown when it was reported
  }
  return result;
}

accounting::OpenItemsResult run_open_items(Form& form, Shell& shell, int company, bool again) {
  using accounting::OpenItemsOutcome;
  OpenItemsView view(form, shell);
  const accounting::OpenItemsResult result =
      accounting::carry_open_items(form.context(), company, again, view);
  switch (result.outcome) {
    case OpenItemsOutcome::Done:
      tick(form, form.chkCreazioneMovimContabili);
      break;
    case OpenItemsOutcome::Refused:
      warn(shell, "Partite aperte dell'azienda n. " + std::to_string(company) +
                      " già riportate nell'esercizio " + form.env().years.next_text() + " il " +
                      result.earlier.when + " (" + std::to_string(result.earlier.items) +
                      " movimenti): impossibile continuare!");
      break;
    case OpenItemsOutcome::NotSetUp:
      refuse_not_set_up(shell, company);
      break;
    case OpenItemsOutcome::Failed:
      break;  // its box was shown when it was reported
  }
  return result;
}

accounting::OpenItemsRefreshResult run_open_items_refresh(Form& form, Shell& shell, int company,
                                                          bool dry_run) {
  OpenItemsView view(form, shell);
  return accounting::refresh_open_items(form.context(), company, dry_run, view);
}

warehouse::OpeningStockRefreshResult run_opening_stock_refresh(Form& form, Shell& shell,
                                                               int company, bool dry_run) {
  OpeningStockView view(form, shell);
  const warehouse::OpeningStockRefreshResult result =
      warehouse::refresh_opening_stock(form.context(), company, dry_run, view);
  shell.set_pointer(Pointer::Default);
  return result;
}

}  // namespace riapri::window
