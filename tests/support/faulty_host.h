#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/host.h"

namespace riapri::test {

// A host that forwards to a real one, with the faults a real machine would
// need a broken or full disk for: a hook before each operation (which may
// throw to fail it), a free space it reports in place of the truth, and
// files it cannot read.
class FaultyHost final : public platform::fs::Host {
 public:
  explicit FaultyHost(platform::fs::Host& real) : real_(real) {}

  // Called before each operation with its name as in Host ("replace_file",
  // "exchange_folders", "rename", ...) and its first path.
  std::function<void(std::string_view operation, const std::filesystem::path& path)> before;
  // What space() reports free.
  std::optional<std::uint64_t> free_space;
  // What read_file() answers, in place of reading.
  std::optional<platform::fs::FileText::Failure> read_failure;

  platform::fs::EntryStatus status(const std::filesystem::path& path, bool follow_links) override;
  bool may_access(const std::filesystem::path& path, bool write) override;
  std::optional<std::vector<std::string>> list(const std::filesystem::path& folder) override;
  std::string link_target(const std::filesystem::path& path) override;
  platform::fs::FileText read_file(const std::filesystem::path& path, std::uint64_t limit) override;
  std::string read_bytes(const std::filesystem::path& path, std::uint64_t offset,
                         std::size_t count) override;
  void replace_file(const std::filesystem::path& path, std::string_view bytes,
                    std::string_view shown) override;
  bool remove_file(const std::filesystem::path& path) override;
  std::optional<platform::fs::SpaceInfo> space(const std::filesystem::path& folder) override;
  std::uint64_t tree_bytes(const std::filesystem::path& folder) override;
  std::vector<platform::fs::UncopyableLink> uncopyable_links(
      const std::filesystem::path& folder) override;
  std::vector<std::filesystem::path> odd_entries(const std::filesystem::path& folder) override;
  bool make_folder(const std::filesystem::path& path) override;
  void rename(const std::filesystem::path& from, const std::filesystem::path& to) override;
  bool exchange_folders(const std::filesystem::path& a, const std::filesystem::path& b) override;
  bool remove_tree(const std::filesystem::path& path) override;
  bool remove_empty_folder(const std::filesystem::path& path) override;
  std::string folder_identity(const std::filesystem::path& path) override;
  bool is_mount_point(const std::filesystem::path& path) override;
  void copy_tree(const std::filesystem::path& source, const std::filesystem::path& destination,
                 const platform::fs::CopyProgress& progress) override;
  std::string tree_state(const std::filesystem::path& folder) override;
  std::vector<platform::fs::HeldArchive> archives_in_use(
      const std::filesystem::path& folder) override;
  std::optional<platform::fs::OpenFile> file_open_under(
      const std::filesystem::path& folder) override;
  std::string write_refusal(const std::filesystem::path& folder) override;
  std::optional<platform::fs::UnreadableEntry> unreadable_entry(
      const std::filesystem::path& folder) override;

 private:
  void hook(std::string_view operation, const std::filesystem::path& path) {
    if (before) before(operation, path);
  }

  platform::fs::Host& real_;
};

// The host of this machine, one for the whole test program.
platform::fs::Host& machine_host();

}  // namespace riapri::test
