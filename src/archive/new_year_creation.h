#pragma once

#include <array>
#include <string>

#include "platform/fs/path_map.h"

#include "window/form.h"
#include "window/shell.h"

namespace riapri::archive {

// Company slots 1..10 whose new-year folder was copied in this call.
using CreatedCompanies = std::array<bool, 11>;

// True when the new-year archive `next_archive` (a Windows path) holds work
// of the new year: a row in a table the initialisation empties, or a counter
// it resets above 0, that the closing-year archive `closing_archive` does not
// hold as well. An archive that cannot be read holds none. `immutable` reads
// both without a lock or a file made beside them (see ReadOnlyDatabase).
bool holds_new_year_work(const platform::fs::PathMap& paths, const std::string& next_archive,
                         const std::string& closing_archive, bool immutable = false);

// For every active slot n, copies the company's closing-year folder to its
// new-year folder, merging into an existing one. A path-not-found error (76)
// skips that company silently. A new-year archive that holds new-year work
// (see holds_new_year_work in the source) is left untouched and its company
// skipped with a progress line. A new-year archive another program holds
// fails with error 70 (Permission denied). Any error but 76 stops the loop and
// is reported in the procedure's own message (CREO_NUOVO_ANNO). `created[n]`
// is set for each company copied whole. Returns false iff it reported an
// error. A stop requested by a signal throws platform::os::Interrupted
// between companies and between files.
bool CREO_NUOVO_ANNO(window::Form& form, window::Shell& shell, CreatedCompanies& created);

}  // namespace riapri::archive
