#include "cli/report_pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>

#include "platform/os/translation.h"

extern char** environ;

namespace riapri::cli {

namespace {

std::string escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string row(std::string_view label, std::string_view value) {
  return "<tr><td class=\"label\">" + escaped(label) + "</td><td>" + escaped(value) +
         "</td></tr>\n";
}

}  // namespace

std::string report_result_line(int status) {
  switch (status) {
    case 0:
      return tr("Result: every check holds.");
    case 1:
      return tr("Result: some checks fail.");
    default:
      return tr("Result: the verification could not run.");
  }
}

std::string report_html(const PrintedReport& r) {
  const std::string closing = std::to_string(r.closing_year);
  const std::string next = std::to_string(r.new_year);
  std::string h;
  h += "<html><head><meta charset=\"utf-8\"><style>\n"
       "body { font-size: 9pt; }\n"
       "h1 { font-size: 14pt; } h2 { font-size: 11pt; margin-top: 12pt; }\n"
       "td { padding: 1pt 6pt 1pt 0; vertical-align: top; }\n"
       "td.label { font-weight: bold; white-space: nowrap; }\n"
       ".fail { color: #a00000; font-weight: bold; }\n"
       "</style></head><body>\n";
  h += "<h1>" +
       escaped(fill_in(tr("Verification of the new year {1} against the closing year {2}"),
                       {next, closing})) +
       "</h1>\n<table>\n";
  h += row(tr("Installation"),
           r.installation + (r.installation_host.empty() ? "" : "  (" + r.installation_host + ")"));
  h += row(tr("Date and time"), r.date + " " + r.time);
  h += row(tr("Closing year"), closing);
  h += row(tr("New year"), next);
  h += "</table>\n";
  if (r.companies.empty()) {
    h += "<p>" + escaped(tr("No company has both a closing-year and a new-year archive.")) +
         "</p>\n";
  }
  for (const auto& c : r.companies) {
    std::string title = fill_in(tr("Company {1}"), {std::to_string(c.number)});
    if (!c.name.empty()) title += ": " + c.name;
    h += "<h2>" + escaped(title) + "</h2>\n<table>\n";
    h += row(tr("Closing-year archive"), c.closing_archive);
    h += row(tr("New-year archive"), c.new_archive);
    if (!c.error.empty()) {
      h += "<tr><td class=\"label\">" + escaped(tr("Cannot be checked")) +
           "</td><td class=\"fail\">" + escaped(c.error) + "</td></tr>\n";
    }
    for (const auto& check : c.checks) {
      const std::string verdict = check.ok ? std::string(tr("ok")) : std::string(tr("DIFFERS"));
      h += "<tr><td class=\"label\">" + escaped(tr(check.name)) + "</td><td" +
           (check.ok ? "" : " class=\"fail\"") + ">" + escaped(verdict) +
           (check.detail.empty() ? "" : ": " + escaped(check.detail)) + "</td></tr>\n";
    }
    h += "</table>\n";
  }
  h += "<h2>" + escaped(report_result_line(r.status)) + "</h2>\n<table>\n";
  h += row(tr("Safety copy"), r.safety_copy.empty() ? std::string(tr("none")) : r.safety_copy);
  h += row(tr("Log"), r.log);
  h += row(tr("Written by"), r.version);
  h += "</table>\n</body></html>\n";
  return h;
}

std::filesystem::path pdf_program() {
  std::error_code ec;
  const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  const auto dir = self.parent_path();
  for (const auto& candidate :
       {dir / "riapri-pdf", dir / ".." / "libexec" / "riapri" / "riapri-pdf"}) {
    if (std::filesystem::is_regular_file(candidate, ec)) return candidate.lexically_normal();
  }
  return {};
}

std::string write_pdf(const std::string& html, const std::filesystem::path& file) {
  const auto program = pdf_program();
  if (program.empty()) return tr("the PDF writer riapri-pdf is not installed");
  int fds[2];
  if (::pipe2(fds, O_CLOEXEC) != 0) return std::strerror(errno);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  std::string path = program.string();
  std::string target = file.string();
  char* argv[] = {path.data(), target.data(), nullptr};
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, path.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    return path + ": " + std::strerror(spawned);
  }
  const char* p = html.data();
  std::size_t left = html.size();
  while (left > 0) {
    const ssize_t n = ::write(fds[1], p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the writer ended early; its status says why
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return "";
  return fill_in(tr("the PDF writer failed on {1}"), {target});
}

}  // namespace riapri::cli
