/*
 * Runs other programs from a path and arguments. with_name copies the name and arguments into
 * owned strings, and argv_of points a null-terminated argv into them. execv or posix_spawn then
 * takes that argv, so both callers keep the copies alive beside it.
 */
#include "platform/os/child_program.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

extern char** environ;

namespace riapri::platform::os {

namespace {

// An argv for exec and spawn: PROGRAM then ARGS, null-terminated; the
// strings live in COPIES.
std::vector<char*> argv_of(std::vector<std::string>& copies) {
  std::vector<char*> argv;
  // These pointers are into the strings' buffers, so COPIES must not change while the argv is
  // used.
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

std::vector<std::string> with_name(const std::string& program,
                                   const std::vector<std::string>& args) {
  std::vector<std::string> copies{program};
  copies.insert(copies.end(), args.begin(), args.end());
  return copies;
}

}  // namespace

std::string replace_process(const std::string& program, const std::vector<std::string>& args) {
  auto copies = with_name(program, args);
  auto argv = argv_of(copies);
  ::execv(argv[0], argv.data());
  return program + ": " + std::strerror(errno);
}

ChildEnd run_with_input(const std::string& program, const std::vector<std::string>& args,
                        std::string_view input) {
  ChildEnd end;
  int fds[2];
  // Both ends close on exec, so the child holds no write end and sees end of input once the parent
  // closes it. The dup2 onto standard input gives a descriptor without that flag.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    end.error = std::strerror(errno);
    return end;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[0], STDIN_FILENO);
  auto copies = with_name(program, args);
  auto argv = argv_of(copies);
  pid_t pid = 0;
  const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[0]);
  if (spawned != 0) {
    ::close(fds[1]);
    end.error = program + ": " + std::strerror(spawned);
    return end;
  }
  const char* p = input.data();
  std::size_t left = input.size();
  while (left > 0) {
    const ssize_t n = ::write(fds[1], p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child ended early; its status says why
    p += n;
    left -= static_cast<std::size_t>(n);
  }
  ::close(fds[1]);
  int status = 0;
  // The wait is retried after a signal, so the child is reaped before its status is read.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  end.exited = WIFEXITED(status);
  // A child ended by a signal gives exited false and status -1.
  end.status = end.exited ? WEXITSTATUS(status) : -1;
  return end;
}

}  // namespace riapri::platform::os
