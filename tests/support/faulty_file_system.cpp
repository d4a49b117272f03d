/*
 * When fail_log_writes is set, open_append still opens the real file. It then returns a file whose
 * every quoted-line write counts a try in log_writes_tried and throws a disk-full error.
 */
#include "support/faulty_file_system.h"

#include "platform/os/error.h"

namespace riapri::test {

namespace {

class FailingTextFile final : public platform::fs::TextFile {
 public:
  explicit FailingTextFile(int& tries) : tries_(tries) {}
  void write_quoted_line(std::string_view) override {
    ++tries_;
    throw platform::Error(platform::err::kDiskFull, "Disk full");
  }

 private:
  int& tries_;
};

}  // namespace

std::unique_ptr<platform::fs::TextFile> FaultyFileSystem::open_append(std::string_view path) {
  // The real open happens first, so a file that cannot be opened still fails as it would normally.
  auto file = real_->open_append(path);
  if (!fail_log_writes) return file;
  return std::make_unique<FailingTextFile>(log_writes_tried);
}

}  // namespace riapri::test
