/*
 * Tests EventLog and Form::set_progress. Each progress text is lowered, kept as a line in the
 * event list, passed to on_appended and counted as a repaint. When a log file is open and chklog
 * is ticked, the line is also written to that file, quoted and ended with CR LF. The file tests
 * use a host file system whose drive C: is a temporary folder, and they read the bytes back from
 * disk. FillingFile is a log file that fails after a set number of writes, used to show that log
 * failures are reported once and never stop the list.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/os/error.h"
#include "support/temp_dir.h"
#include "window/form.h"

namespace riapri::window {
namespace {

// Reads in binary so that CR LF pairs and one-byte accented letters are compared exactly as
// written. A file that cannot be opened reads as an empty string.
std::string read_bytes(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A form whose log is a real file on a temporary drive C:.
class LoggedForm : public ::testing::Test {
 protected:
  LoggedForm() {
    platform::fs::PathMap map;
    map.map("C:", dir_.path());
    // The form gets a raw pointer to the file system. fs_ is declared before form_, so it is
    // destroyed after the form that points to it.
    fs_ = platform::fs::make_host_file_system(map);
    Environment env;
    env.fs = fs_.get();
    form_ = std::make_unique<Form>(std::move(env));
  }
  // open_append keeps what the file already holds, and NewRunAppendsAfterEarlierLines depends on
  // that.
  void open_log() { form_->events().open_log(fs_->open_append("C:\\log_Riapertura_2024.txt")); }
  std::string log_bytes() { return read_bytes(dir_.path() / "log_Riapertura_2024.txt"); }

  test::TempDir dir_;
  std::unique_ptr<platform::fs::FileSystem> fs_;
  std::unique_ptr<Form> form_;
};

TEST_F(LoggedForm, EachProgressChangeIsOneLowerCaseLineInListAndLog) {
  open_log();
  std::vector<std::string> seen;
  int repaints = 0;
  form_->events().on_appended = [&](const std::string& line) { seen.push_back(line); };
  form_->on_changed = [&] { ++repaints; };

  form_->set_progress("RIAPERTURA ARCHIVI CONCLUSA CON SUCCESSO!");
  form_->set_progress("Azienda \"PERCHÈ\" È OK");  // quotes kept, accents lowered
  // An empty text still makes a list line, a callback, a repaint and a quoted empty record in the
  // file.
  form_->set_progress("");

  EXPECT_EQ(form_->progress(), "");
  const std::vector<std::string> expected = {"riapertura archivi conclusa con successo!",
                                             "azienda \"perchè\" è ok", ""};
  EXPECT_EQ(form_->events().lines(), expected);
  EXPECT_EQ(seen, expected);
  // One repaint for each set_progress call, three in all, the empty text included.
  EXPECT_EQ(repaints, 3);
  // In the file each lowered accented letter takes a single byte. The quotes inside the text stay
  // as they are, with no doubling inside the outer pair.
  EXPECT_EQ(log_bytes(),
            "\"riapertura archivi conclusa con successo!\"\r\n"
            "\"azienda \"perch\xE8\" \xE8 ok\"\r\n"
            "\"\"\r\n");
}

TEST_F(LoggedForm, NewRunAppendsAfterEarlierLines) {
  {
    // The block closes the stream before open_log, so the log opens on a file that already ends in
    // CR LF.
    std::ofstream earlier(dir_.path() / "log_Riapertura_2024.txt", std::ios::binary);
    earlier << "\"run di ieri\"\r\n";
  }
  open_log();
  form_->set_progress("Oggi");
  EXPECT_EQ(log_bytes(), "\"run di ieri\"\r\n\"oggi\"\r\n");
}

TEST_F(LoggedForm, ListOnlyWhenLoggingIsOffOrNoLogIsOpen) {
  form_->set_progress("PRIMA DEL LOG");  // no log open yet: list only
  open_log();
  // With chklog at 0 the line still reaches the list and only the file write is skipped. The first
  // line came before open_log, so it is list-only too: three list lines, one file record.
  form_->chklog.value = 0;
  form_->set_progress("SENZA LOG");
  form_->chklog.value = 1;
  form_->set_progress("CON LOG");
  EXPECT_EQ(form_->events().size(), 3u);
  EXPECT_EQ(log_bytes(), "\"con log\"\r\n");
}

// Writes `good` lines, then fails as a full disk does.
class FillingFile final : public platform::fs::TextFile {
 public:
  FillingFile(int good, std::vector<std::string>& written) : good_(good), written_(written) {}
  void write_quoted_line(std::string_view text) override {
    // good_ is tested before it is decremented. With good = 1 the first write passes (1 <= 0 is
    // false, good_ drops to 0), and every later write throws as good_ keeps falling.
    if (good_-- <= 0) throw platform::Error(platform::err::kDiskFull, "Disk full");
    written_.emplace_back(text);
  }

 private:
  int good_;
  std::vector<std::string>& written_;
};

// Of four records only the first reaches the file. The three failing writes give a single failure
// message, which carries the text of the thrown error.
TEST(EventLog, LogFailureIsReportedOnceAndTheListGoesOn) {
  EventLog log;
  std::vector<std::string> written, failures;
  log.open_log(std::make_unique<FillingFile>(1, written));
  log.on_log_failure = [&](const std::string& m) { failures.push_back(m); };

  for (const char* line : {"uno", "due", "tre", "quattro"}) log.record(line, true);

  EXPECT_EQ(log.size(), 4u);
  EXPECT_EQ(log.lines().back(), "quattro");
  EXPECT_EQ(written, std::vector<std::string>{"uno"});
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Disk full"), std::string::npos) << failures[0];
}

// There is no on_log_failure listener and the file fails from its first write, yet record must
// still absorb the error and keep filling the list.
TEST(EventLog, LogFailureWithoutListenerDoesNotStopTheList) {
  EventLog log;
  std::vector<std::string> written;
  log.open_log(std::make_unique<FillingFile>(0, written));
  EXPECT_NO_THROW(log.record("uno", true));
  EXPECT_NO_THROW(log.record("due", true));
  EXPECT_EQ(log.size(), 2u);
}

// A hundred thousand records with no log open check that the list keeps its order and that
// on_appended fires exactly once per line.
TEST(EventLog, AppendsManyLinesInOrder) {
  EventLog log;
  std::size_t notified = 0;
  log.on_appended = [&](const std::string&) { ++notified; };
  for (int i = 0; i < 100000; ++i) log.record(std::to_string(i), false);
  ASSERT_EQ(log.size(), 100000u);
  EXPECT_EQ(notified, 100000u);
  EXPECT_EQ(log.lines()[0], "0");
  EXPECT_EQ(log.lines()[99999], "99999");
}

}  // namespace
}  // namespace riapri::window
