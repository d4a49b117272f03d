#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace riapri::platform::db {

// The words of a SQLite statement outside literals, brackets and
// parentheses, in lower case, each with its byte offset in `sql`. Used to
// tell a single-table select apart and to place an extra result column.
std::vector<std::pair<std::string, std::size_t>> top_level_words(std::string_view sql);

}  // namespace riapri::platform::db
