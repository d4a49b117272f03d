/*
 * Keeps the fixed descriptions of every subcommand and option and the lookups over them: a
 * subcommand table built once on first use, a static option array, linear searches by name or by
 * Command, and nearest(), which ranks candidates by an edit distance that counts a swap of
 * neighbours as one edit, to suggest a correction for a mistyped word. The spans and pointers
 * handed out point into storage that lives until the program ends. The build must define
 * RIAPRI_VERSION as a string literal, or the #error stops compilation.
 */
#include "session/commands.h"

#include <algorithm>
#include <string>

#include "platform/os/translation.h"
#include "session/exit_status.h"

#ifndef RIAPRI_VERSION
#error "RIAPRI_VERSION comes from the build (project version)"
#endif

namespace riapri::session {

namespace {

// Every option of every subcommand, in the order options() returns them. Only --drive sets the
// fourth field, repeatable; the others keep the default false. A switch has an empty value text,
// as --arvex, --yes, --dry-run, --again, --refresh, --help and --version. Names carry their two
// leading dashes, so lookups compare the whole word.
const OptionInfo kOptions[] = {
    {"--drive", "X=DIR",
     tr_noop("host folder standing for drive X: (or a share \\\\server\\share=DIR); repeatable"),
     true},
    {"--source", "LOCAL|SERVER",
     tr_noop("where the data folder is: this machine (default) or the server "
             "named by the product's system database")},
    {"--arvex", "", tr_noop("work in the product's own Arvex folder")},
    {"--closing-year", "N",
     tr_noop("the year being closed (default: the settings' closing_year, else the year before "
             "today's); "
             "the new year follows it")},
    {"--config", "FILE", tr_noop("settings file read after the default one")},
    {"--yes", "",
     tr_noop("answer Yes to the confirmation (without it: asked on a terminal, else No)")},
    {"--dry-run", "",
     tr_noop("change nothing: print what the run (or, with --refresh, the refresh) would do and "
             "whether it could go ahead")},
    {"--company", "N", tr_noop("company number, 1 to 10")},
    {"--year", "Y", tr_noop("year of the archive to recompute (default the new year)")},
    {"--from", "NAME", tr_noop("the safety copy to put back (a Copia_dati_ddmmyyyy folder)")},
    {"--again", "",
     tr_noop("write every open item once more although they were carried already: an item "
             "carried before then stands twice; to take late changes of the closing year, "
             "use --refresh")},
    {"--refresh", "",
     tr_noop("bring what was carried in line with the closing year as it is now: remove, add "
             "and rewrite carried rows, never those the new year changed or used (listed as "
             "conflicts); with --dry-run only list what it would do")},
    {"--pdf", "FILE", tr_noop("also write the report as a PDF file, to print and file")},
    {"--help", "", tr_noop("this text")},
    {"--version", "", tr_noop("the program's name and version")},
};

// Options of every subcommand that works on an installation.
#define RIAPRI_PLACE "--drive", "--source", "--arvex", "--closing-year", "--config"

// Builds the table on the first call as a function-local static, which C++ initialises once even
// with several threads, and returns it by reference, so the spans and pointers from commands(),
// find_command() and command_info() stay valid. The window comes first with an empty name, and
// command_info() falls back to that first entry. RIAPRI_PLACE expands inside each options list, so
// every subcommand but help takes the five place options after its own. Only stock-recompute,
// opening-stock and open-items require an option, --company. The exits 128 + 2 and 128 + 15 are
// the statuses for SIGINT and SIGTERM.
const std::vector<CommandInfo>& table() {
  // Each entry lists its fields in CommandInfo order: command, name, synopsis, summary,
  // description, when, options, required, exits, example.
  static const std::vector<CommandInfo> t = {
      {Command::Window,
       "",
       "[options]",
       tr_noop("open the window"),
       tr_noop(
           "Opens the window of the rollover: the companies, the steps and their progress, and the "
           "button that opens the new year. The options preset what the window shows."),
       tr_noop("For the yearly rollover by hand, at the start of the new year."),
       {RIAPRI_PLACE},
       {},
       {{kExitDone, tr_noop("the window was closed")},
        {kExitStopped, tr_noop("no display, or the settings cannot be read")}},
       "riapri --drive C=$HOME/.wine/drive_c"},
      {Command::Run,
       "run",
       "run [--dry-run] [--yes] [options]",
       tr_noop("open the new year without a window, or print its plan"),
       tr_noop(
           "Does what the window's button does: a safety copy of the data folder, a new-year "
           "folder "
           "per active company copied from the closing year, then each new archive purged and its "
           "counters reset. Every message box is printed as \"[title] text\" and every step as it "
           "is "
           "recorded. With --dry-run it asks nothing and changes nothing: it prints the plan and "
           "whether the run could go ahead."),
       tr_noop("Once a year, within the new year, after every user has left the product; with "
               "--dry-run "
               "first, to see what it would do."),
       {"--dry-run", "--yes", RIAPRI_PLACE},
       {},
       {{kExitDone, tr_noop("all done (with --dry-run: the run would do it all without an error)")},
        {kExitErrors, tr_noop("done, but some step reported an error (with --dry-run: the run "
                              "would go ahead but end with errors, each company it would pass "
                              "over named with the reason on the last line)")},
        {kExitStopped,
         tr_noop(
             "refused or stopped: answered No, outside the new year, no installation, a general "
             "error (with --dry-run: the run would stop, the reason on the last line)")},
        {kExitUsage, tr_noop("wrong usage")},
        {128 + 2, tr_noop("stopped by SIGINT (Ctrl+C)")},
        {128 + 15, tr_noop("stopped by SIGTERM")}},
       "riapri run --drive C=/srv/wine/drive_c --closing-year 2025 --yes"},
      {Command::Verify,
       "verify",
       "verify [--company N] [--pdf FILE] [options]",
       tr_noop("check the new-year archives against the closing year"),
       tr_noop(
           "Reads, without writing, each company that has both archives and checks that the kept "
           "tables equal the closing year's, that the emptied tables are empty but for the opening "
           "stock, that the counters were reset, that the carried stock and open items match the "
           "closing year, and that each archive is sound. Prints one table per company, one line "
           "per check."),
       tr_noop("After a run or a carry-over, before the users start working in the new year."),
       {"--company", "--pdf", RIAPRI_PLACE},
       {},
       {{kExitDone, tr_noop("every check holds")},
        {kExitErrors, tr_noop("a check fails")},
        {kExitStopped, tr_noop("the checks cannot run, or the PDF cannot be written")},
        {kExitUsage, tr_noop("wrong usage")}},
       "riapri verify --company 3 --drive C=/srv/wine/drive_c"},
      {Command::Restore,
       "restore",
       "restore [--from NAME [--yes]] [options]",
       tr_noop("list the safety copies, or put one back"),
       tr_noop(
           "Without --from, lists the safety copies with their date, size and the company years "
           "they "
           "hold. With --from, asks like the run (or takes --yes) and puts that copy back as the "
           "data folder; the current data folder is kept beside it and the copy is left as it "
           "was."),
       tr_noop("When a rollover must be undone: a wrong closing year, a run on the wrong "
               "installation."),
       {"--from", "--yes", RIAPRI_PLACE},
       {},
       {{kExitDone, tr_noop("listed, or restored")},
        {kExitStopped, tr_noop("refused: answered No, an archive in use")},
        {kExitUsage, tr_noop("wrong usage")}},
       "riapri restore --from Copia_dati_05012026 --drive C=/srv/wine/drive_c"},
      {Command::StockRecompute,
       "stock-recompute",
       "stock-recompute --company N [--year Y] [options]",
       tr_noop("recompute the stock of every article from its movements"),
       tr_noop(
           "Sets the stock of each article in deposits 1 to 5 of the company's archive of year Y "
           "to the sum of its warehouse movements."),
       tr_noop("When the stock shown in the product no longer matches the movements, for instance "
               "after "
               "movements were changed by hand."),
       {"--company", "--year", RIAPRI_PLACE},
       {"--company"},
       {{kExitDone, tr_noop("done")},
        {kExitErrors, tr_noop("done, but a step reported an error")},
        {kExitStopped,
         tr_noop("nothing done: no article, no movement, the archive cannot be opened")},
        {kExitUsage, tr_noop("wrong usage")}},
       "riapri stock-recompute --company 1 --year 2024"},
      {Command::OpeningStock,
       "opening-stock",
       "opening-stock --company N [--refresh [--dry-run]] [options]",
       tr_noop("write the opening stock movements of the new year"),
       tr_noop(
           "Writes into the new-year archive one opening movement per article and deposit with the "
           "closing year's stock, then recomputes the new year's stock. Refused when the opening "
           "movements exist already. With --refresh, after the closing year's stock changed (a "
           "stock count, a late delivery), it updates the opening movements to the closing "
           "year's stock now: removes those of stock that is gone, updates changed quantities "
           "and costs, adds the missing ones numbered from the counter, then recomputes the stock "
           "from all movements, so that movements entered in the new year keep their effect. An "
           "opening movement changed in the new year is kept and listed as a conflict. With "
           "--refresh --dry-run it lists what would change, with counts and totals before and "
           "after, and writes nothing."),
       tr_noop("Once, after the run, when the closing year's warehouse is final; --refresh as "
               "often as the closing year changes afterwards."),
       {"--company", "--refresh", "--dry-run", RIAPRI_PLACE},
       {"--company"},
       {{kExitDone, tr_noop("done")},
        {kExitErrors, tr_noop("done, but a step reported an error")},
        {kExitStopped,
         tr_noop("nothing done: carried already (not carried yet, with --refresh), the new year "
                 "not prepared by a run, a counter without a number, no article, an archive "
                 "cannot be opened")},
        {kExitUsage, tr_noop("wrong usage")}},
       "riapri opening-stock --company 1 --refresh --dry-run"},
      {Command::OpenItems,
       "open-items",
       "open-items --company N [--again | --refresh [--dry-run]] [options]",
       tr_noop("carry the open items into the new year"),
       tr_noop("Writes into the new-year archive one accounting movement for each item still open "
               "in the "
               "closing year (customers' and suppliers' documents not yet paid). A second "
               "carry-over into "
               "the same archive is refused unless --again is given; --again writes every open "
               "item once more, beside those carried before. With --refresh, after late "
               "postings in the closing year, it brings the carried items in line with the "
               "closing year now: a carried item no longer open is removed, an item open and "
               "not carried is added with the next number, an item whose amount, date or other "
               "values changed is written anew with the next number and its earlier movement "
               "removed. A carried movement the new year changed, closed, removed or used (a "
               "movement entered in the new year names its ID_PARTITA) is never touched: it is "
               "listed as a conflict with what the closing year says now. With --refresh "
               "--dry-run it lists what would change, with counts and totals before and after, "
               "and writes nothing."),
       tr_noop("Once, after the run, when the closing year's open items are final; --refresh "
               "as often as the closing year changes afterwards."),
       {"--company", "--again", "--refresh", "--dry-run", RIAPRI_PLACE},
       {"--company"},
       {{kExitDone, tr_noop("done")},
        {kExitErrors, tr_noop("done, but some items reported an error (with --refresh: or "
                              "conflicts were left as the new year has them)")},
        {kExitStopped, tr_noop("nothing done: carried already (not carried yet, with "
                               "--refresh), the new year not prepared by a run, a counter without "
                               "a number, an archive cannot be opened")},
        {kExitUsage, tr_noop("wrong usage")}},
       "riapri open-items --company 1 --refresh --dry-run"},
      {Command::Help,
       "help",
       "help [SUBCOMMAND]",
       tr_noop("this text, or the help of one subcommand"),
       tr_noop("Prints the help of SUBCOMMAND, or of the whole program."),
       tr_noop("To see what a subcommand does and which options it takes."),
       {},
       {},
       {{kExitDone, tr_noop("printed")}, {kExitUsage, tr_noop("no such subcommand")}},
       "riapri help open-items"},
  };
  return t;
}

#undef RIAPRI_PLACE

// Edits that turn `a` into `b`: insertions, deletions, substitutions and
// swaps of two neighbours, each counting one.
std::size_t edit_distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i characters of a and the first j of b; time and
  // memory grow with the product of the lengths, which stays small for option and subcommand
  // names.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  // Against an empty prefix the distance is the count of characters deleted (column 0) or inserted
  // (row 0): d[3][0] is 3.
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      // The cheapest of a deletion from a, an insertion of b's character, or keeping or
      // substituting the last characters, which costs nothing when they are equal.
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // When the last two characters are the same pair in swapped order, one swap from d[i-2][j-2]
      // may be cheaper: "--yse" against "--yes" reaches 2 by plain steps, but the swap gives
      // d[3][3] + 1 = 1. A swapped pair is not edited again afterwards, so this is the optimal
      // string alignment distance.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) {
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
      }
    }
  }
  // The bottom-right cell compares both whole strings; two empty strings give 0.
  return d[a.size()][b.size()];
}

}  // namespace

