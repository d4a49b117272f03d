#include "cli/report_pdf.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/os/sibling_program.h"
#include "platform/os/translation.h"

extern char** environ;

namespace riapri::cli {

std::filesystem::path pdf_program() { return platform::os::sibling_program("riapri-pdf"); }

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
