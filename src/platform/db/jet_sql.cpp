/*
 * Translates Jet SQL into SQLite SQL by splitting the text into tokens (blanks, words, numbers,
 * quoted literals, bracketed names, date literals and single punctuation characters), rewriting or
 * marking tokens for dropping in one pass, and joining what is left with any TOP count appended as
 * a limit. Because only Word tokens are rewritten, quoted literals and bracketed names pass
 * through untouched. top_level_words reuses the same tokenizer to list the words outside
 * parentheses. The identifier helpers at the end are independent of the translation:
 * quote_identifier produces the double-quoted form that the tokenizer then passes through as a
 * literal.
 */
#include "platform/db/jet_sql.h"

#include <cctype>
#include <cstdio>
#include <vector>

#include "platform/db/sql_scan.h"
#include "platform/db/text.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

// Date tokens carry the already converted ISO text literal, quotes included, not the source text
// between the '#' signs.
enum class Kind { Blank, Word, Number, Literal, Bracketed, Date, Punct };

struct Token {
  Kind kind;
  std::string text;
};

[[noreturn]] void syntax(const std::string& what) {
  throw Error(err::kSyntaxError, "syntax error in the statement: " + what);
}

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Only the token's characters are lowered, so `w` must be given in lower case; "Select" matches
// "select" but never "SELECT" given as `w`.
bool word_is(const Token& t, std::string_view w) {
  if (t.kind != Kind::Word || t.text.size() != w.size()) return false;
  for (std::size_t i = 0; i < w.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(t.text[i])) != w[i]) return false;
  }
  return true;
}

// "#mm/dd/yyyy[ hh:mm[:ss]]#" (US order, as Jet reads it) -> ISO text literal.
std::string date_literal(std::string_view inner) {
  int month = 0, day = 0, year = 0;
  std::size_t i = 0;
  // Reads at most max_digits digits and fails with fewer than min_digits; a three-digit month such
  // as "123/" stops after "12" and then fails on the missing '/'.
  auto read = [&](int& out, int min_digits, int max_digits) {
    int n = 0;
    out = 0;
    while (i < inner.size() && n < max_digits &&
           std::isdigit(static_cast<unsigned char>(inner[i]))) {
      out = out * 10 + (inner[i++] - '0');
      ++n;
    }
    return n >= min_digits;
  };
  std::string t = trim(inner);
  inner = t;
  // The year must have exactly four digits. Whatever follows it, such as " 10:30", is kept in
  // `rest` and handed on as the time part.
  if (!read(month, 1, 2) || i >= inner.size() || inner[i++] != '/' || !read(day, 1, 2) ||
      i >= inner.size() || inner[i++] != '/' || !read(year, 4, 4)) {
    syntax("a date literal is not #mm/dd/yyyy#");
  }
  char dmy[16];
  // The fields are handed on day first. For example #1/2/2000# reads month 1 and day 2 and passes
  // "02/01/2000", which becomes '2000-01-02'.
  std::snprintf(dmy, sizeof dmy, "%02d/%02d/%04d", day, month, year);
  std::string rest(inner.substr(i));
  auto parsed = parse_date_text(std::string(dmy) + rest);
  if (!parsed || !parsed->has_date) syntax("a date literal is not a valid date");
  char iso[32];
  if (parsed->has_time) {
    std::snprintf(iso, sizeof iso, "'%04d-%02d-%02d %02d:%02d:%02d'", parsed->year, parsed->month,
                  parsed->day, parsed->hour, parsed->minute, parsed->second);
  } else {
    std::snprintf(iso, sizeof iso, "'%04d-%02d-%02d'", parsed->year, parsed->month, parsed->day);
  }
  return iso;
}

