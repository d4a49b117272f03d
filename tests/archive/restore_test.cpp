#include "archive/restore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/os/error.h"
#include "support/faulty_file_system.h"
#include "support/temp_dir.h"

namespace riapri::archive {
namespace {

namespace stdfs = std::filesystem;

constexpr const char* kBase = "C:\\Zerbix\\";
constexpr const char* kCopy = "Copia_dati_01032024";
const platform::os::LocalDateTime kNow{2024, 3, 5, 10, 0, 0};

std::string content(const stdfs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An installation's base folder holding its data folder and one safety
// copy, on a file system whose host operations a test may make fail.
struct Installation {
  Installation() {
    const stdfs::path data_year = base() / "dati" / "esercizi" / "Azienda_1" / "2023";
    const stdfs::path copy_year = base() / kCopy / "esercizi" / "Azienda_1" / "2023";
    stdfs::create_directories(data_year);
    stdfs::create_directories(copy_year);
    std::ofstream(data_year / "dati.mdb") << "today's data";
    std::ofstream(copy_year / "dati.mdb") << "saved data";
    platform::fs::PathMap paths;
    paths.map("C:", dir.path());
    fs = std::make_unique<test::FaultyFileSystem>(
        platform::fs::make_host_file_system(std::move(paths)));
  }

  stdfs::path base() const { return dir.path() / "Zerbix"; }
  std::string data() const {
    return content(base() / "dati" / "esercizi" / "Azienda_1" / "2023" / "dati.mdb");
  }
  std::vector<std::string> beside() const {
    std::vector<std::string> names;
    for (const auto& e : stdfs::directory_iterator(base())) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
  }

  test::TempDir dir;
  std::unique_ptr<test::FaultyFileSystem> fs;
};

// A host operation that fails on the way to the swap leaves the data folder
// as it was and says why; whatever the restore made beside it is removed at
// once, or, once the swap was under way, by settling the restore it left
// pending.
TEST(Restore, AFailureBeforeTheSwapLeavesTheDataFolderAsItWas) {
  const struct {
    const char* operation;
    const char* said;
    bool pending;
  } cases[] = {
      {"make_folder", "the disk went away", false},
      {"copy_tree", "the copy of Copia_dati_01032024 failed: the disk went away", false},
      {"exchange_folders",
       "the restore of Copia_dati_01032024 stopped: the disk went away; run `riapri restore` to "
       "complete or undo it",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.operation);
    Installation i;
    const std::string wanted = c.operation;
    i.fs->faulty_host.before = [&wanted](std::string_view operation, const stdfs::path&) {
      if (operation == wanted)
        throw platform::Error(platform::err::kPathFileAccess, "the disk went away");
    };
    try {
      restore_safety_copy(*i.fs, kBase, kCopy, kNow);
      ADD_FAILURE() << "restored";
    } catch (const platform::Error& e) {
      EXPECT_EQ(e.description(), c.said);
    }
    EXPECT_EQ(i.data(), "today's data");
    i.fs->faulty_host.before = nullptr;
    const auto pending = find_pending_restore(*i.fs, kBase);
    ASSERT_EQ(pending.has_value(), c.pending);
    if (pending) {
      EXPECT_FALSE(pending->swapped);
      EXPECT_TRUE(pending->settleable);
      EXPECT_FALSE(settle_pending_restore(*i.fs, kBase).completed);
      EXPECT_EQ(i.data(), "today's data");
    }
    EXPECT_EQ(i.beside(), (std::vector<std::string>{kCopy, "dati"}));
    EXPECT_EQ(content(i.base() / kCopy / "esercizi" / "Azienda_1" / "2023" / "dati.mdb"),
              "saved data");
  }
}

// The room a restore needs is the copy's size against the free space of the
// installation's disk.
TEST(Restore, TooLittleFreeSpaceIsRefusedBeforeAnythingIsMade) {
  Installation i;
  const std::uint64_t size = std::string("saved data").size();
  i.fs->faulty_host.free_space = size - 1;
  try {
    check_restore(*i.fs, kBase, kCopy);
    ADD_FAILURE() << "accepted";
  } catch (const platform::Error& e) {
    EXPECT_EQ(e.number(), platform::err::kDiskFull);
  }
  EXPECT_THROW(restore_safety_copy(*i.fs, kBase, kCopy, kNow), platform::Error);
  EXPECT_EQ(i.beside(), (std::vector<std::string>{kCopy, "dati"}));

  i.fs->faulty_host.free_space = size;
  EXPECT_NO_THROW(check_restore(*i.fs, kBase, kCopy));
  restore_safety_copy(*i.fs, kBase, kCopy, kNow);
  EXPECT_EQ(i.data(), "saved data");
}

}  // namespace
}  // namespace riapri::archive
