/*
 * Builds the window model with the controls' start state and turns text into events. The
 * constructor gives each control its start caption, ticks the hidden log box and makes the five
 * step boxes unticked and disabled. record_event and set_progress both lower-case the text and
 * hand it to the event log, with logging on only while chklog is ticked. They then call changed()
 * so a view can repaint.
 */
#include "window/form.h"

#include "platform/db/text.h"

namespace riapri::window {

namespace {

Control label(std::string caption) {
  Control c;
  c.caption = std::move(caption);
  return c;
}

// Step boxes show progress only: unticked and not clickable.
Control step_box(std::string caption) {
  Control c = label(std::move(caption));
  c.value = 0;
  c.enabled = false;
  return c;
}

}  // namespace

Form::Form(Environment env) : env_(std::move(env)) {
  Label5 = label("SORGENTE DATI");
  cmbSorgente = label("");
  Label1 = label("ESERCIZIO IN CORSO");
  txtDbOld = label("");
  Label2 = label("ESERCIZIO DA APRIRE");
  txtDbNew = label("");
  cmd = label("&ESEGUI");
  Label8 = label("Powered By");
  Label3 = label("LOG Eventi");
  // The log is always written: ticked, and hidden so nobody can untick it.
  chklog = label("Crea file Log");
  chklog.value = 1;
  chklog.visible = false;
  chkArvex = label(
      "Abilita aggiornamento in cartella Arvex (Abilitare Solo se comunicato dalla Zerbix "
      "Soluzioni)");
  Frame1 = label("STATO RIAPERTURA:");
  Label4 = label("Lavorazione Azienda:");
  lblAzienda = label("");
  Label7 = label("Azienda");
  lblAziendaLavorata = label("1");
  Label6 = label("di");
  lblNumAzienda = label("1");
  chkCopia = step_box("Copia di salvataggio dati...");
  chkRipristinoMagazzino = step_box("Ripristino movimenti di Magazzino...");
  chkInizializzazione = step_box("&Inizializzazione Nuovo Archivio...");
  chkCreazioneMagazzino = step_box("Creazione nuovi Movimenti di magazzino...");
  chkCreazioneMovimContabili = step_box("Creazione nuovi Movimenti contabili...");
  cmdChiudi = label("&Chiudi");
}

Form::~Form() = default;

void Form::record_event(const std::string& text) {
  events_.record(platform::db::to_lower(text), chklog.value == 1);
  changed();
}

// lblArt_ changes before the event is recorded, so an on_appended handler that reads progress()
// already sees the new text.
void Form::set_progress(const std::string& text) {
  lblArt_ = text;
  events_.record(platform::db::to_lower(text), chklog.value == 1);
  changed();
}

}  // namespace riapri::window
