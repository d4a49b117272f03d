/*
 * Gives each next step its button caption, and provides the default offer_next_step, which ignores
 * the steps, shows the text in an OK box and returns None.
 */
#include "window/shell.h"

namespace riapri::window {

const char* next_step_caption(NextStep step) {
  switch (step) {
    case NextStep::CarryOvers:
      return "Riporti di apertura...";
    case NextStep::Verification:
      return "Verifica";
    case NextStep::PrintedReport:
      return "Stampa / PDF...";
    case NextStep::Restore:
      return "Ripristina...";
    case NextStep::None:
      break;
  }
  // None reaches here and gets the empty caption.
  return "";
}

NextStep Shell::offer_next_step(const std::string& text, Icon icon, const std::string& title,
                                const std::vector<NextStep>& /*steps*/) {
  message_box(text, Buttons::OK, icon, title);
  return NextStep::None;
}

}  // namespace riapri::window
