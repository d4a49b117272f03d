#include "layout/installation_layout.h"

namespace riapri::layout {
namespace {

constexpr std::string_view kMaker = "Zerbix Soluzioni Velmora";

std::string cat(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

// A connection-string value as written. A value that would end its pair early
// or change its meaning (';', a leading quote, leading or trailing blanks) is
// enclosed in double quotes with inner double quotes doubled, the standard
// OLE DB form, so that a path text can never add keys of its own.
std::string value(std::string_view v) {
  const bool plain =
      v.find(';') == std::string_view::npos &&
      (v.empty() || (v.front() != '"' && v.front() != '\'' && v.front() != ' ' && v.back() != ' '));
  if (plain) return std::string(v);
  std::string out = "\"";
  for (char c : v) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + "\"";
}

std::string jet(const Settings& s, std::string_view data_source, std::string_view mdw) {
  return cat({"Provider=Microsoft.Jet.OLEDB.4.0;Password=", value(s.jet_password),
              ";User ID=", value(s.jet_user), ";Data Source=", value(data_source),
              ";Persist Security Info=True;Jet OLEDB:System database=", value(mdw)});
}

}  // namespace

std::string installation_base(Source source, bool chk_arvex, bool x86_exists,
                              std::string_view cartella_programmi,
                              std::string_view server_percorso) {
  if (source == Source::Server) return std::string(server_percorso);
  if (chk_arvex) return cat({"c:\\", cartella_programmi, "\\Arvex\\"});
  if (x86_exists) return cat({kProgramFilesX86, "\\", kMaker, "\\"});
  return cat({"c:\\", cartella_programmi, "\\", kMaker, "\\"});
}

std::string workgroup_file(bool x86_exists, std::string_view cartella_programmi) {
  if (x86_exists) return cat({kProgramFilesX86, "\\", kMaker, "\\Dati\\system\\System.mdw"});
  return cat({"c:\\", cartella_programmi, "\\", kMaker, "\\Dati\\system\\System.mdw"});
}

std::string system_connection_string(const Settings& s) {
  return jet(s, kSystemDatabase, kSystemWorkgroup);
}

std::string archive_connection_string(const Settings& s, std::string_view archive_path,
                                      std::string_view percorso_mdw) {
  return jet(s, archive_path, percorso_mdw);
}

std::string company_connection_string(const Settings& s, std::string_view base,
                                      std::string_view folder, int year,
                                      std::string_view percorso_mdw) {
  return jet(s, company_archive_path(base, folder, year), percorso_mdw);
}

}  // namespace riapri::layout