// A span over the static table, in table order with the window first, valid for the whole run.
std::span<const CommandInfo> commands() { return table(); }

std::span<const OptionInfo> options() { return kOptions; }

// Compares whole names, case included. The empty-name guard keeps an empty argument from resolving
// to the window, whose name is also empty, so only named subcommands are found; null when none
// matches.
const CommandInfo* find_command(std::string_view name) {
  for (const CommandInfo& c : table()) {
    if (!name.empty() && c.name == name) return &c;
  }
  return nullptr;
}

// Each Command enumerator has an entry in table(), so the search finds it; the fallback to front()
// would return the window's entry and keeps the reference valid.
const CommandInfo& command_info(Command command) {
  for (const CommandInfo& c : table()) {
    if (c.command == command) return c;
  }
  return table().front();
}

// Exact match on the full name with its dashes: a word still carrying its value, such as
// "--company=3", matches nothing and gives null.
const OptionInfo* find_option(std::string_view name) {
  for (const OptionInfo& o : kOptions) {
    if (o.name == name) return &o;
  }
  return nullptr;
}

// Scans every candidate once; on equal distances the earlier candidate stays, since only a
// strictly smaller distance replaces it. With no candidates, best stays empty and the result is
// "".
std::string_view nearest(std::string_view typed, const std::vector<std::string_view>& candidates) {
  std::string_view best;
  std::size_t best_distance = 0;
  for (std::string_view c : candidates) {
    const std::size_t d = edit_distance(typed, c);
    if (best.empty() || d < best_distance) {
      best = c;
      best_distance = d;
    }
  }
  // A slip: a third of the word at most, and never the whole of a short one.
  const std::size_t allowed = std::max<std::size_t>(1, std::min(typed.size(), best.size()) / 3);
  return !best.empty() && best_distance <= allowed ? best : std::string_view();
}

// Adjacent string literals join at compile time, so the view points at static storage;
// RIAPRI_VERSION must expand to a string literal for this to compile.
std::string_view version_line() { return "riapri " RIAPRI_VERSION; }

}  // namespace riapri::session
