/*
 * Turns the session's command and option tables into the texts the user reads: the `--help`
 * screens, the riapri(1) manual page in roff and a bash completion script. Everything comes from
 * commands(), options(), find_option and command_info, so a new subcommand or option shows up in
 * all four outputs without edits here. Each text goes through tr when it is printed, and wrap and
 * two_columns lay it out in columns for the terminal. The program-wide exit statuses are listed
 * here, while each subcommand's own statuses come from its CommandInfo.
 */
#include "cli/help.h"

#include <cctype>
#include <string_view>
#include <utility>

#include "platform/os/translation.h"

namespace riapri::cli {

using session::Command;
using session::command_info;
using session::commands;
using session::find_option;
using session::OptionInfo;
using session::options;
using session::version_line;

namespace {

// Marked with tr_noop and translated only where it is used, through tr. It is printed both by
// program_help and in the manual page's DESCRIPTION.
constexpr const char* kWhat = tr_noop(
    "riapri opens a new fiscal year for the companies of an installed accounting and warehouse "
    "product: a safety copy of the data folder, a new-year folder per company, each new archive "
    "purged and its counters reset; and it carries stock and open items into the new year.");

// Shared by the help screen and by the manual page's ENVIRONMENT section, so the two always give
// the same order of settings sources.
constexpr const char* kSettings = tr_noop(
    "Settings: the default settings file, then --config FILE, then RIAPRI_JET_USER, "
    "RIAPRI_JET_PASSWORD and RIAPRI_DRIVES=\"C=/srv/c;D=/srv/d\", then --drive. Without a drive "
    "map, C: is $WINEPREFIX/drive_c, else ~/.wine/drive_c.");

// The statuses every command may end with, as the help and the manual list
// them.
constexpr std::pair<const char*, const char*> kProgramExits[] = {
    {"0", tr_noop("all done")},
    {"1", tr_noop("done, but some step reported an error")},
    {"2", tr_noop("refused or stopped (No, outside the new year, no installation, a general "
                  "error, nothing done)")},
    {"64", tr_noop("wrong usage")},
    {"130", tr_noop("stopped by SIGINT (Ctrl+C)")},
    {"143", tr_noop("stopped by SIGTERM")},
};

using platform::os::text_columns;

// Breaks `text` into lines of at most `width` characters, each starting with
// `indent` spaces.
std::string wrap(std::string_view text, std::size_t indent, std::size_t width = 79) {
  std::string out;
  std::string line(indent, ' ');
  std::size_t start = 0;
  while (start < text.size()) {
    // Words are split on single spaces only, so two spaces in a row give an empty word, which adds
    // one extra space to the line.
    std::size_t end = text.find(' ', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view word = text.substr(start, end - start);
    // A line breaks only once it already holds a word. A single word wider than `width` therefore
    // stays on its own line and overflows. Example: indent 2, width 79, line "  foo" is 5 columns,
    // and a 74-column word gives 5+1+74 = 80 > 79, so the word starts a new line.
    if (line.size() > indent && text_columns(line) + 1 + text_columns(word) > width) {
      out += line + "\n";
      line.assign(indent, ' ');
    }
    if (line.size() > indent) line += ' ';
    line += word;
    // Steps past the space. After the last word `end` is text.size(), so `start` goes beyond the
    // end and the loop stops.
    start = end + 1;
  }
  // Flushes the last partial line. An empty `text` yields "".
  if (line.size() > indent) out += line + "\n";
  return out;
}

// "open the window" -> "Open the window."
std::string sentence(std::string_view summary) {
  // Translates first and capitalizes after, so the translated summary is the one that gets the
  // capital and the full stop. An empty summary gives ".".
  std::string s = tr(summary);
  if (!s.empty()) s[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(s[0])));
  return s + ".";
}

std::string option_label(const OptionInfo& o) {
  // Example: name "--pdf" with value "FILE" gives "--pdf FILE". An option with no value gives just
  // its name.
  std::string label(o.name);
  if (!o.value.empty()) label.append(" ").append(o.value);
  return label;
}

// Two columns: a label and its text, wrapped under the text's column.
std::string two_columns(const std::string& label, std::string_view text, std::size_t column = 22) {
  std::string first = "  " + label;
  // The whole text is wrapped with `column` spaces of indent, so each of its lines already starts
  // in the text column.
  std::string body = wrap(text, column);
  // The label fits only if at least one space is left before the column. Example with column 22: "
  // --yes" is 7 characters, so it is padded with 15 spaces and replaces the first line's indent
  // (substr(column)). "  --closing-year YEAR" is 21 characters, and 21+1 is not < 22, so the text
  // starts on the next line instead.
  if (first.size() + 1 < column) {
    return first + std::string(column - first.size(), ' ') + body.substr(column);
  }
  return first + "\n" + body;
}

std::string exit_lines(const CommandInfo& info) {
  std::string out;
  for (const auto& [status, meaning] : info.exits) {
    // Column 7 leaves room for "  " plus a three-digit status and a gap before the meaning.
    out += two_columns(std::to_string(status), tr(meaning), 7);
  }
  return out;
}

std::string options_of(const CommandInfo& info) {
  std::string out;
  // Lists only this command's options, in the table's order. A name that find_option does not know
  // is skipped without a word.
  for (std::string_view name : info.options) {
    const OptionInfo* o = find_option(name);
    if (o == nullptr) continue;
    std::string text = tr(o->help);
    // Marks an option " (required)" once for each time it appears in `required`.
    for (std::string_view r : info.required) {
      if (r == name) text += tr(" (required)");
    }
    out += two_columns(option_label(*o), text);
  }
  // Every command accepts --help, so it is always printed last even though it is not in the table.
  out += two_columns("--help", tr("this text"));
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
    // Backslashes become \e and hyphens \-, so man prints a literal backslash and a real minus
    // sign in option names.
    if (c == '\\') {
      out += "\\e";
    } else if (c == '-') {
      out += "\\-";
    } else {
      out += c;
    }
  }
  // A leading dot or quote would be read as a roff request. \& is a zero-width escape that keeps
  // it text. Only the first character of the whole text is checked.
  if (!out.empty() && (out[0] == '.' || out[0] == '\'')) out = "\\&" + out;
  return out;
}

}  // namespace

