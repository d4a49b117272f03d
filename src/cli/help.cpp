#include "cli/help.h"

#include <cctype>
#include <string_view>

namespace riapri::cli {

using session::Command;
using session::command_info;
using session::commands;
using session::find_option;
using session::OptionInfo;
using session::options;
using session::version_line;

namespace {

constexpr std::string_view kWhat =
    "riapri opens a new fiscal year for the companies of an installed accounting and warehouse "
    "product: a safety copy of the data folder, a new-year folder per company, each new archive "
    "purged and its counters reset; and it carries stock and open items into the new year.";

constexpr std::string_view kSettings =
    "Settings: the default settings file, then --config FILE, then RIAPRI_JET_USER, "
    "RIAPRI_JET_PASSWORD and RIAPRI_DRIVES=\"C=/srv/c;D=/srv/d\", then --drive. Without a drive "
    "map, C: is $WINEPREFIX/drive_c, else ~/.wine/drive_c.";

// Breaks `text` into lines of at most `width` characters, each starting with
// `indent` spaces.
std::string wrap(std::string_view text, std::size_t indent, std::size_t width = 79) {
  std::string out;
  std::string line(indent, ' ');
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    if (line.size() > indent && line.size() + 1 + word.size() > width) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += word;
    start = end + 1;
  }
  if (line.size() > indent) out += line + "\n";
  return out;
}

// "open the window" -> "Open the window."
std::string sentence(std::string_view summary) {
  std::string s(summary);
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + ".";
}

std::string option_label(const OptionInfo& o) {
  std::string label(o.name);
  if (!o.value.empty()) label.append(" ").append(o.value);
  return label;
}

// Two columns: a label and its text, wrapped under the text's column.
std::string two_columns(const std::string& label, std::string_view text, std::size_t column = 22) {
  std::string first = "  " + label;
  std::string body = wrap(text, column);
  if (first.size() + 1 < column) {
    return first + std::string(column - first.size(), ' ') + body.substr(column);
  }
  return first + "\n" + body;
}

std::string exit_lines(const CommandInfo& info) {
  std::string out;
  for (const auto& [status, meaning] : info.exits) {
    out += two_columns(std::to_string(status), meaning, 7);
  }
  return out;
}

std::string options_of(const CommandInfo& info) {
  std::string out;
  for (std::string_view name : info.options) {
    const OptionInfo* o = find_option(name);
    if (o == nullptr) continue;
    std::string text(o->help);
    for (std::string_view r : info.required) {
      if (r == name) text += " (required)";
    }
    out += two_columns(option_label(*o), text);
  }
  out += two_columns("--help", "this text");
  return out;
}

std::string synopsis(const CommandInfo& info) {
  std::string line = "riapri";
  if (!info.synopsis.empty()) line.append(" ").append(info.synopsis);
  return line;
}

// Escapes a text for roff: backslashes, and a leading dot or quote.
std::string roff(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::string program_help() {
  std::string out = "usage: riapri [SUBCOMMAND] [options]\n\n";
  out += wrap(kWhat, 0) + "\n";
  out += "Without a subcommand riapri opens its window. Subcommands:\n";
  for (const CommandInfo& c : commands()) {
    if (c.name.empty()) continue;
    out += two_columns(std::string(c.name), c.summary);
  }
  out += "\nOptions of the window (each subcommand's are in 'riapri help SUBCOMMAND'):\n";
  const CommandInfo& window = command_info(Command::Window);
  for (std::string_view name : window.options) {
    out += two_columns(option_label(*find_option(name)), find_option(name)->help);
  }
  out += two_columns("--help", "this text; with a subcommand, that subcommand's help");
  out += two_columns("--version", "the program's name and version");
  out += "\n";
  out += wrap(kSettings, 0);
  out += "\nExit status:\n";
  out += two_columns("0", "all done");
  out += two_columns("1", "done, but some step reported an error");
  out += two_columns("2",
                     "refused or stopped (No, outside the new year, no installation, a "
                     "general error, nothing done)");
  out += two_columns("64", "wrong usage");
  out += "\nExamples:\n";
  out += "  riapri run --drive C=/srv/wine/drive_c --closing-year 2025 --yes\n";
  out += "  riapri help opening-stock\n";
  return out;
}

std::string command_help(const CommandInfo& info) {
  std::string out = "usage: " + synopsis(info) + "\n\n";
  out += wrap(sentence(info.summary) + " " + std::string(info.description), 0);
  out += "\nWhen to use it:\n" + wrap(info.when, 2);
  out += "\nOptions:\n" + options_of(info);
  out += "\nExit status:\n" + exit_lines(info);
  out += "\nExample:\n  " + std::string(info.example) + "\n";
  return out;
}

std::string man_page() {
  std::string out;
  out += ".TH RIAPRI 1 \"\" \"" + std::string(version_line()) + "\" \"User Commands\"\n";
  out += ".SH NAME\nriapri \\- open the new fiscal year of an accounting and warehouse product\n";
  out += ".SH SYNOPSIS\n";
  for (const CommandInfo& c : commands()) {
    out += ".B riapri\n";
    if (!c.synopsis.empty()) out += roff(c.synopsis) + "\n";
    out += ".br\n";
  }
  out += ".B riapri \\-\\-version\n";
  out += ".SH DESCRIPTION\n" + roff(kWhat) + "\n";
  out += ".SH SUBCOMMANDS\n";
  for (const CommandInfo& c : commands()) {
    out += ".SS \"" + roff(synopsis(c)) + "\"\n";
    out += roff(sentence(c.summary) + " " + std::string(c.description)) + "\n";
    out += ".PP\nWhen to use it: " + roff(c.when) + "\n";
    if (!c.options.empty()) {
      out += ".PP\nOptions: ";
      bool first = true;
      for (std::string_view name : c.options) {
        out += (first ? "" : ", ") + roff(name);
        first = false;
      }
      out += ".\n";
    }
    out += ".PP\nExit status:";
    for (const auto& [status, meaning] : c.exits) {
      out.append(" ").append(std::to_string(status)).append(" ").append(roff(meaning)).append(";");
    }
    out.back() = '.';
    out += "\n.PP\nExample:\n.nf\n" + roff(c.example) + "\n.fi\n";
  }
  out += ".SH OPTIONS\n";
  for (const OptionInfo& o : options()) {
    out += ".TP\n.B " + roff(o.name);
    if (!o.value.empty()) out += " \" " + roff(o.value) + "\"";
    out.append("\n").append(roff(o.help)).append("\n");
  }
  out +=
      ".SH FILES\n.TP\n.I /etc/riapri/riapri.conf\nThe default settings: the Jet user and "
      "password and the drive map; readable by the group riapri.\n";
  out += ".SH ENVIRONMENT\n" + roff(kSettings) + "\n";
  out +=
      ".SH \"EXIT STATUS\"\n0 all done; 1 done, but some step reported an error; 2 refused "
      "or stopped; 64 wrong usage.\n";
  out += ".SH \"SEE ALSO\"\n.BR riapri\\-installation (1)\n";
  return out;
}

std::string bash_completion() {
  std::string names;
  std::string cases;
  for (const CommandInfo& c : commands()) {
    std::string opts;
    for (std::string_view o : c.options) opts += std::string(o) + " ";
    opts += "--help";
    if (c.name.empty()) {
      opts += " --version";
      cases += "    '') opts='" + opts + "' ;;\n";
      continue;
    }
    if (!names.empty()) names += ' ';
    names += c.name;
    cases += "    " + std::string(c.name) + ") opts='" + opts + "' ;;\n";
  }
  std::string out;
  out += "# bash completion for riapri\n";
  out += "_riapri() {\n";
  out += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} sub='' i\n";
  out += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  out += "    case ${COMP_WORDS[i]} in -*) ;; *) sub=${COMP_WORDS[i]}; break ;; esac\n";
  out += "  done\n";
  out += "  case $prev in\n";
  out += "    --source) COMPREPLY=($(compgen -W 'LOCAL SERVER' -- \"$cur\")); return ;;\n";
  out += "    --config) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  out += "    --drive|--closing-year|--company|--year|--from) return ;;\n";
  out += "  esac\n";
  out += "  local opts\n";
  out += "  case $sub in\n" + cases;
  out += "    help) COMPREPLY=($(compgen -W '" + names + "' -- \"$cur\")); return ;;\n";
  out += "    *) return ;;\n";
  out += "  esac\n";
  out += "  if [[ -z $sub && $cur != -* ]]; then\n";
  out += "    COMPREPLY=($(compgen -W '" + names + "' -- \"$cur\"))\n";
  out += "  else\n";
  out += "    COMPREPLY=($(compgen -W \"$opts\" -- \"$cur\"))\n";
  out += "  fi\n";
  out += "}\n";
  out += "complete -F _riapri riapri\n";
  return out;
}

}  // namespace riapri::cli
