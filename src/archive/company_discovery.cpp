#include "archive/company_discovery.h"

#include <exception>

#include "layout/installation_layout.h"
#include "platform/fs/file_system.h"
#include "window/procedure_error.h"

namespace riapri::archive {

std::vector<std::string> split_slot(const std::string& slot) {
  std::vector<std::string> pieces;
  std::string::size_type start = 0;
  for (;;) {
    auto star = slot.find('*', start);
    if (star == std::string::npos) {
      pieces.push_back(slot.substr(start));
      return pieces;
    }
    pieces.push_back(slot.substr(start, star - start));
    start = star + 1;
  }
}

bool slot_is_active(const std::string& slot) {
  if (slot.empty()) return false;
  auto pieces = split_slot(slot);
  return pieces.size() > 1 && pieces[1] == kAttiva;
}

bool CONTROLLO_AZIENDE(window::Form& form, window::Shell& shell) {
  try {
    const int closing = form.env().years.closing;
    for (int n = 1; n <= 10; ++n) {
      std::string path = layout::archive_path(form.PercorsoBase, n, closing);
      if (!form.fs().dir(path, platform::fs::kAttrNormal).empty()) {
        form.ElencoAziende[n] = path + "*" + kAttiva;
        ++form.ContaAziende;
      }
    }
    form.lblNumAzienda.caption = std::to_string(form.ContaAziende);
    form.changed();
    return true;
  } catch (const std::exception& e) {
    form.changed();
    window::report_procedure_error(shell, e, "CONTROLLO_AZIENDE");
    return false;
  }
}

}  // namespace riapri::archive
