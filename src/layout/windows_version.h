#pragma once

#include <string>

#include "platform/os/windows_version.h"

namespace riapri::layout {

// Names the running Windows version from the version record.
std::string windows_version_name(const platform::os::VersionSource& source);

// "Program files" when the first name upper-cased is "WINDOWS VISTA" or the
// second is "WINDOWS 7", else "Programmi".
std::string cartella_programmi(const std::string& first, const std::string& second);

// Asks the probe twice, as the load step does, and applies the rule above.
std::string cartella_programmi(const platform::os::VersionSource& source);

}  // namespace riapri::layout
