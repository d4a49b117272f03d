#pragma once

#include <string>

#include "window/form.h"

namespace riapri::cli {

// "" when the installation that the loaded form would work on is there:
// the data folder of the product's folder (or of the Arvex folder with
// chkArvex); with SERVER, the product's folder on this machine. Otherwise
// one line, "no installation of the product under DIR: looked for PATH",
// with the host paths as they exist on disk. Checked before the question,
// so that a wrong --drive is told as such.
std::string missing_installation(window::Form& form);

// The host path of a Windows path, in the spelling on disk where it exists;
// the Windows path itself when it maps to no host folder.
std::string host_text(const window::Form& form, const std::string& windows_path);

}  // namespace riapri::cli
