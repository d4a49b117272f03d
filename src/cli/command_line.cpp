/*
 * Turns the argument list into a CommandLine. An optional leading word picks the subcommand, then
 * each option is matched in turn, taking its value either after '=' or from the next argument.
 * Options tied to a subcommand are accepted only after that subcommand has been named, and
 * elsewhere they count as unknown. Any malformed input throws UsageError with a message naming the
 * option.
 */
#include "cli/command_line.h"

#include <cctype>
#include <charconv>

namespace riapri::cli {

namespace {

std::string upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The whole text must be a decimal int within low..high: "12x" fails on ptr != end, "" on empty, a
// number past int's range on ec, and "0" for 1..10 on the range test.
int parse_int(const std::string& option, const std::string& text, int low, int high) {
  int value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || ptr != end) {
    throw UsageError(option + ": not a number: " + text);
  }
  if (value < low || value > high) {
    throw UsageError(option + ": " + text + " is outside " + std::to_string(low) + ".." +
                     std::to_string(high));
  }
  return value;
}

// "C" or "C:" -> "C:"; a share "\\server\share" as it is.
std::pair<std::string, std::string> parse_drive(const std::string& text) {
  const auto eq = text.find('=');
  // Rejects a text with no '=', an empty prefix ("=D") and an empty folder ("C="); the folder
  // after the first '=' may itself hold '='.
  if (eq == std::string::npos || eq == 0 || eq + 1 == text.size()) {
    throw UsageError("--drive: expected X=DIR, got " + text);
  }
  std::string prefix = text.substr(0, eq);
  const std::string host = text.substr(eq + 1);
  const bool letter = std::isalpha(static_cast<unsigned char>(prefix[0])) != 0;
  // "c" and "c:" both become "C:"; a longer text starting with a letter, such as "cd:", falls to
  // the share test and fails there.
  if (letter && (prefix.size() == 1 || (prefix.size() == 2 && prefix[1] == ':'))) {
    prefix =
        std::string(1, static_cast<char>(std::toupper(static_cast<unsigned char>(prefix[0])))) +
        ":";
  } else if (prefix.size() < 3 || prefix[0] != '\\' || prefix[1] != '\\') {
    throw UsageError("--drive: " + prefix + " names neither a drive letter nor a share");
  }
  return {prefix, host};
}

}  // namespace

const char* usage_text() {
  return "usage: riapri                         open the window\n"
         "       riapri run [options]            the rollover run without a window\n"
         "       riapri stock-recompute --company N [--year Y] [options]\n"
         "       riapri opening-stock --company N [options]\n"
         "       riapri open-items --company N [--again] [options]\n"
         "       riapri verify [--company N] [options]\n"
         "       riapri restore [--from NAME] [options]\n"
         "options:\n"
         "  --drive X=DIR      host folder standing for drive X: (repeatable)\n"
         "  --source LOCAL|SERVER\n"
         "  --arvex            work in the product's own Arvex folder\n"
         "  --closing-year N   the closing year (the new year is N + 1)\n"
         "  --yes              answer Yes to the confirmation\n"
         "  --config FILE      settings file\n"
         "  --help             this text\n";
}

CommandLine parse_command_line(const std::vector<std::string>& args) {
  CommandLine line;
  std::size_t i = 0;
  // Only a first argument that is empty or does not start with '-' names a subcommand; otherwise
  // the command stays Window.
  if (i < args.size() && (args[i].empty() || args[i][0] != '-')) {
    const std::string& name = args[i];
    if (name == "run") {
      line.command = Command::Run;
    } else if (name == "stock-recompute") {
      line.command = Command::StockRecompute;
    } else if (name == "opening-stock") {
      line.command = Command::OpeningStock;
    } else if (name == "open-items") {
      line.command = Command::OpenItems;
    } else if (name == "verify") {
      line.command = Command::Verify;
    } else if (name == "restore") {
      line.command = Command::Restore;
    } else {
      throw UsageError("unknown command: " + name);
    }
    ++i;
  }
  const bool carry_over = line.command == Command::StockRecompute ||
                          line.command == Command::OpeningStock ||
                          line.command == Command::OpenItems;

  for (; i < args.size(); ++i) {
    std::string option = args[i];
    std::optional<std::string> inline_value;
    // Only a "--" option splits on its first '=', so "-h=x" keeps its whole text and is reported
    // as unknown.
    if (const auto eq = option.find('='); option.rfind("--", 0) == 0 && eq != std::string::npos) {
      inline_value = option.substr(eq + 1);
      option = option.substr(0, eq);
    }
    auto value = [&]() -> std::string {
      if (inline_value) return *inline_value;
      // The value lambda consumes the next argument by advancing i, so the loop then skips it.
      if (i + 1 >= args.size()) throw UsageError(option + ": missing value");
      return args[++i];
    };
    auto no_value = [&] {
      if (inline_value) throw UsageError(option + " takes no value");
    };

    if (option == "--help" || option == "-h") {
      no_value();
      line.help = true;
    } else if (option == "--drive") {
      line.drives.push_back(parse_drive(value()));
    } else if (option == "--source") {
      const std::string v = upper(value());
      if (v == "LOCAL") {
        line.source = 0;
      } else if (v == "SERVER") {
        line.source = 1;
      } else {
        throw UsageError("--source: expected LOCAL or SERVER, got " + v);
      }
    } else if (option == "--arvex") {
      no_value();
      line.arvex = true;
    } else if (option == "--closing-year") {
      // The closing year stops at 9998 so that the new year, N + 1, stays within four digits.
      line.closing_year = parse_int(option, value(), 1000, 9998);
    } else if (option == "--yes") {
      no_value();
      line.yes = true;
    } else if (option == "--config") {
      const std::string v = value();
      if (v.empty()) throw UsageError("--config: missing value");
      line.config = v;
    } else if (option == "--company" && (carry_over || line.command == Command::Verify)) {
      // Reached only after a carry-over subcommand or verify; elsewhere --company falls to the
      // unknown-option error.
      line.company = parse_int(option, value(), 1, 10);
    } else if (option == "--from" && line.command == Command::Restore) {
      const std::string v = value();
      if (v.empty()) throw UsageError("--from: missing value");
      line.from = v;
    } else if (option == "--again" && line.command == Command::OpenItems) {
      no_value();
      line.again = true;
    } else if (option == "--year" && line.command == Command::StockRecompute) {
      line.year = parse_int(option, value(), 1000, 9999);
    } else {
      // Reports args[i], the option as typed, including any '=value'.
      throw UsageError("unknown option: " + args[i]);
    }
  }
  // --help lets a carry-over subcommand go without --company.
  if (carry_over && !line.help && !line.company) throw UsageError("--company N is required");
  return line;
}

}  // namespace riapri::cli