std::vector<Token> tokenize(std::string_view s) {
  std::vector<Token> out;
  std::size_t i = 0;
  while (i < s.size()) {
    const char c = s[i];
    const std::size_t start = i;
    // Runs of white space become one Blank token, kept so that the output keeps the spacing of the
    // input.
    if (std::isspace(static_cast<unsigned char>(c))) {
      while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
      out.push_back({Kind::Blank, std::string(s.substr(start, i - start))});
    } else if (c == '\'' || c == '"') {
      ++i;
      bool closed = false;
      while (i < s.size()) {
        if (s[i] == c) {
          // A doubled quote character inside a literal is an escaped quote, so 'it''s' stays a
          // single token.
          if (i + 1 < s.size() && s[i + 1] == c) {
            i += 2;
            continue;
          }
          ++i;
          closed = true;
          break;
        }
        ++i;
      }
      if (!closed) syntax("a text literal is not closed");
      // "..." passes as it is: the layer's callers quote names that way
      // (quote_identifier), so for SQLite it stays a quoted identifier.
      out.push_back({Kind::Literal, std::string(s.substr(start, i - start))});
    } else if (c == '[') {
      // The first ']' closes the name; there is no escape for a ']' inside brackets.
      const auto end = s.find(']', i);
      if (end == std::string_view::npos) syntax("a bracketed name is not closed");
      i = end + 1;
      out.push_back({Kind::Bracketed, std::string(s.substr(start, i - start))});
    } else if (c == '#') {
      const auto end = s.find('#', i + 1);
      if (end == std::string_view::npos) syntax("a '#' does not open a date literal");
      out.push_back({Kind::Date, date_literal(s.substr(i + 1, end - i - 1))});
      i = end + 1;
    } else if (std::isdigit(static_cast<unsigned char>(c)) ||
               (c == '.' && i + 1 < s.size() &&
                std::isdigit(static_cast<unsigned char>(s[i + 1])))) {
      while (i < s.size() && (is_word_char(s[i]) || s[i] == '.')) ++i;
      out.push_back({Kind::Number, std::string(s.substr(start, i - start))});
    } else if (is_word_char(c)) {
      while (i < s.size() && is_word_char(s[i])) ++i;
      out.push_back({Kind::Word, std::string(s.substr(start, i - start))});
    } else if (c == '-' && i + 1 < s.size() && s[i + 1] == '-') {
      syntax("comments are not accepted");
    } else if (c == '/' && i + 1 < s.size() && s[i + 1] == '*') {
      syntax("comments are not accepted");
    } else if (c == '&') {
      // Jet joins texts with '&' (Null as empty); SQLite reads it as a bitwise
      // and. No faithful translation, so refuse rather than change meaning.
      syntax("the '&' operator is not supported");
    } else if (c == '`') {
      syntax("a '`' quote is not accepted");
    } else {
      // Each other character is its own token, so "<>" becomes two Punct tokens that are joined
      // back unchanged.
      ++i;
      out.push_back({Kind::Punct, std::string(1, c)});
    }
  }
  return out;
}

// Index of the next non-blank token at or after i, or tokens.size().
std::size_t next_solid(const std::vector<Token>& t, std::size_t i) {
  while (i < t.size() && t[i].kind == Kind::Blank) ++i;
  return i;
}

}  // namespace

std::string translate_jet_sql(std::string_view jet_sql) {
  std::vector<Token> t = tokenize(jet_sql);

  // A trailing ';' (and blanks) is dropped; any other ';' ends a statement
  // with more following, which is refused.
  while (!t.empty() && t.back().kind == Kind::Blank) t.pop_back();
  if (!t.empty() && t.back().kind == Kind::Punct && t.back().text == ";") t.pop_back();
  while (!t.empty() && t.back().kind == Kind::Blank) t.pop_back();
  for (const Token& tok : t) {
    if (tok.kind == Kind::Punct && tok.text == ";") syntax("more than one statement");
  }
  const std::size_t first = next_solid(t, 0);
  if (first == t.size()) syntax("the statement is empty");

  // drop marks tokens that are left out of the output; `limit` collects the TOP count, which is
  // moved to the end.
  std::vector<bool> drop(t.size(), false);
  std::string limit;
  int depth = 0;
  int selects_at_top = 0;
  bool limit_at_top = false;
  for (std::size_t i = 0; i < t.size(); ++i) {
    Token& tok = t[i];
    if (tok.kind == Kind::Punct) {
      if (tok.text == "(") ++depth;
      if (tok.text == ")" && --depth < 0) syntax("unbalanced parentheses");
      continue;
    }
    if (tok.kind != Kind::Word) continue;
    // Only Word tokens reach this point, so 'true' in quotes or [true] in brackets is not
    // rewritten.
    if (word_is(tok, "true")) {
      tok.text = "-1";
    } else if (word_is(tok, "false")) {
      tok.text = "0";
    } else if (word_is(tok, "limit") && depth == 0) {
      limit_at_top = true;
    } else if (word_is(tok, "delete")) {
      // "delete * from" and "delete T.* from": SQLite takes no column list.
      std::size_t j = next_solid(t, i + 1);
      std::size_t k = j;
      if (k < t.size() && (t[k].kind == Kind::Word || t[k].kind == Kind::Bracketed)) {
        const std::size_t dot = next_solid(t, k + 1);
        if (dot < t.size() && t[dot].text == ".") k = next_solid(t, dot + 1);
      }
      if (k < t.size() && t[k].kind == Kind::Punct && t[k].text == "*") {
        const std::size_t f = next_solid(t, k + 1);
        if (f < t.size() && word_is(t[f], "from")) {
          // Everything between "delete" and "from" is dropped, blanks included, so a space is
          // appended to "delete" to keep it apart from "from".
          for (std::size_t x = i + 1; x < f; ++x) drop[x] = true;
          t[i].text += " ";
        }
      }
    } else if (word_is(tok, "select")) {
      // Counting top-level selects lets a TOP in a union be refused below, since the appended
      // limit would apply to the whole union.
      if (depth == 0) ++selects_at_top;
      std::size_t j = next_solid(t, i + 1);
      if (j < t.size() && (word_is(t[j], "distinct") || word_is(t[j], "all"))) {
        j = next_solid(t, j + 1);
      }
      if (j < t.size() && word_is(t[j], "top")) {
        if (depth != 0) syntax("TOP inside a subquery is not supported");
        const std::size_t n = next_solid(t, j + 1);
        // A Number token can hold letters or dots ("5e1", "2.5"), so only pure digits are
        // accepted.
        if (n >= t.size() || t[n].kind != Kind::Number ||
            t[n].text.find_first_not_of("0123456789") != std::string::npos) {
          syntax("TOP must be followed by a whole number");
        }
        const std::size_t after = next_solid(t, n + 1);
        if (after < t.size() && word_is(t[after], "percent"))
          syntax("TOP n PERCENT is not supported");
        if (!limit.empty()) syntax("more than one TOP");
        limit = t[n].text;
        // This drops "top", the count and the blanks around them. For "select top 5 * from T" the
        // result is "select * from T limit 5".
        for (std::size_t x = j; x < after; ++x) drop[x] = true;
      }
    }
  }
  if (depth != 0) syntax("unbalanced parentheses");
  if (!limit.empty() && (limit_at_top || selects_at_top != 1)) {
    syntax("TOP is supported only in a single simple select");
  }

  std::string out;
  out.reserve(jet_sql.size() + 16);
  for (std::size_t i = 0; i < t.size(); ++i) {
    if (drop[i]) continue;
    // A rewritten token must not fuse with the text before it: "a-true"
    // would give the comment "a--1", "'x'#1/1/2000#" one literal "'x''2000-01-01'".
    const std::string& next = t[i].text;
    if (!out.empty() && !next.empty() &&
        ((out.back() == '-' && next.front() == '-') ||
         (out.back() == '\'' && next.front() == '\''))) {
      out += ' ';
    }
    out += next;
  }
  // The limit goes at the very end, which is correct only for the single top-level select that was
  // checked above.
  if (!limit.empty()) out += " limit " + limit;
  return out;
}

