// Fuzz target: platform::fs::PathMap::to_host on arbitrary bytes, with C:
// and \\server\dati mapped to temporary folders that hold a small
// installation tree in mixed case, and a folder beside them to escape to.

#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_main.h"
#include "fuzz/path_checks.h"

namespace {

namespace stdfs = std::filesystem;

// Shared by every fuzz run: the scratch root, the two folders standing for drive C: and the share,
// and the map joining them.
struct Drives {
  stdfs::path base;
  stdfs::path drive_c;
  stdfs::path share;
  riapri::platform::fs::PathMap map;
};

void remove_base();

Drives& drives() {
  // Built once, on the first call, so all inputs are checked against the same tree.
  static Drives d = [] {
    Drives out;
    // mkdtemp fills in the trailing XXXXXX in place, which is why the string's own writable buffer
    // is passed; without the folder no input can be checked, so failure aborts.
    std::string tmpl = (stdfs::temp_directory_path() / "riapri-path-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    out.base = tmpl;
    out.drive_c = out.base / "drive_c";
    out.share = out.base / "share";
    // Several names differ only in case ("Dati"/"dati", "Tmp"/"tmp"), one holds accented letters,
    // and "outside/secret" sits under neither mapped folder.
    const char* folders[] = {
        "drive_c/Programmi/Arvex/Dati/system",
        "drive_c/Programmi/Arvex/dati/esercizi/Azienda_1/2023",
        "drive_c/Programmi/Arvex/dati/Tmp",
        "drive_c/Programmi/Arvex/dati/tmp",
        "drive_c/Program Files (x86)/Zerbix Soluzioni Velmora/Dati/system",
        "drive_c/Programmi/Società/ÀRCHIVIO",
        "share/Esercizi/AZIENDA_2/2024",
        "outside/secret",
    };
    for (const char* f : folders) stdfs::create_directories(out.base / f);
    std::ofstream(out.drive_c / "Programmi/Arvex/dati/esercizi/Azienda_1/2023/dati.mdb") << "x";
    std::ofstream(out.base / "outside/secret/x") << "x";
    out.map.map("C:", out.drive_c);
    out.map.map("\\\\server\\dati", out.share);
    // Registered only after the tree exists; remove_base's call to drives() then returns the
    // finished static.
    std::atexit(remove_base);
    return out;
  }();
  return d;
}

void remove_base() {
  std::error_code ec;
  // The error_code overload keeps a failed removal at exit from throwing.
  stdfs::remove_all(drives().base, ec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Drives& d = drives();
  riapri::fuzz::require(riapri::fuzz::check_to_host(d.map, input, d.drive_c, d.share), input);
  return 0;
}
