#pragma once

#include <string>
#include <string_view>

#include "layout/names.h"
#include "layout/settings.h"
#include "layout/years.h"
#include "platform/os/clock.h"

namespace riapri::layout {

enum class Source { Local = 0, Server = 1 };

inline constexpr std::string_view kProgramFilesX86 = "C:\\Program Files (x86)";

// The installation root PercorsoBase. `server_percorso` is the system row's
// Percorso as text, used verbatim with Source::Server.
std::string installation_base(Source source, bool chk_arvex, bool x86_exists,
                              std::string_view cartella_programmi,
                              std::string_view server_percorso);

// The workgroup file PercorsoMdw, from the presence of the x86 folder alone.
std::string workgroup_file(bool x86_exists, std::string_view cartella_programmi);

inline constexpr std::string_view kSystemDatabase =
    "C:\\Programmi\\Arvex\\Dati\\system\\arvexbase.mdb";
inline constexpr std::string_view kSystemWorkgroup =
    "c:\\programmi\\arvex\\dati\\system\\system.mdw";

// Connection string 1: the product's system database.
std::string system_connection_string(const Settings& s);

// Connection string 2: a company archive given by its full path.
std::string archive_connection_string(const Settings& s, std::string_view archive_path,
                                      std::string_view percorso_mdw);

// Connection string 3: a company archive given by its folder name and year:
// Data Source = company_archive_path(base, folder, year).
std::string company_connection_string(const Settings& s, std::string_view base,
                                      std::string_view folder, int year,
                                      std::string_view percorso_mdw);

}  // namespace riapri::layout