std::vector<std::pair<std::string, std::size_t>> top_level_words(std::string_view sql) {
  std::vector<std::pair<std::string, std::size_t>> out;
  std::size_t offset = 0;
  int depth = 0;
  for (const Token& tok : tokenize(sql)) {
    if (tok.kind == Kind::Punct && tok.text == "(") ++depth;
    if (tok.kind == Kind::Punct && tok.text == ")") --depth;
    // Words are lowered so that callers can compare them with lower-case keywords; each word is
    // paired with the running sum of the token lengths before it.
    if (tok.kind == Kind::Word && depth == 0) out.emplace_back(to_lower(tok.text), offset);
    offset += tok.kind == Kind::Date ? 0 : tok.text.size();
  }
  return out;
}

std::string quote_identifier(std::string_view name) {
  // Embedded double quotes are doubled: a"b gives "a""b".
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  out += '"';
  return out;
}

bool is_plain_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (char c : name) {
    // Only ASCII letters, digits and '_' are accepted; any byte of a multi-byte UTF-8 character
    // fails this check.
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

namespace {

// The letters of Windows-1252 outside ASCII, by code point.
bool is_windows_1252_letter(char32_t c) {
  // The block U+00C0 to U+00FF holds accented letters apart from the two signs that are excluded
  // here.
  if (c >= 0xC0 && c <= 0xFF) return c != 0xD7 && c != 0xF7;  // not × ÷
  switch (c) {
    case 0xAA:   // ª
    case 0xB5:   // µ
    case 0xBA:   // º
    case 0x152:  // Œ
    case 0x153:  // œ
    case 0x160:  // Š
    case 0x161:  // š
    case 0x178:  // Ÿ
    case 0x17D:  // Ž
    case 0x17E:  // ž
    case 0x192:  // ƒ
      return true;
    default:
      return false;
  }
}

}  // namespace

bool is_jet_identifier(std::string_view name) {
  if (name.empty()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    const auto b0 = static_cast<unsigned char>(name[i]);
    if (b0 < 0x80) {
      if (!std::isalnum(b0) && b0 != '_') return false;
      continue;
    }
    // Every letter of the code page outside ASCII is a two-byte sequence.
    if ((b0 & 0xE0) != 0xC0 || i + 1 >= name.size()) return false;
    const auto b1 = static_cast<unsigned char>(name[i + 1]);
    if ((b1 & 0xC0) != 0x80) return false;
    // The code point is decoded from the two bytes. For "é" (C3 A9) this gives (0x03<<6)|0x29 =
    // 0xE9, which is a letter. An overlong lead such as C1 decodes below 0x80 and is refused.
    if (!is_windows_1252_letter((char32_t{b0 & 0x1Fu} << 6) | (b1 & 0x3Fu))) return false;
    ++i;
  }
  return true;
}

}  // namespace riapri::platform::db
