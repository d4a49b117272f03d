/*
 * Turns the argument vector into a CommandLine. A first argument that does not start with '-'
 * picks the subcommand; otherwise the window's command info applies. parse_options then walks the
 * remaining arguments, taking values as "--opt=value" or "--opt value". It checks each option
 * first against the table of every option and then against the subcommand's own list, converts the
 * values, and finally applies the exclusions and required options. Any UsageError is thrown again,
 * prefixed with who complains.
 */
#include "session/command_line.h"
#include "platform/os/translation.h"

#include <algorithm>
#include <cctype>
#include <charconv>

#include "layout/installation_layout.h"
#include "platform/fs/case_fold.h"

namespace riapri::session {

namespace {

// The whole text must be consumed: "12x" stops before the end, and a value too large for int sets
// ec, so both count as not a number; the bounds are inclusive.
int parse_int(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw UsageError(option + ": " + fill_in(tr("not a number: {1}"), {text}));
  }
  if (value < low || value > high) {
    throw UsageError(
        option + ": " +
        fill_in(tr("{1} is outside {2}..{3}"), {text, std::to_string(low), std::to_string(high)}));
  }
  return value;
}

// "C" or "C:" -> "C:"; a share "\\server\share" as it is.
std::pair<std::string, std::string> parse_drive(const std::string& text) {
  // Both sides of the first '=' must be non-empty: "c=/mnt/c" gives {"C:", "/mnt/c"}, while the
  // host part may itself hold further '='.
  const auto eq = text.find('=');
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    throw UsageError("--drive: " + fill_in(tr("expected X=DIR, got {1}"), {text}));
  }
  std::string prefix = text.substr(0, eq);
  const std::string host = text.substr(eq + 1);
  const bool letter = std::isalpha(static_cast<unsigned char>(prefix[0])) != 0;
  // A letter alone or a letter with a colon is upper-cased; any other prefix, such as "CD", must
  // start with two backslashes and be at least three characters long.
  if (letter && (prefix.size() == 1 || (prefix.size() == 2 && prefix[1] == ':'))) {
    prefix =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(prefix[0])))) +
        ":";
  } else if (prefix.size() < 3 || prefix[0] != '\\' || prefix[1] != '\\') {
    throw UsageError("--drive: " +
                     fill_in(tr("{1} names neither a drive letter nor a share"), {prefix}));
  }
  return {prefix, host};
}

// The command with an empty name, the window, is left out of the suggestions.
std::vector<std::string_view> command_names() {
  std::vector<std::string_view> names;
  for (const CommandInfo& c : commands()) {
    if (!c.name.empty()) names.push_back(c.name);
  }
  return names;
}

// When nearest finds nothing, no suggestion is appended.
std::string did_you_mean(std::string_view typed, const std::vector<std::string_view>& names) {
  const std::string_view near = nearest(typed, names);
  return near.empty() ? std::string() : fill_in(tr(" (did you mean '{1}'?)"), {near});
}

// "riapri run" or "riapri" for the window: who complains.
std::string who(const CommandInfo& info) {
  return info.name.empty() ? std::string("riapri") : "riapri " + std::string(info.name);
}

const CommandInfo& subcommand(const std::string& name) {
  if (const CommandInfo* info = find_command(name)) return *info;
  throw UsageError(fill_in(tr("unknown subcommand '{1}'"), {name}) +
                   did_you_mean(name, command_names()));
}

