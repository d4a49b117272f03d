/*
 * Forwards every Host call to the wrapped host. Calls that list, read or change the disk first
 * pass their name and first path to `before`, which may record the call or throw to fail it.
 * Queries such as status, tree_bytes or archives_in_use forward with no hook. read_file and space
 * can have their answers replaced.
 */
#include "support/faulty_host.h"

#include <memory>

namespace riapri::test {

namespace stdfs = std::filesystem;
namespace pfs = platform::fs;

pfs::EntryStatus FaultyHost::status(const stdfs::path& path, bool follow_links) {
  return real_.status(path, follow_links);
}

bool FaultyHost::may_access(const stdfs::path& path, bool write) {
  return real_.may_access(path, write);
}

std::optional<std::vector<std::string>> FaultyHost::list(const stdfs::path& folder) {
  hook("list", folder);
  return real_.list(folder);
}

std::string FaultyHost::link_target(const stdfs::path& path) { return real_.link_target(path); }

// The hook runs before the failure check, so a read is seen even when it fails. A failed read
// returns empty text and ignores `limit`.
pfs::FileText FaultyHost::read_file(const stdfs::path& path, std::uint64_t limit) {
  hook("read_file", path);
  if (read_failure) return {*read_failure, {}};
  return real_.read_file(path, limit);
}

std::string FaultyHost::read_bytes(const stdfs::path& path, std::uint64_t offset,
                                   std::size_t count) {
  return real_.read_bytes(path, offset, count);
}

void FaultyHost::replace_file(const stdfs::path& path, std::string_view bytes,
                              std::string_view shown) {
  hook("replace_file", path);
  real_.replace_file(path, bytes, shown);
}

bool FaultyHost::remove_file(const stdfs::path& path) {
  hook("remove_file", path);
  return real_.remove_file(path);
}

// Only the free figure is replaced, and only when the real host answers. A missing answer stays
// missing, so free_space = 0 reports a full disk with the real total.
std::optional<pfs::SpaceInfo> FaultyHost::space(const stdfs::path& folder) {
  auto space = real_.space(folder);
  if (space && free_space) space->free = *free_space;
  return space;
}

std::uint64_t FaultyHost::tree_bytes(const stdfs::path& folder) { return real_.tree_bytes(folder); }

std::vector<platform::fs::UncopyableLink> FaultyHost::uncopyable_links(const stdfs::path& folder) {
  return real_.uncopyable_links(folder);
}

std::vector<stdfs::path> FaultyHost::odd_entries(const stdfs::path& folder) {
  return real_.odd_entries(folder);
}

bool FaultyHost::make_folder(const stdfs::path& path) {
  hook("make_folder", path);
  return real_.make_folder(path);
}

// Only the first path reaches the hook, so a callback for rename or exchange_folders sees the
// source but not the destination.
void FaultyHost::rename(const stdfs::path& from, const stdfs::path& to) {
  hook("rename", from);
  real_.rename(from, to);
}

bool FaultyHost::exchange_folders(const stdfs::path& a, const stdfs::path& b) {
  hook("exchange_folders", a);
  return real_.exchange_folders(a, b);
}

bool FaultyHost::remove_tree(const stdfs::path& path) {
  hook("remove_tree", path);
  return real_.remove_tree(path);
}

bool FaultyHost::remove_empty_folder(const stdfs::path& path) {
  hook("remove_empty_folder", path);
  return real_.remove_empty_folder(path);
}

std::string FaultyHost::folder_identity(const stdfs::path& path) {
  return real_.folder_identity(path);
}

bool FaultyHost::is_mount_point(const stdfs::path& path) { return real_.is_mount_point(path); }

void FaultyHost::copy_tree(const stdfs::path& source, const stdfs::path& destination,
                           const pfs::CopyProgress& progress) {
  hook("copy_tree", source);
  real_.copy_tree(source, destination, progress);
}

std::string FaultyHost::tree_state(const stdfs::path& folder) { return real_.tree_state(folder); }

std::vector<pfs::HeldArchive> FaultyHost::archives_in_use(const stdfs::path& folder) {
  return real_.archives_in_use(folder);
}

std::optional<pfs::OpenFile> FaultyHost::file_open_under(const stdfs::path& folder) {
  return real_.file_open_under(folder);
}

std::string FaultyHost::write_refusal(const stdfs::path& folder) {
  return real_.write_refusal(folder);
}

std::optional<pfs::UnreadableEntry> FaultyHost::unreadable_entry(const stdfs::path& folder) {
  return real_.unreadable_entry(folder);
}

// The function-local static is built on the first call and shared by every later test in the
// program.
pfs::Host& machine_host() {
  static const std::unique_ptr<pfs::Host> host = pfs::make_host();
  return *host;
}

}  // namespace riapri::test
