#pragma once

#include <span>
#include <string_view>

#include "window/form.h"

namespace riapri::window {

enum class ControlKind {
  Label,
  ComboBox,  // drop-down list, no free text
  TextBox,
  Button,
  Picture,
  CheckBox,
  ListBox,
  Frame,
  Panel,  // borderless panel
};

// Where a control sits; positions are relative to its parent's client area.
enum class ControlParent { Window, Frame1, Picture1 };

// Text colour and background of a control. Default means the toolkit's own.
enum class Foreground { Default, White, DarkBlue, Highlight };
enum class Background { Default, Transparent, Orange, Blue };

struct Rgb {
  int red, green, blue;
};
inline constexpr Rgb kOrange{255, 128, 0};
inline constexpr Rgb kPureBlue{0, 0, 255};
inline constexpr Rgb kDarkBlue{0, 0, 192};
inline constexpr Rgb kWhite{255, 255, 255};

// Size of the window's client area, in twips.
inline constexpr int kClientWidth = 12255;
inline constexpr int kClientHeight = 9465;

inline constexpr std::string_view kWindowCaption =
    "Creazione nuovo anno Contabile e Magazzino by Zerbix";

// One control of the window as it is drawn: start caption, position and size
// in twips, and its look.
struct ControlInfo {
  std::string_view name;
  ControlKind kind;
  std::string_view caption;  // start caption or text
  int left, top, width, height;
  ControlParent parent;
  bool bold = false;
  bool centred = false;
  bool right_aligned = false;
  bool bordered = false;
  Foreground foreground = Foreground::Default;
  Background background = Background::Default;
};

// Every control of the window, parents before their children.
std::span<const ControlInfo> control_table();

// The entry of control `name`, or nullptr.
const ControlInfo* find_control(std::string_view name);

// The entries of the source drop-down list, by index (0 LOCAL, 1 SERVER).
std::span<const std::string_view> source_entries();

// The model member of control `name`; nullptr for controls without state of
// their own (Image1, Picture1, lstEventi, lblArt: the latter two are the
// event log and Form::progress()) and for unknown names.
Control* control(Form& form, std::string_view name);
const Control* control(const Form& form, std::string_view name);

}  // namespace riapri::window