CommandLine parse_options(const CommandInfo& info, const std::vector<std::string>& args,
                          std::size_t i) {
  CommandLine line;
  line.command = info.command;
  // With help, a first argument without a dash names the topic; an unknown name throws "unknown
  // subcommand".
  if (line.command == Command::Help && i < args.size() && args[i].rfind("-", 0) != 0) {
    line.help_topic = subcommand(args[i]).command;
    ++i;
  }
  // These are the options this subcommand accepts, plus --help for every command and --version for
  // the window only.
  std::vector<std::string_view> own(info.options.begin(), info.options.end());
  own.push_back("--help");
  if (line.command == Command::Window) own.push_back("--version");

  for (; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inline_value;
    // Only double-dash arguments are split at '=': "--year=2024" gives the option "--year" and the
    // inline value "2024".
    if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = option.substr(eq + 1);
      option = option.substr(0, eq);
    }
    if (option == "-h") option = "--help";
    if (option.empty() || option[0] != '-') {
      throw UsageError(fill_in(tr("unexpected argument '{1}'"), {option}));
    }
    // An option unknown everywhere and one known but not for this subcommand get different
    // messages; both draw suggestions from the subcommand's own list.
    const OptionInfo* known = find_option(option);
    if (known == nullptr) {
      throw UsageError(fill_in(tr("unknown option '{1}'"), {option}) + did_you_mean(option, own));
    }
    if (std::find(own.begin(), own.end(), option) == own.end()) {
      throw UsageError(fill_in(tr("{1} does not apply to this subcommand"), {option}) +
                       did_you_mean(option, own));
    }
    // This returns the inline value, or consumes the next argument by advancing i; it is called
    // only in the branches that need a value, so a flag never swallows the argument after it.
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      if (i + 1 >= args.size()) throw UsageError(option + ": " + tr("missing value"));
      return args[++i];
    };
    // An option with no declared value rejects an inline one, such as "--yes=1".
    if (known->value.empty() && inline_value)
      throw UsageError(fill_in(tr("{1} takes no value"), {option}));

    if (option == "--help") {
      line.help = true;
    } else if (option == "--version") {
      line.version = true;
    } else if (option == "--drive") {
      line.drives.push_back(parse_drive(value()));
    } else if (option == "--source") {
      const std::string v = value();
      // LOCAL becomes source 0 and SERVER source 1, each matched through same_name.
      if (platform::fs::same_name(v, "LOCAL")) {
        line.source = 0;
      } else if (platform::fs::same_name(v, "SERVER")) {
        line.source = 1;
      } else {
        throw UsageError("--source: " + fill_in(tr("expected LOCAL or SERVER, got {1}"), {v}));
      }
    } else if (option == "--arvex") {
      line.arvex = true;
    } else if (option == "--closing-year") {
      // The ceiling of 9998 keeps the following year within the 9999 that --year accepts.
      line.closing_year = parse_int(option, value(), 1000, 9998);
    } else if (option == "--yes") {
      line.yes = true;
    } else if (option == "--config") {
      const std::string v = value();
      // An empty inline value, as in "--config=", counts as missing.
      if (v.empty()) throw UsageError(std::string("--config: ") + tr("missing value"));
      line.config = v;
    } else if (option == "--company") {
      line.company = parse_int(option, value(), 1, layout::kMaxCompanies);
    } else if (option == "--year") {
      line.year = parse_int(option, value(), 1000, 9999);
    } else if (option == "--dry-run") {
      line.dry_run = true;
    } else if (option == "--from") {
      const std::string v = value();
      if (v.empty()) throw UsageError(std::string("--from: ") + tr("missing value"));
      line.from = v;
    } else if (option == "--again") {
      line.again = true;
    } else if (option == "--refresh") {
      line.refresh = true;
    } else if (option == "--pdf") {
      const std::string v = value();
      if (v.empty()) throw UsageError(std::string("--pdf: ") + tr("missing value"));
      line.pdf = v;
    }
  }
  // Help and version skip the exclusion and required checks, so "run --help" works without
  // --company.
  if (!line.help && !line.version) {
    if (line.refresh && line.again)
      throw UsageError(tr("--again and --refresh exclude each other"));
    for (std::string_view required : info.required) {
      if (required == "--company" && !line.company) {
        throw UsageError(tr("--company N is required"));
      }
    }
  }
  return line;
}

}  // namespace

CommandLine parse_command_line(const std::vector<std::string>& args) {
  std::size_t i = 0;
  const CommandInfo* info = &command_info(Command::Window);
  try {
    if (i < args.size() && (args[i].empty() || args[i][0] != '-')) {
      info = &subcommand(args[i]);
      ++i;
    }

    return parse_options(*info, args, i);
  } catch (const UsageError& e) {
    throw UsageError(who(*info) + ": " + e.what());
  }
}

}  // namespace riapri::session
