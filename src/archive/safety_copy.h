#pragma once

#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::archive {

// Copies the folder CartellaDaCopiare (no trailing backslash) with all its
// content to PercorsoBase + "Copia_dati_" + today as ddmmyyyy, merging into a
// copy of the same day. Reports a failure in its own message (procedure
// COPIO_CARTELLA) and returns false then, leaving the progress text and the
// hourglass as they were; true when it reported nothing.
bool COPIO_CARTELLA_SALVATAGGIO(window::Form& form, window::Shell& shell,
                                std::string CartellaDaCopiare);

}  // namespace riapri::archive
