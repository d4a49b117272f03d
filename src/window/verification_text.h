#pragma once

#include <optional>
#include <string>

#include "window/form.h"

namespace riapri::window {

// The verification of the installation as `riapri verify [--company N]`
// prints it: the report of every company with both a closing-year and a
// new-year archive (or of company N alone), or, when there is none, the one
// line saying so. The form's installation is settled. Reads only. Texts
// in the user's language.
struct VerificationText {
  int status = 2;  // 0 every check holds, 1 one fails, 2 nothing to check or not checked
  std::string text;
  // The same report as a page to print (see report_html); "" when there
  // was nothing to check.
  std::string html;
};
VerificationText verification_text(const Form& form, std::optional<int> company = {});

}  // namespace riapri::window
