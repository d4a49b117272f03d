#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "layout/settings.h"
#include "layout/years.h"

namespace riapri::installation {

// Which root layout the generated installation uses.
enum class Root {
  ProgramFilesX86,  // C:\Program Files (x86)\Zerbix Soluzioni Velmora\ (x86 folder present)
  Programmi,        // c:\<CartellaProgrammi>\Zerbix Soluzioni Velmora\ (no x86 folder)
  Arvex,            // c:\<CartellaProgrammi>\Arvex\ (the product's own folder)
  Server,           // `server_root`, recorded in the system row's Percorso
};

// Sizes of each company's closing-year archive.
struct Sizes {
  long articles = 20;
  long warehouse_movements = 100;
  long accounting_movements = 40;
  long open_items = 10;  // of the accounting movements, those with Stato_Partita Null
  long schedule_entries = 20;
  long document_rows = 10;  // rows of each T_/C_ document table
};

struct Options {
  std::filesystem::path drive_c;  // host folder standing for drive C:
  std::vector<int> companies{1, 3, 7};
  Root root = Root::Programmi;
  std::string cartella_programmi = "Program files";  // what the version probe gives on Linux
  std::string server_root;  // Windows path text for Root::Server, e.g. "C:\\Server\\Prodotto\\"
  // The programs give the year riapri would close (session/years.h); the
  // tests' fixtures are written for this one.
  int closing_year = layout::Years::kDefaultClosing;
  layout::Settings settings;  // Jet user and password written to the workgroup files
  Sizes sizes;
  unsigned seed = 1;
};

// What was generated, as the program will see it.
struct Installation {
  std::string percorso_base;                            // Windows text, ends with '\'
  std::string percorso_mdw;                             // Windows text
  std::filesystem::path host_base;                      // host folder of percorso_base
  std::vector<std::filesystem::path> closing_archives;  // host paths, one per company
};

// Creates the whole installation under options.drive_c: the system database
// with its `system` row, both workgroup files, and each company's
// closing-year archive with every table and column the program uses.
// Deterministic for a given seed. Throws std::runtime_error on failure.
Installation generate(const Options& options);

// Creates one company archive at `file` (host path), filled as `generate`
// does. The file must not exist.
void write_company_archive(const std::filesystem::path& file, int company, int closing_year,
                           const Sizes& sizes, unsigned seed);

}  // namespace riapri::installation