std::string program_help() {
  // Sections in order: usage, what the program does, the subcommands, the window's options, the
  // settings, the exit statuses and examples.
  std::string out = std::string(tr("usage: riapri [SUBCOMMAND] [options]")) + "\n\n";
  out += wrap(tr(kWhat), 0) + "\n";
  out += std::string(tr("Without a subcommand riapri opens its window. Subcommands:")) + "\n";
  for (const CommandInfo& c : commands()) {
    // The entry with an empty name is the window itself (no subcommand), so it is not listed among
    // the subcommands.
    if (c.name.empty()) continue;
    out += two_columns(std::string(c.name), tr(c.summary));
  }
  out += "\n";
  out += wrap(tr("Options of the window (each subcommand's are in 'riapri help SUBCOMMAND'):"), 0);
  // The window's options come from its own CommandInfo. Each one is looked up in the option table
  // to get its label and help.
  const CommandInfo& window = command_info(Command::Window);
  for (std::string_view name : window.options) {
    out += two_columns(option_label(*find_option(name)), tr(find_option(name)->help));
  }
  out += two_columns("--help", tr("this text; with a subcommand, that subcommand's help"));
  out += two_columns("--version", tr("the program's name and version"));
  out += "\n";
  out += wrap(tr(kSettings), 0);
  out += "\n" + std::string(tr("Exit status:")) + "\n";
  // Lists the statuses any command may end with, not the per-command ones that command_help
  // prints.
  for (const auto& [status, meaning] : kProgramExits) out += two_columns(status, tr(meaning));
  out += "\n" + std::string(tr("Examples:")) + "\n";
  out += "  riapri run --drive C=/srv/wine/drive_c --closing-year 2025 --yes\n";
  out += "  riapri help opening-stock\n";
  return out;
}

std::string command_help(const CommandInfo& info) {
  std::string out = tr("usage: ") + synopsis(info) + "\n\n";
  // The capitalized summary and the description form one paragraph, wrapped from column 0.
  out += wrap(sentence(info.summary) + " " + tr(info.description), 0);
  out += "\n" + std::string(tr("When to use it:")) + "\n" + wrap(tr(info.when), 2);
  out += "\n" + std::string(tr("Options:")) + "\n" + options_of(info);
  out += "\n" + std::string(tr("Exit status:")) + "\n" + exit_lines(info);
  // The example is printed as it stands, not translated or wrapped, so it can be copied as a
  // command line.
  out += "\n" + std::string(tr("Example:")) + "\n  " + std::string(info.example) + "\n";
  return out;
}

