#pragma once

#include <optional>
#include <string>

#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::archive {

// The procedure name the safety copy's failure message shows.
inline constexpr const char* kSafetyCopyProcedure = "COPIO_CARTELLA";

// The folder the next safety copy goes to: "Copia_dati_" + today as
// ddmmyyyy under the installation's base, or, when an entry of that name
// (in any case) is there, the first of "_2", "_3" ... that is free. A
// safety copy is never written into an existing one.
std::string next_safety_copy_folder(const operation::Context& context);

// Copies `folder` (a Windows path, no trailing backslash) with all its
// content to next_safety_copy_folder(). Each archive is copied in one
// committed state. The copy is built under a
// temporary name and takes its own only when complete: a copy that fails or
// is stopped leaves nothing, and the next one removes what an interrupted
// one left.
//
// Reports the progress text and busy state around the copy, and the bytes
// copied. Returns the folder the copy went to; nullopt after reporting a
// failure (procedure COPIO_CARTELLA), the progress text and the busy state
// left as they were.
std::optional<std::string> copy_safety_folder(const operation::Context& context,
                                              const std::string& folder,
                                              operation::Observer& observer);

}  // namespace riapri::archive
