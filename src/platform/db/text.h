#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/db/variant.h"
#include "platform/os/clock.h"

namespace riapri::platform::db {

// Upper and lower case of UTF-8 text, accented Latin letters included
// ("è" <-> "È").
std::string to_upper(std::string_view s);
std::string to_lower(std::string_view s);

// Removes leading and trailing space characters (only ' ').
std::string trim(std::string_view s);

// The first `n` characters (not bytes) of UTF-8 text.
std::string left_chars(std::string_view s, std::size_t n);

// Characters `from` (1-based) to `from + count - 1` of UTF-8 text.
std::string mid_chars(std::string_view s, std::size_t from, std::size_t count);

// The leading number of a text: blanks, tabs and line feeds are ignored
// wherever they stand; the number at the start of what remains is read as
// far as it goes (digits, '.' as the decimal point, an optional sign); a text
// that does not begin with a number gives 0. "12/A" -> 12, "1 2" -> 12,
// "12,5" -> 12. A number too large for a double ("1e400") throws
// platform::Error(err::kOverflow).
double leading_number(std::string_view s);

// The date and time of day that the clock read.
DateTime date_time_of(const os::LocalDateTime& t);

// "dd/mm/yyyy".
std::string format_dd_mm_yyyy(const DateTime& d);

// "hh:mm:ss".
std::string format_time(const DateTime& d);

// Reads a date written day first: "dd/mm/yyyy" with an optional
// " hh:mm[:ss]", or a time alone "hh:mm[:ss]"; also ISO "yyyy-mm-dd[ hh:mm:ss]".
// Returns nullopt for a text that is not a valid date or time.
std::optional<DateTime> parse_date_text(std::string_view s);

}  // namespace riapri::platform::db
