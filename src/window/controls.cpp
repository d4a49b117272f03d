/*
 * Holds the window's layout and the lookup from a control's name to its state in the form.
 * kControls lists all 28 controls with start caption, position and size in twips, parent and look,
 * parents before children; control_table and find_control read it. The second table, built per
 * call in member, maps 24 of those names to Form's Control members, so control() gives nullptr for
 * Image1, Picture1, lstEventi and lblArt as well as for unknown names. source_entries gives the
 * drop-down's fixed entries, indexed as Form::cmbSorgente_index.
 */
#include "window/controls.h"

#include <array>

namespace riapri::window {

namespace {

using K = ControlKind;
using P = ControlParent;
using F = Foreground;
using B = Background;

// Labels have white text on a transparent background, save lblArt (white on
// blue) and Label8 (the toolkit's colours); check boxes white on orange.
constexpr std::array kControls{
    ControlInfo{"Label5", K::Label, "SORGENTE DATI", 240, 240, 3135, 255, P::Window, true, false,
                false, false, F::White, B::Transparent},
    ControlInfo{"cmbSorgente", K::ComboBox, "", 240, 480, 3135, 315, P::Window, true},
    ControlInfo{"Label1", K::Label, "ESERCIZIO IN CORSO", 4080, 120, 3615, 255, P::Window, false,
                false, false, false, F::White, B::Transparent},
    ControlInfo{"txtDbOld", K::TextBox, "", 4080, 360, 1695, 285, P::Window, true, true, false,
                false, F::DarkBlue},
    ControlInfo{"Label2", K::Label, "ESERCIZIO DA APRIRE", 4080, 720, 3375, 255, P::Window, false,
                false, false, false, F::White, B::Transparent},
    ControlInfo{"txtDbNew", K::TextBox, "", 4080, 960, 1695, 285, P::Window, true, true, false,
                false, F::DarkBlue},
    ControlInfo{"cmd", K::Button, "&ESEGUI", 6840, 480, 2415, 615, P::Window},
    ControlInfo{"Label8", K::Label, "Powered By", 9600, 240, 1215, 315, P::Window},
    ControlInfo{"Image1", K::Picture, "", 10800, 0, 975, 930, P::Window},
    ControlInfo{"Label3", K::Label, "LOG Eventi", 240, 1320, 5535, 255, P::Window, false, false,
                false, false, F::White, B::Transparent},
    ControlInfo{"chklog", K::CheckBox, "Crea file Log", 4560, 1320, 1215, 195, P::Window, false,
                false, false, false, F::White, B::Orange},
    ControlInfo{"lstEventi", K::ListBox, "", 240, 1560, 11775, 5325, P::Window, false, false, false,
                false, F::Highlight},
    ControlInfo{"chkArvex", K::CheckBox,
                "Abilita aggiornamento in cartella Arvex (Abilitare Solo se comunicato dalla "
                "Zerbix Soluzioni)",
                240, 6960, 6495, 255, P::Window, false, false, false, false, F::White, B::Orange},
    ControlInfo{"Frame1", K::Frame, "STATO RIAPERTURA:", 240, 7320, 9855, 2055, P::Window, false,
                false, false, false, F::White, B::Orange},
    ControlInfo{"Picture1", K::Panel, "", 120, 240, 9615, 1695, P::Frame1, false, false, false,
                false, F::Default, B::Orange},
    ControlInfo{"Label4", K::Label, "Lavorazione Azienda:", 0, 240, 1575, 255, P::Picture1, false,
                false, false, false, F::White, B::Transparent},
    ControlInfo{"lblAzienda", K::Label, "", 1560, 240, 3495, 255, P::Picture1, false, true, false,
                true, F::White, B::Transparent},
    ControlInfo{"Label7", K::Label, "Azienda", 2280, 600, 1095, 255, P::Picture1, false, false,
                true, false, F::White, B::Transparent},
    ControlInfo{"lblAziendaLavorata", K::Label, "1", 3480, 600, 615, 255, P::Picture1, false, true,
                false, true, F::White, B::Transparent},
    ControlInfo{"Label6", K::Label, "di", 4080, 600, 375, 255, P::Picture1, false, true, false,
                false, F::White, B::Transparent},
    ControlInfo{"lblNumAzienda", K::Label, "1", 4440, 600, 615, 255, P::Picture1, false, true,
                false, true, F::White, B::Transparent},
    ControlInfo{"lblArt", K::Label, "", 0, 1200, 5055, 495, P::Picture1, false, false, false, true,
                F::White, B::Blue},
    ControlInfo{"chkCopia", K::CheckBox, "Copia di salvataggio dati...", 5280, 120, 4215, 255,
                P::Picture1, false, false, false, false, F::White, B::Orange},
    ControlInfo{"chkRipristinoMagazzino", K::CheckBox, "Ripristino movimenti di Magazzino...", 5280,
                360, 4215, 255, P::Picture1, false, false, false, false, F::White, B::Orange},
    ControlInfo{"chkInizializzazione", K::CheckBox, "&Inizializzazione Nuovo Archivio...", 5280,
                600, 4215, 255, P::Picture1, false, false, false, false, F::White, B::Orange},
    ControlInfo{"chkCreazioneMagazzino", K::CheckBox, "Creazione nuovi Movimenti di magazzino...",
                5280, 840, 4215, 255, P::Picture1, false, false, false, false, F::White, B::Orange},
    ControlInfo{"chkCreazioneMovimContabili", K::CheckBox, "Creazione nuovi Movimenti contabili...",
                5280, 1080, 4215, 255, P::Picture1, false, false, false, false, F::White,
                B::Orange},
    ControlInfo{"cmdChiudi", K::Button, "&Chiudi", 10320, 8880, 1695, 495, P::Window},
};

// Index 0 is LOCAL and 1 SERVER, the order the rest of the window relies on: load_form shows entry
// 0, and show_choice picks 1 only for the server source.
constexpr std::array<std::string_view, 2> kSourceEntries{"LOCAL", "SERVER"};

// FormT is Form or const Form, so decltype(&f.cmd) is Control* or const Control* and both
// control() overloads share this one table; the result points into f and is valid only while f
// lives.
template <typename FormT>
auto member(FormT& f, std::string_view name) -> decltype(&f.cmd) {
  struct Entry {
    std::string_view name;
    decltype(&f.cmd) control;
  };
  // Built on each call because it holds addresses of this f's members; its 24 names match
  // kControls except Image1, Picture1, lstEventi and lblArt, which have no Control member here.
  const Entry entries[] = {
      {"Label5", &f.Label5},
      {"cmbSorgente", &f.cmbSorgente},
      {"Label1", &f.Label1},
      {"txtDbOld", &f.txtDbOld},
      {"Label2", &f.Label2},
      {"txtDbNew", &f.txtDbNew},
      {"cmd", &f.cmd},
      {"Label8", &f.Label8},
      {"Label3", &f.Label3},
      {"chklog", &f.chklog},
      {"chkArvex", &f.chkArvex},
      {"Frame1", &f.Frame1},
      {"Label4", &f.Label4},
      {"lblAzienda", &f.lblAzienda},
      {"Label7", &f.Label7},
      {"lblAziendaLavorata", &f.lblAziendaLavorata},
      {"Label6", &f.Label6},
      {"lblNumAzienda", &f.lblNumAzienda},
      {"chkCopia", &f.chkCopia},
      {"chkRipristinoMagazzino", &f.chkRipristinoMagazzino},
      {"chkInizializzazione", &f.chkInizializzazione},
      {"chkCreazioneMagazzino", &f.chkCreazioneMagazzino},
      {"chkCreazioneMovimContabili", &f.chkCreazioneMovimContabili},
      {"cmdChiudi", &f.cmdChiudi},
  };
  // Linear scan where the first match wins; the names are distinct, so at most one entry matches.
  // For example, "chkCopia" yields &f.chkCopia, while "Image1" reaches the end and yields nullptr.
  for (const Entry& e : entries) {
    if (e.name == name) return e.control;
  }
  return nullptr;
}

}  // namespace

// The span views a constexpr array of static storage, so it stays valid for the whole program; its
// order is the table's, parents before children.
std::span<const ControlInfo> control_table() { return kControls; }

// Linear scan over the 28 entries comparing the whole name, case included; the pointer returned
// points into the static table.
const ControlInfo* find_control(std::string_view name) {
  for (const ControlInfo& c : kControls) {
    if (c.name == name) return &c;
  }
  return nullptr;
}

// A view of the static two-entry array, valid for the whole program.
std::span<const std::string_view> source_entries() { return kSourceEntries; }

// Returns the form's member itself, so a write through it changes the model without calling
// Form::changed.
Control* control(Form& form, std::string_view name) { return member(form, name); }
const Control* control(const Form& form, std::string_view name) { return member(form, name); }

}  // namespace riapri::window
