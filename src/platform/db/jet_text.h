#pragma once

// Jet's comparison of text in the SQLite stand-in: without regard to case for
// every Windows-1252 letter (platform::fs::fold_case), accents kept.

#include <string>
#include <string_view>

struct sqlite3;

namespace riapri::platform::db {

// Makes `db` compare text as Jet does: the NOCASE collation of the archives'
// text columns becomes fold_case() followed by a byte comparison, and the
// deterministic SQL function jet_fold(x) returns the folded text of x (Null
// for Null). Throws platform::Error when the engine refuses.
void register_jet_text(sqlite3* db);

// Throws platform::Error(err::kUnspecified) naming `file_name` when an index
// of `db` is ordered by NOCASE on a column that holds a capital accented
// letter: no order of such an index is right both for this layer and for a
// plain SQLite, so reading or writing through it would be wrong in one of
// them.
void check_indexes_agree(sqlite3* db, std::string_view file_name);

// Keeps such an index sound on a connection that writes: temporary triggers
// (of this connection only; the file is not changed) refuse a row that would
// put a capital accented letter into a key ordered by NOCASE. The write then
// fails with platform::Error(err::kUnspecified).
void guard_nocase_indexes(sqlite3* db);

}  // namespace riapri::platform::db
