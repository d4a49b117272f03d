#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/fs/file_system.h"
#include "support/faulty_host.h"

namespace riapri::test {

// A file system that forwards to a real one, with faults injected where a
// real machine would need a broken disk: a hook before each copy (which may
// throw), log files whose every write fails as on a full disk, and the
// faults of `faulty_host` for what has a host path.
class FaultyFileSystem final : public platform::fs::FileSystem {
 public:
  explicit FaultyFileSystem(std::unique_ptr<platform::fs::FileSystem> real)
      : real_(std::move(real)), faulty_host(real_->host()) {}

  std::function<void(std::string_view source, std::string_view destination)> before_copy;
  bool fail_log_writes = false;
  int log_writes_tried = 0;

  const platform::fs::PathMap& paths() const override { return real_->paths(); }
  platform::fs::Host& host() override { return faulty_host; }
  bool folder_exists(std::string_view path) override { return real_->folder_exists(path); }
  std::string dir(std::string_view path, int attributes) override {
    return real_->dir(path, attributes);
  }
  void make_folder(std::string_view path) override { real_->make_folder(path); }
  void copy_folder(std::string_view source, std::string_view destination,
                   const platform::fs::CopyProgress& progress,
                   platform::fs::FileSnapshots* snapshots) override {
    if (before_copy) before_copy(source, destination);
    real_->copy_folder(source, destination, progress, snapshots);
  }
  void copy_folder_whole(std::string_view source, std::string_view destination,
                         const platform::fs::CopyProgress& progress,
                         platform::fs::FileSnapshots* snapshots) override {
    if (before_copy) before_copy(source, destination);
    real_->copy_folder_whole(source, destination, progress, snapshots);
  }
  std::unique_ptr<platform::fs::TextFile> open_append(std::string_view path) override;

 private:
  std::unique_ptr<platform::fs::FileSystem> real_;

 public:
  FaultyHost faulty_host;
};

}  // namespace riapri::test
