// riapri-installation: writes a whole installation of the product, in the
// SQLite stand-in format, under a host folder standing for drive C:.
#include <cstdlib>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "installation/generator.h"
#include "platform/fs/host.h"
#include "platform/os/clock.h"
#include "session/years.h"

namespace {

using riapri::installation::Options;
using riapri::installation::Root;

// Help text printed on its own by --help and -h, and after the message of every usage error; the
// defaults it states are not set here but come from Options and from the year lookup further down.
constexpr const char* kUsage =
    "usage: riapri-installation DIR [options]\n"
    "Writes an installation of the product under DIR, which stands for drive C:.\n"
    "\n"
    "options:\n"
    "  --root x86|programmi|arvex|server\n"
    "                          installation root (default programmi):\n"
    "                          x86        C:\\Program Files (x86)\\Zerbix Soluzioni Velmora\\\n"
    "                          programmi  c:\\<programs folder>\\Zerbix Soluzioni Velmora\\\n"
    "                          arvex      c:\\<programs folder>\\Arvex\\\n"
    "                          server     the text of --server-root\n"
    "  --server-root TEXT      root for --root server, a folder on C: (e.g. "
    "C:\\Server\\Prodotto\\)\n"
    "  --cartella-programmi T  name of the programs folder (default \"Program files\")\n"
    "  --closing-year N        closing year of the archives (default: closing_year of\n"
    "                          the settings, else the year before today's, as riapri)\n"
    "  --companies LIST        company numbers 1 to 10, comma separated (default 1,3,7)\n"
    "  --config FILE           settings file with the Jet user and password\n"
    "  --seed N                seed of the generated data (default 1)\n"
    "  --articles N            articles per company (default 20)\n"
    "  --warehouse-movements N warehouse movements per company (default 100)\n"
    "  --accounting-movements N accounting movements per company (default 40)\n"
    "  --open-items N          open items among the accounting movements (default 10)\n"
    "  --schedule-entries N    payment schedule entries (default 20)\n"
    "  --document-rows N       rows of each document and movement table (default 10)\n"
    "  --help                  this text\n";

// Prints the message and then the whole usage text to stderr, and ends the process with status 64;
// no caller ever gets control back.
[[noreturn]] void usage_error(const std::string& what) {
  std::cerr << "riapri-installation: " << what << "\n" << kUsage;
  std::exit(64);
}

// Accepts text only if all of it parses as a long within lo to hi inclusive. For example "12x"
// parses to 12 with used 2, which is not 3, so it is refused.
long number(std::string_view option, const std::string& text, long lo, long hi) {
  std::size_t used = 0;
  long v = 0;
  try {
    v = std::stol(text, &used);
  } catch (const std::exception&) {
    // A failed parse, whether the text is not a number or is out of the long range, leaves used at
    // 0, and the size check below then refuses it.
    used = 0;
  }
  if (used != text.size() || text.empty() || v < lo || v > hi)
    usage_error(std::string(option) + " needs a number from " + std::to_string(lo) + " to " +
                std::to_string(hi));
  return v;
}

}  // namespace

