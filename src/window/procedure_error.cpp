#include "window/procedure_error.h"

namespace riapri::window {

std::string procedure_error_text(long number, std::string_view description,
                                 std::string_view procedure) {
  std::string text = "Error " + std::to_string(number) + " (";
  text += description;
  text += ") in procedure ";
  text += procedure;
  text += " of Form frmRiapri";
  return text;
}

void report_procedure_error(Shell& shell, const platform::Error& e, std::string_view procedure) {
  shell.message_box(procedure_error_text(e.number(), e.description(), procedure), Buttons::OK,
                    Icon::None, "");
}

void report_procedure_error(Shell& shell, const std::exception& e, std::string_view procedure) {
  if (const auto* pe = dynamic_cast<const platform::Error*>(&e)) {
    report_procedure_error(shell, *pe, procedure);
    return;
  }
  shell.message_box(procedure_error_text(platform::err::kUnspecified, e.what(), procedure),
                    Buttons::OK, Icon::None, "");
}

}  // namespace riapri::window