std::string man_page() {
  std::string out;
  out +=
      ".TH RIAPRI 1 \"\" \"" + std::string(version_line()) + "\" \"" + tr("User Commands") + "\"\n";
  out += ".SH " + std::string(tr("NAME")) + "\nriapri \\- " +
         roff(tr("open the new fiscal year of an accounting and warehouse product")) + "\n";
  out += ".SH " + std::string(tr("SYNOPSIS")) + "\n";
  // Every command gets one synopsis line, the window included. Its empty synopsis leaves a bare
  // "riapri".
  for (const CommandInfo& c : commands()) {
    out += ".B riapri\n";
    if (!c.synopsis.empty()) out += roff(c.synopsis) + "\n";
    out += ".br\n";
  }
  out += ".B riapri \\-\\-version\n";
  out += ".SH " + std::string(tr("DESCRIPTION")) + "\n" + roff(tr(kWhat)) + "\n";
  out += ".SH " + std::string(tr("SUBCOMMANDS")) + "\n";
  for (const CommandInfo& c : commands()) {
    // The subsection heading is the full synopsis, e.g. "riapri help SUBCOMMAND", quoted because
    // it contains spaces.
    out += ".SS \"" + roff(synopsis(c)) + "\"\n";
    out += roff(sentence(c.summary) + " " + tr(c.description)) + "\n";
    out += ".PP\n" + roff(tr("When to use it:")) + " " + roff(tr(c.when)) + "\n";
    if (!c.options.empty()) {
      out += ".PP\n" + roff(tr("Options:")) + " ";
      bool first = true;
      for (std::string_view name : c.options) {
        // Options are named inline and joined by commas. Their texts are in the OPTIONS section
        // below.
        out += (first ? "" : ", ") + roff(name);
        first = false;
      }
      out += ".\n";
    }
    out += ".PP\n" + roff(tr("Exit status:"));
    for (const auto& [status, meaning] : c.exits) {
      out.append(" ")
          .append(std::to_string(status))
          .append(" ")
          .append(roff(tr(meaning)))
          .append(";");
    }
    // Turns the last "; " separator's semicolon into a full stop. Example: " 0 all done; 2 nothing
    // done;" ends with "nothing done.". With no exits it replaces the colon of "Exit status:".
    out.back() = '.';
    // .nf and .fi stop roff from filling the example, so it stays on one line as typed.
    out += "\n.PP\n" + roff(tr("Example:")) + "\n.nf\n" + roff(c.example) + "\n.fi\n";
  }
  out += ".SH " + std::string(tr("OPTIONS")) + "\n";
  for (const OptionInfo& o : options()) {
    out += ".TP\n.B " + roff(o.name);
    if (!o.value.empty()) out += " \" " + roff(o.value) + "\"";
    out.append("\n").append(roff(tr(o.help))).append("\n");
  }
  // The default settings path is written literally here. It is not taken from the settings code.
  out += ".SH " + std::string(tr("FILES")) + "\n.TP\n.I /etc/riapri/riapri.conf\n" +
         roff(tr("The default settings: the Jet user and password and the drive map; readable "
                 "by the group riapri.")) +
         "\n";
  out += ".SH " + std::string(tr("ENVIRONMENT")) + "\n" + roff(tr(kSettings)) + "\n";
  out += ".SH \"" + std::string(tr("EXIT STATUS")) + "\"\n";
  for (const auto& [status, meaning] : kProgramExits) {
    out += ".TP\n.B " + std::string(status) + "\n" + roff(tr(meaning)) + "\n";
  }
  out += ".SH \"" + std::string(tr("SEE ALSO")) + "\"\n";
  out += roff(tr("riapri --help; riapri help SUBCOMMAND.")) + "\n";
  return out;
}

