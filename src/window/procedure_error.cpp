/*
 * Formats and shows the error box of a window procedure. An exception becomes an
 * operation::Failure, and its number, description and procedure fill a fixed message. The message
 * is shown with an OK button, no icon and an empty title.
 */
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

void report_failure(Shell& shell, const operation::Failure& failure) {
  shell.message_box(procedure_error_text(failure.number, failure.description, failure.procedure),
                    Buttons::OK, Icon::None, "");
}

void report_procedure_error(Shell& shell, const std::exception& e, std::string_view procedure) {
  report_failure(shell, operation::failure_of(e, procedure));
}

}  // namespace riapri::window
