/*
 * Checks the static control table against a hand-kept copy of every control's name, first caption,
 * position and size in twips, and parent, then checks the Form built from that table.
 * control_table gives the entries in order, and find_control looks one up by name, returning null
 * for an unknown name. control(form, name) maps a name to the Form's own member, so a change made
 * through it shows on the member. The Form tests fix the state a new window starts in: table
 * captions, a hidden ticked chklog, disabled step boxes and an empty company list.
 */
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "window/controls.h"
#include "window/form.h"

namespace riapri::window {
namespace {

// The window's controls as the product draws them: name, start caption,
// left, top, width, height (twips), parent.
struct Expected {
  // Used for lookup and compared with ControlInfo::caption. A string_view is enough because every
  // entry is a string literal.
  std::string_view name;
  std::string_view caption;
  int left, top, width, height;
  ControlParent parent;
};

// Short aliases keep each kExpected row compact. Only these three parents occur.
constexpr ControlParent W = ControlParent::Window;
constexpr ControlParent F1 = ControlParent::Frame1;
constexpr ControlParent P1 = ControlParent::Picture1;

// The rows need not follow the table's order: each is looked up by name, and only the count is
// compared with control_table.
const Expected kExpected[] = {
    {"Label5", "SORGENTE DATI", 240, 240, 3135, 255, W},
    {"cmbSorgente", "", 240, 480, 3135, 315, W},
    {"Label1", "ESERCIZIO IN CORSO", 4080, 120, 3615, 255, W},
    {"txtDbOld", "", 4080, 360, 1695, 285, W},
    {"Label2", "ESERCIZIO DA APRIRE", 4080, 720, 3375, 255, W},
    {"txtDbNew", "", 4080, 960, 1695, 285, W},
    {"cmd", "&ESEGUI", 6840, 480, 2415, 615, W},
    {"Label8", "Powered By", 9600, 240, 1215, 315, W},
    {"Image1", "", 10800, 0, 975, 930, W},
    {"Label3", "LOG Eventi", 240, 1320, 5535, 255, W},
    {"chklog", "Crea file Log", 4560, 1320, 1215, 195, W},
    {"lstEventi", "", 240, 1560, 11775, 5325, W},
    {"chkArvex",
     "Abilita aggiornamento in cartella Arvex (Abilitare Solo se comunicato dalla Zerbix "
     "Soluzioni)",
     240, 6960, 6495, 255, W},
    {"Frame1", "STATO RIAPERTURA:", 240, 7320, 9855, 2055, W},
    {"Picture1", "", 120, 240, 9615, 1695, F1},
    {"Label4", "Lavorazione Azienda:", 0, 240, 1575, 255, P1},
    {"lblAzienda", "", 1560, 240, 3495, 255, P1},
    {"Label7", "Azienda", 2280, 600, 1095, 255, P1},
    {"lblAziendaLavorata", "1", 3480, 600, 615, 255, P1},
    {"Label6", "di", 4080, 600, 375, 255, P1},
    {"lblNumAzienda", "1", 4440, 600, 615, 255, P1},
    {"lblArt", "", 0, 1200, 5055, 495, P1},
    {"chkCopia", "Copia di salvataggio dati...", 5280, 120, 4215, 255, P1},
    {"chkRipristinoMagazzino", "Ripristino movimenti di Magazzino...", 5280, 360, 4215, 255, P1},
    {"chkInizializzazione", "&Inizializzazione Nuovo Archivio...", 5280, 600, 4215, 255, P1},
    {"chkCreazioneMagazzino", "Creazione nuovi Movimenti di magazzino...", 5280, 840, 4215, 255,
     P1},
    {"chkCreazioneMovimContabili", "Creazione nuovi Movimenti contabili...", 5280, 1080, 4215, 255,
     P1},
    {"cmdChiudi", "&Chiudi", 10320, 8880, 1695, 495, W},
};

TEST(ControlTable, HoldsEveryControlWithItsCaptionPositionAndParent) {
  // Comparing the count and then finding every name proves the table holds exactly these entries,
  // as long as the names are distinct.
  ASSERT_EQ(control_table().size(), std::size(kExpected));
  for (const Expected& e : kExpected) {
    SCOPED_TRACE(std::string(e.name));
    const ControlInfo* info = find_control(e.name);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->caption, e.caption);
    EXPECT_EQ(info->left, e.left);
    EXPECT_EQ(info->top, e.top);
    EXPECT_EQ(info->width, e.width);
    EXPECT_EQ(info->height, e.height);
    EXPECT_EQ(info->parent, e.parent);
  }
  // A name that only adds a suffix must not match, so lookup compares whole names.
  EXPECT_EQ(find_control("lstEventiX"), nullptr);
}

// Walking in table order, any child of Frame1 or Picture1 fails if its parent has not been passed
// yet.
TEST(ControlTable, ListsParentsBeforeTheirChildren) {
  bool frame_seen = false, panel_seen = false;
  for (const ControlInfo& c : control_table()) {
    if (c.parent == ControlParent::Frame1) {
      EXPECT_TRUE(frame_seen) << c.name;
    }
    if (c.parent == ControlParent::Picture1) {
      EXPECT_TRUE(panel_seen) << c.name;
    }
    // The flags are updated after this entry's checks, so an entry counts as seen only for the
    // entries after it.
    frame_seen |= c.name == "Frame1";
    panel_seen |= c.name == "Picture1";
  }
}

// Checks the controls with a look of their own first. The closing loop holds every other label to
// white on transparent and every check box to white on orange; lblArt and Label8 are left out of
// the label rule because their colours are checked above.
TEST(ControlTable, LookOfTheNamedControls) {
  EXPECT_TRUE(find_control("Label5")->bold);
  EXPECT_TRUE(find_control("cmbSorgente")->bold);
  for (std::string_view year : {"txtDbOld", "txtDbNew"}) {
    const ControlInfo* c = find_control(year);
    EXPECT_TRUE(c->bold && c->centred) << year;
    EXPECT_EQ(c->foreground, Foreground::DarkBlue) << year;
  }
  const ControlInfo* art = find_control("lblArt");
  EXPECT_TRUE(art->bordered);
  EXPECT_EQ(art->foreground, Foreground::White);
  EXPECT_EQ(art->background, Background::Blue);
  EXPECT_EQ(find_control("Label8")->foreground, Foreground::Default);
  EXPECT_EQ(find_control("lstEventi")->foreground, Foreground::Highlight);
  EXPECT_TRUE(find_control("Label7")->right_aligned);
  EXPECT_TRUE(find_control("Label6")->centred);
  for (std::string_view boxed : {"lblAzienda", "lblAziendaLavorata", "lblNumAzienda"}) {
    const ControlInfo* c = find_control(boxed);
    EXPECT_TRUE(c->bordered && c->centred) << boxed;
  }
  // Every other label: white on transparent; every check box: white on orange.
  for (const ControlInfo& c : control_table()) {
    if (c.kind == ControlKind::Label && c.name != "lblArt" && c.name != "Label8") {
      EXPECT_EQ(c.foreground, Foreground::White) << c.name;
      EXPECT_EQ(c.background, Background::Transparent) << c.name;
    }
    if (c.kind == ControlKind::CheckBox) {
      EXPECT_EQ(c.foreground, Foreground::White) << c.name;
      EXPECT_EQ(c.background, Background::Orange) << c.name;
    }
  }
}

// Image1, Picture1, lstEventi and lblArt have no Control member in the form, so control() gives
// null for them. Every other entry starts with the caption the table holds.
TEST(Form, StartsWithTheTableCaptionsAndStates) {
  Form form(Environment{});
  for (const ControlInfo& info : control_table()) {
    const Control* c = control(form, info.name);
    if (info.name == "Image1" || info.name == "Picture1" || info.name == "lstEventi" ||
        info.name == "lblArt") {
      EXPECT_EQ(c, nullptr) << info.name;
      continue;
    }
    ASSERT_NE(c, nullptr) << info.name;
    EXPECT_EQ(c->caption, info.caption) << info.name;
  }
  EXPECT_EQ(form.progress(), "");
  EXPECT_EQ(form.events().size(), 0u);

  // The log is always written: ticked and out of reach.
  EXPECT_EQ(form.chklog.value, 1);
  EXPECT_FALSE(form.chklog.visible);
  // chkArvex starts unticked and enabled, and both year boxes start unlocked. A successful run
  // locks the year boxes, as the rollover tests check.
  EXPECT_EQ(form.chkArvex.value, 0);
  EXPECT_TRUE(form.chkArvex.enabled);
  EXPECT_TRUE(form.cmdChiudi.enabled);
  EXPECT_FALSE(form.txtDbOld.locked);
  EXPECT_FALSE(form.txtDbNew.locked);
  // The five step boxes are shown but disabled and unticked. After a successful run chkCopia and
  // chkInizializzazione are ticked, as the rollover tests check.
  for (const Control* step :
       {&form.chkCopia, &form.chkRipristinoMagazzino, &form.chkInizializzazione,
        &form.chkCreazioneMagazzino, &form.chkCreazioneMovimContabili}) {
    EXPECT_EQ(step->value, 0) << step->caption;
    EXPECT_FALSE(step->enabled) << step->caption;
    EXPECT_TRUE(step->visible) << step->caption;
  }
  // No company counted and every ElencoAziende slot empty, whatever the array's size.
  EXPECT_EQ(form.ContaAziende, 0);
  for (const std::string& slot : form.ElencoAziende) EXPECT_EQ(slot, "");
}

// control returns the address of the member itself. Writing through it changes form.lblNumAzienda,
// the const overload returns the same address, and an unknown name gives null.
TEST(Form, ControlAccessorReachesTheMember) {
  Form form(Environment{});
  control(form, "lblNumAzienda")->caption = "3";
  EXPECT_EQ(form.lblNumAzienda.caption, "3");
  EXPECT_EQ(control(form, "chkCopia"), &form.chkCopia);
  EXPECT_EQ(control(form, "nothing"), nullptr);
  const Form& cf = form;
  EXPECT_EQ(control(cf, "cmdChiudi"), &form.cmdChiudi);
}

}  // namespace
}  // namespace riapri::window
