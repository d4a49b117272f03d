#include "platform/db/connection_string.h"

#include "platform/db/text.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::db {
namespace {

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

std::string_view strip(std::string_view s) {
  while (!s.empty() && is_blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_blank(s.back())) s.remove_suffix(1);
  return s;
}

// The key in lower case with runs of blanks made one space, so that
// "user  id" and "User ID" name the same key.
std::string normal_key(std::string_view key) {
  std::string out;
  bool blank = false;
  for (char c : strip(key)) {
    if (is_blank(c)) {
      blank = true;
      continue;
    }
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return to_lower(out);
}

[[noreturn]] void malformed(const char* what) {
  // The text itself is never repeated: it may hold a password.
  throw Error(err::kUnspecified, std::string(tr("the connection string is malformed: ")) + what);
}

}  // namespace

ConnectionString ConnectionString::parse(std::string_view text) {
  ConnectionString cs;
  std::size_t i = 0;
  while (i < text.size()) {
    // Key: up to '='; a ';' first means an empty or key-only part.
    const std::size_t start = i;
    while (i < text.size() && text[i] != '=' && text[i] != ';') ++i;
    if (i >= text.size() || text[i] == ';') {
      if (!strip(text.substr(start, i - start)).empty()) malformed("a part has no '='");
      ++i;
      continue;
    }
    const std::string key = normal_key(text.substr(start, i - start));
    if (key.empty()) malformed("a part has no key");
    ++i;  // '='
    while (i < text.size() && is_blank(text[i])) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      // A quoted value: may hold ';', the quote doubled inside.
      const char q = text[i++];
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == q) {
          if (i + 1 < text.size() && text[i + 1] == q) {
            value += q;
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        value += text[i++];
      }
      if (!closed) malformed("a quoted value is not closed");
      while (i < text.size() && is_blank(text[i])) ++i;
      if (i < text.size() && text[i] != ';') malformed("text follows a quoted value");
    } else {
      const std::size_t vstart = i;
      while (i < text.size() && text[i] != ';') ++i;
      value = std::string(strip(text.substr(vstart, i - vstart)));
    }
    if (i < text.size()) ++i;  // ';'

    if (key == "provider") {
      cs.provider = value;
    } else if (key == "data source") {
      cs.data_source = value;
    } else if (key == "user id" || key == "uid") {
      cs.user_id = value;
    } else if (key == "password" || key == "pwd") {
      cs.password = value;
    } else if (key == "jet oledb:system database") {
      cs.system_database = value;
    }
  }
  return cs;
}

}  // namespace riapri::platform::db
