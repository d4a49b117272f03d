#pragma once

#include <string>

#include "window/form.h"
#include "window/shell.h"

namespace riapri::archive {

// Copies the folder CartellaDaCopiare (no trailing backslash) with all its
// content to PercorsoBase + "Copia_dati_" + today as ddmmyyyy; a copy of the
// same day keeps the files only it held and has the others replaced. Each
// archive is copied in one committed state. The copy is built under a
// temporary name and takes its own only when complete: a copy that fails or
// is stopped leaves nothing, and the next one removes what an interrupted
// one left. Reports a failure in its own message (procedure COPIO_CARTELLA)
// and returns false then, leaving the progress text and the hourglass as
// they were; true when it reported nothing.
bool COPIO_CARTELLA_SALVATAGGIO(window::Form& form, window::Shell& shell,
                                std::string CartellaDaCopiare);

}  // namespace riapri::archive
