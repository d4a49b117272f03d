#include "cli/installation_check.h"

#include <exception>

#include "layout/installation_layout.h"
#include "platform/fs/file_system.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::cli {

std::string host_text(const window::Form& form, const std::string& windows_path) {
  try {
    return form.paths().to_host(windows_path).string();
  } catch (const std::exception&) {
    return windows_path;
  }
}

std::string missing_installation(window::Form& form) {
  bool x86 = false;
  try {
    x86 = !form.fs().dir(layout::kProgramFilesX86, platform::fs::kAttrDirectory).empty();
  } catch (const std::exception&) {
    x86 = false;  // the drive folder itself is missing: told below
  }
  const bool arvex = form.chkArvex.value == 1 && form.cmbSorgente_index == 0;
  const std::string base =
      layout::installation_base(layout::Source::Local, arvex, x86, form.CartellaProgrammi, "");
  // With SERVER the data live where the system database says; the product
  // itself must still be installed here.
  const std::string wanted =
      form.cmbSorgente_index == 0 ? layout::data_folder(base) : base.substr(0, base.size() - 1);
  bool found = false;
  try {
    found = form.fs().folder_exists(wanted);
  } catch (const platform::Error& e) {
    // A path that cannot be settled (folder names that differ only in case)
    // is its own error, not a missing installation.
    if (e.number() != platform::err::kPathNotFound && e.number() != platform::err::kFileNotFound) {
      throw;
    }
  }
  if (found) return {};
  std::string root = host_text(form, "C:\\");
  if (root.size() > 1 && root.back() == '/') root.pop_back();
  return fill_in(tr("no installation of the product under {1}: looked for {2}"),
                 {root, host_text(form, wanted)});
}

}  // namespace riapri::cli
