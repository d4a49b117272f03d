#pragma once

#include <filesystem>
#include <memory>

namespace riapri::platform::db {

// A private copy of a database file with what a journal or WAL left beside
// it holds settled into it (a hot journal rolled back, a WAL's commits put
// in), in a folder of its own under the system's temporary folder, removed
// with the object. It shows what the file's next open would show, without
// a byte written beside the file itself.
class SettledCopy {
 public:
  // The copy of `file` settled with its journal or WAL; nullptr when
  // neither stands beside it. Throws platform::Error when the file or its
  // journal cannot be read or the copy cannot be made.
  static std::unique_ptr<SettledCopy> of(const std::filesystem::path& file);

  ~SettledCopy();
  SettledCopy(const SettledCopy&) = delete;
  SettledCopy& operator=(const SettledCopy&) = delete;

  const std::filesystem::path& file() const { return file_; }

 private:
  SettledCopy() = default;
  std::filesystem::path folder_;
  std::filesystem::path file_;
};

}  // namespace riapri::platform::db
