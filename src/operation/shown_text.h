#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace riapri::operation {

// `text` read from disk (names of folders and companies, archive values), as
// it may be shown to a person on a terminal, in a report or in a window's
// box: made visible and harmless, so that no text can move the cursor, end a
// line, send the terminal a command or turn the order of the text around.
//   - C0 controls and DEL: \r, \n, \t, else \xHH;
//   - C1 controls (U+0080 to U+009F), bidirectional marks, embeddings,
//     overrides and isolates (U+061C, U+200E, U+200F, U+202A to U+202E,
//     U+2066 to U+2069) and the line and paragraph separators (U+2028,
//     U+2029): \uHHHH;
//   - a byte that is not part of well-formed UTF-8 (a stray continuation, a
//     cut sequence, an overlong form, a surrogate, beyond U+10FFFF): \xHH.
// Everything else passes as it is, accented letters and backslashes too
// (Windows paths are full of them).
std::string shown(std::string_view text);

// shown() for a text whose own line breaks are CR LF (a message box): the
// breaks stay, everything between them is shown().
std::string shown_lines(std::string_view text);

// False when shown() leaves `text` as it is for certain: printable ASCII
// alone. (True may still be shown unchanged: accented letters are.)
bool needs_escaping(std::string_view text);

// A size in the user's forms with one decimal: megabytes under a gigabyte
// ("1,5 MB" in Italian), gigabytes from there on ("1,5 GB").
std::string size_text(std::uint64_t bytes);

}  // namespace riapri::operation
