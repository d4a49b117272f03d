// One riapri at a time on an installation: the window beside a real riapri
// process, each refused while the other holds the installation lock.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "gui/box_driver.h"
#include "gui/event_loop.h"
#include "gui/main_window.h"
#include "support/installation_fixture.h"
#include "window/load_step.h"
#include "window/rollover_adapter.h"

namespace riapri::gui {
namespace {

namespace fs = std::filesystem;

// The installation, a settings file with its credentials, and the command
// line that points the riapri program at both.
struct Beside {
  test::InstallationFixture installation;
  fs::path config = installation.drive_c().parent_path() / "riapri.conf";

  Beside() {
    std::ofstream(config) << "jet_user = " << installation.options().settings.jet_user
                          << "\njet_password = " << installation.options().settings.jet_password
                          << "\n";
    fs::permissions(config, fs::perms::owner_read | fs::perms::owner_write);
  }

  // `command` with the installation's options; its closing year unless
  // `closing` is given.
  std::vector<std::string> args(std::vector<std::string> command, int closing = 0) const {
    command.insert(command.begin(), RIAPRI_PROGRAM);
    command.insert(command.end(),
                   {"--drive", "C=" + installation.drive_c().string(), "--config", config.string(),
                    "--closing-year",
                    std::to_string(closing ? closing : installation.options().closing_year)});
    return command;
  }
};

std::vector<char*> argv_of(std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return argv;
}

// Runs `args` to its end; returns its exit status and what it wrote on
// standard error (standard output is dropped).
int run_to_end(std::vector<std::string> args, std::string& err) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return -1;
  auto argv = argv_of(args);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(pipe_fds[1], STDERR_FILENO);
    const int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, STDOUT_FILENO);
    ::dup2(null, STDIN_FILENO);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(pipe_fds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(pipe_fds[0], buffer, sizeof buffer)) > 0;) err.append(buffer, n);
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A riapri process on a terminal of its own, so that it can wait for an
// answer typed there.
class OnTerminal {
 public:
  explicit OnTerminal(std::vector<std::string> args) {
    auto argv = argv_of(args);
    pid_ = ::forkpty(&master_, nullptr, nullptr, nullptr);
    if (pid_ == 0) {
      ::execv(argv[0], argv.data());
      ::_exit(127);
    }
  }
  ~OnTerminal() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
  }

  pid_t pid() const { return pid_; }

  // Reads what it prints until `text` has appeared; false when it ended
  // first.
  bool wait_for(const std::string& text) {
    while (seen_.find(text) == std::string::npos) {
      pollfd p{master_, POLLIN, 0};
      if (::poll(&p, 1, -1) < 0) return false;
      char buffer[512];
      const ssize_t n = ::read(master_, buffer, sizeof buffer);
      if (n <= 0) return false;
      seen_.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
  }

  void type(const std::string& line) {
    const std::string text = line + "\n";
    ASSERT_EQ(::write(master_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Waits for its end; its exit status.
  int wait() {
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

  const std::string& seen() const { return seen_; }

 private:
  pid_t pid_ = -1;
  int master_ = -1;
  std::string seen_;
};

TEST(WindowLock, TheWindowIsRefusedWhileTheCommandLineHoldsTheLock) {
  Beside b;
  // A safety copy to put back: the command line takes the lock, then asks
  // on its terminal and waits.
  const std::string copy = "Copia_dati_15032024";
  fs::copy(b.installation.installation().host_base / "dati",
           b.installation.installation().host_base / copy, fs::copy_options::recursive);
  OnTerminal holder(b.args({"restore", "--from", copy}));
  ASSERT_TRUE(holder.wait_for("[y/n]")) << holder.seen();

  window::Form form(b.installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();
  test::BoxDriver boxes;  // OK on the refusal
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  test::wait_for_run_end(w);

  // The plan sees the holder: a refusal, with why, in place of the question.
  ASSERT_EQ(boxes.seen.size(), 1u);
  EXPECT_EQ(boxes.seen[0].buttons, QMessageBox::Ok);
  const std::string& refusal = boxes.seen[0].text;
  EXPECT_NE(refusal.find("another riapri is working on this installation (since "),
            std::string::npos)
      << refusal;
  EXPECT_NE(refusal.find("process " + std::to_string(holder.pid()) + ")"), std::string::npos)
      << refusal;
  // Nothing was done, and the window can be used again.
  EXPECT_FALSE(fs::exists(b.installation.installation().host_base / "dati" / "Tmp"));
  EXPECT_TRUE(w.control_widget("cmd")->isEnabled());
  EXPECT_TRUE(w.control_widget("cmdChiudi")->isEnabled());

  holder.type("n");
  EXPECT_EQ(holder.wait(), 2);
}

TEST(WindowLock, TheCommandLineIsRefusedWhileTheWindowRuns) {
  Beside b;
  window::Form form(b.installation.environment());
  window::load_form(form);
  MainWindow w(form, [](window::Form& f, window::Shell& s) { window::cmd_Click(f, s); });
  w.show();

  // While the first company's box is open the window's run is under way.
  // The command line runs on today's date, so its run is given the years
  // that date opens: the lock is what refuses it, not the date gate.
  const std::time_t now = std::time(nullptr);
  std::tm today{};
  ::localtime_r(&now, &today);
  const int open_today = today.tm_year + 1900 - 1;
  std::vector<std::string> commands[] = {
      {"run", "--yes"},
      {"open-items", "--company", "1"},
      {"restore", "--from", "Copia_dati_15032024", "--yes"},
  };
  std::vector<int> statuses;
  std::vector<std::string> errors;
  test::BoxDriver boxes;
  boxes.before_answer = [&](const test::BoxDriver::Seen& box) {
    if (!statuses.empty() || !box.text.starts_with("Riapertura nuovo esercizio")) return;
    for (const auto& command : commands) {
      std::string err;
      statuses.push_back(run_to_end(b.args(command, open_today), err));
      errors.push_back(err);
    }
  };
  QTest::mouseClick(qobject_cast<QPushButton*>(w.control_widget("cmd")), Qt::LeftButton);
  test::wait_for_run_end(w);

  ASSERT_EQ(statuses.size(), std::size(commands));
  for (std::size_t i = 0; i < statuses.size(); ++i) {
    EXPECT_EQ(statuses[i], 2) << commands[i][0] << ": " << errors[i];
    EXPECT_NE(errors[i].find("another riapri is working on this installation (since "),
              std::string::npos)
        << commands[i][0] << ": " << errors[i];
    EXPECT_NE(errors[i].find(", process " + std::to_string(::getpid()) + ")"), std::string::npos)
        << errors[i];
  }
  // The window's run went on to its end: its final box, then the summary.
  ASSERT_GE(boxes.seen.size(), 2u);
  EXPECT_EQ(boxes.seen[boxes.seen.size() - 2].text,
            "APERTURA NUOVO ESERCIZIO ESEGUITA CORRETTAMENTE");

  // Once it has ended, the lock is free for the command line.
  std::string err;
  EXPECT_EQ(run_to_end(b.args({"verify"}), err), 0) << err;
  EXPECT_EQ(run_to_end(b.args({"open-items", "--company", "1"}), err), 0) << err;
}

}  // namespace
}  // namespace riapri::gui