// Collects the subcommand names and one bash `case` arm per subcommand listing its options and
// --help. The script then picks the arm from the first non-option word on the command line.
std::string bash_completion() {
  std::string names;
  std::string cases;
  for (const CommandInfo& c : commands()) {
    std::string opts;
    for (std::string_view o : c.options) opts += std::string(o) + " ";
    opts += "--help";
    // The window's entry becomes the arm for an empty subcommand and also offers --version.
    if (c.name.empty()) {
      opts += " --version";
      cases += "    '') opts='" + opts + "' ;;\n";
      continue;
    }
    if (!names.empty()) names += ' ';
    names += c.name;
    // After "help" come the subcommands' names (below), not options.
    if (c.command == Command::Help) continue;
    cases += "    " + std::string(c.name) + ") opts='" + opts + "' ;;\n";
  }
  std::string out;
  out += "# bash completion for riapri\n";
  out += "_riapri() {\n";
  // `sub` becomes the first word after the program name that does not start with "-". It stays
  // empty when none has been typed yet.
  out += "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]} sub='' i\n";
  out += "  for ((i = 1; i < COMP_CWORD; i++)); do\n";
  out += "    case ${COMP_WORDS[i]} in -*) ;; *) sub=${COMP_WORDS[i]}; break ;; esac\n";
  out += "  done\n";
  // --drive X=DIR: readline breaks the word at '=', so DIR is a word of its
  // own after "X" and "="; without that break it is "X=DIR".
  out += "  if [[ $prev == = && ${COMP_WORDS[COMP_CWORD-3]} == --drive ]] ||\n";
  out += "     [[ $cur == = && ${COMP_WORDS[COMP_CWORD-2]} == --drive ]]; then\n";
  out += "    [[ $cur == = ]] && cur=''\n";
  out += "    compopt -o filenames 2>/dev/null\n";
  out += "    COMPREPLY=($(compgen -d -- \"$cur\")); return\n";
  out += "  fi\n";
  // "C=/sr" kept as one word: directories are completed for the part after "=", with "C=" added
  // back as a prefix.
  out += "  if [[ $prev == --drive && $cur == ?*=* ]]; then\n";
  out += "    compopt -o filenames 2>/dev/null\n";
  out += "    COMPREPLY=($(compgen -d -P \"${cur%%=*}=\" -- \"${cur#*=}\")); return\n";
  out += "  fi\n";
  out += "  case $prev in\n";
  // Option values with a fixed set, or files, are completed before the subcommand's options are
  // considered.
  out += "    --source) COMPREPLY=($(compgen -W 'LOCAL SERVER' -- \"$cur\")); return ;;\n";
  out += "    --config|--pdf) COMPREPLY=($(compgen -f -- \"$cur\")); return ;;\n";
  // --company: the numbers of the company folders in the data folder of
  // each installation on the drive (the one --drive names, else Wine's), a
  // look at folder names only, quick and silent.
  out += "    --company)\n";
  out += "      local drive='' j d found=() globs\n";
  out += "      for ((j = 1; j < COMP_CWORD; j++)); do\n";
  out += "        [[ ${COMP_WORDS[j]} == --drive ]] || continue\n";
  out += "        case ${COMP_WORDS[j+1]} in\n";
  // Only a C: mapping is read from --drive, in either the joined or the split form.
  out += "          [Cc]=*) drive=${COMP_WORDS[j+1]#*=} ;;\n";
  out += "          [Cc]) [[ ${COMP_WORDS[j+2]} == = ]] && drive=${COMP_WORDS[j+3]} ;;\n";
  out += "        esac\n";
  out += "      done\n";
  // Falls back on Wine's drive C when --drive does not name one.
  out += "      [[ -n $drive ]] || drive=${WINEPREFIX:-$HOME/.wine}/drive_c\n";
  // A quoted "~/" is not expanded by bash, so it is expanded here by hand.
  out += "      [[ $drive == \\~/* ]] && drive=$HOME/${drive#\\~/}\n";
  // Saves the current nullglob and nocaseglob settings so that the eval below restores them after
  // the glob.
  out += "      globs=$(shopt -p nullglob nocaseglob)\n";
  out += "      shopt -s nullglob nocaseglob\n";
  // A bracket in each part makes bash match it against the folder's entries,
  // so that nocaseglob applies to it too (DATI, Esercizi).
  out += "      for d in \"$drive\"/*/*/[d]ati/[e]sercizi/[a]zienda_*/; do\n";
  // Takes the trailing slash off and keeps what follows the last "_". Example: ".../azienda_7/"
  // gives "7".
  out += "        d=${d%/}; d=${d##*_}\n";
  // Only company numbers 1 to 10 are offered.
  out += "        [[ $d =~ ^([1-9]|10)$ ]] && found+=(\"$d\")\n";
  out += "      done\n";
  out += "      eval \"$globs\"\n";
  // The same number from several installations is offered once, in numeric order.
  out +=
      "      COMPREPLY=($(compgen -W \"$(printf '%s\\n' \"${found[@]}\" | sort -nu)\" -- "
      "\"$cur\"))\n";
  out += "      return ;;\n";
  // These options take free values, so nothing is offered.
  out += "    --drive|--closing-year|--year|--from) return ;;\n";
  out += "  esac\n";
  out += "  local opts\n";
  out += "  case $sub in\n" + cases;
  out += "    help)\n";
  // After "help" the subcommand names are offered, but only for the word right after it.
  out += "      [[ ${COMP_WORDS[COMP_CWORD-1]} == help ]] &&\n";
  out += "        COMPREPLY=($(compgen -W '" + names + "' -- \"$cur\"))\n";
  out += "      return ;;\n";
  out += "    *) return ;;\n";
  out += "  esac\n";
  // With no subcommand yet and a word not starting with "-", the subcommands are offered.
  // Otherwise the options of the arm chosen above are offered.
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