// Exits with 0 after writing the installation, 1 if settings loading, the year lookup or
// generation throws, and 64 through usage_error for bad arguments.
int main(int argc, char** argv) {
  Options options;
  std::optional<std::filesystem::path> config;
  std::optional<int> closing_year;
  std::string dir;
  // Upper bound for every size option; only --articles also needs at least 1, the others accept 0.
  constexpr long kMax = 100'000'000;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    // Any argument not starting with "--" is taken as the folder, so a single-dash word other than
    // -h counts as the folder, and a second such word is an error.
    if (arg.rfind("--", 0) != 0) {
      if (!dir.empty()) usage_error("more than one folder given");
      dir = arg;
      continue;
    }
    // Every remaining option takes the next argument as its value, whatever it is. For example
    // "--seed --help" makes "--help" the seed and fails the number check.
    if (i + 1 >= argc) usage_error(std::string(arg) + " needs a value");
    const std::string value = argv[++i];
    if (arg == "--root") {
      if (value == "x86")
        options.root = Root::ProgramFilesX86;
      else if (value == "programmi")
        options.root = Root::Programmi;
      else if (value == "arvex")
        options.root = Root::Arvex;
      else if (value == "server")
        options.root = Root::Server;
      else
        usage_error("--root takes x86, programmi, arvex or server");
    } else if (arg == "--server-root") {
      options.server_root = value;
    } else if (arg == "--cartella-programmi") {
      // Refuses backslash, slash and colon so the value is one folder name and not a path.
      if (value.empty() || value.find_first_of("\\/:") != std::string::npos)
        usage_error("--cartella-programmi takes one folder name");
      options.cartella_programmi = value;
    } else if (arg == "--closing-year") {
      // Kept apart from options until the settings are loaded, because the year actually used is
      // settled only after they are read.
      closing_year = static_cast<int>(number(arg, value, 1900, 9998));
    } else if (arg == "--companies") {
      // A given list replaces the default list, and if --companies is repeated, the last list is
      // the one used.
      options.companies.clear();
      std::size_t start = 0;
      // Splits on commas. "1,3" gives "1" and "3", while "1,,3" or a trailing comma gives an empty
      // part that number refuses. Duplicates such as "1,1" are kept as given.
      while (start <= value.size()) {
        const auto comma = value.find(',', start);
        const std::string part = value.substr(start, comma - start);
        options.companies.push_back(static_cast<int>(number(arg, part, 1, 10)));
        if (comma == std::string::npos) break;
        start = comma + 1;
      }
    } else if (arg == "--config") {
      config = value;
    } else if (arg == "--seed") {
      options.seed = static_cast<unsigned>(number(arg, value, 0, 4294967295L));
    } else if (arg == "--articles") {
      options.sizes.articles = number(arg, value, 1, kMax);
    } else if (arg == "--warehouse-movements") {
      options.sizes.warehouse_movements = number(arg, value, 0, kMax);
    } else if (arg == "--accounting-movements") {
      options.sizes.accounting_movements = number(arg, value, 0, kMax);
    } else if (arg == "--open-items") {
      options.sizes.open_items = number(arg, value, 0, kMax);
    } else if (arg == "--schedule-entries") {
      options.sizes.schedule_entries = number(arg, value, 0, kMax);
    } else if (arg == "--document-rows") {
      options.sizes.document_rows = number(arg, value, 0, kMax);
    } else {
      usage_error("unknown option " + std::string(arg));
    }
  }
  // These checks run after the loop, so the folder and the options may come in any order.
  if (dir.empty()) usage_error("no folder given");
  if (options.root == Root::Server && options.server_root.empty())
    usage_error("--root server needs --server-root");
  // A relative folder is resolved against the current working directory.
  options.drive_c = std::filesystem::absolute(dir);

  try {
    const auto host = riapri::platform::fs::make_host();
    options.settings = riapri::layout::Settings::load(*host, config);
    // The year riapri itself would close today on these settings.
    options.closing_year =
        riapri::session::years_in_use(closing_year, options.settings.closing_year,
                                      riapri::platform::os::SystemClock().now())
            .closing;
    const auto inst = riapri::installation::generate(options);
    std::cout << "percorso base: " << inst.percorso_base << "\n"
              << "host folder:   " << inst.host_base.string() << "\n";
    // Lists each closing archive path returned by generate, one per line.
    for (const auto& a : inst.closing_archives)
      std::cout << "archive:       " << a.string() << "\n";
    return 0;
  } catch (const std::exception& e) {
    // Any failure after the arguments were accepted ends with status 1, kept apart from the 64 of
    // usage errors.
    std::cerr << "riapri-installation: " << e.what() << "\n";
    return 1;
  }
}
