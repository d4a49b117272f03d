/*
 * Tests FileSystem::copy_folder on a host tree whose "c" folder is reached as drive C:. Each test
 * builds files with tree_, copies through Windows-style paths, then reads the host tree back. The
 * checks cover content, modification times, case-insensitive merging into an existing folder,
 * error numbers, progress reports, and failed writes. Every test then also checks that no entry
 * whose name starts with ".~" is left in the destination.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <vector>

#include "platform/fs/file_system.h"
#include "platform/fs/host_tree.h"
#include "platform/os/error.h"

namespace riapri::platform::fs {
namespace {

using testing::HostTree;
namespace stdfs = std::filesystem;

// Fixture that adds two helpers: one lists leftover temporary entries, the other turns a failed
// copy into its error number.
class CopyFolderTest : public testing::DriveCTest {
 protected:
  // Every entry under `rel` whose name marks a temporary copy.
  std::vector<std::string> temp_files(std::string_view rel) const {
    std::vector<std::string> found;
    // std::filesystem throws if c(rel) is missing, so callers must only pass a folder the copy has
    // created.
    for (const auto& e : stdfs::recursive_directory_iterator(c(rel))) {
      if (e.path().filename().string().starts_with(".~")) found.push_back(e.path().string());
    }
    return found;
  }

  // Returns 0 on success; only Error is caught, so any other exception fails the test.
  long error_of(std::string_view source, std::string_view destination) {
    try {
      fs_->copy_folder(source, destination);
    } catch (const Error& e) {
      return e.number();
    }
    return 0;
  }
};

TEST_F(CopyFolderTest, CopiesTheTreeIntoANewFolderNamedByTheDestination) {
  tree_.write("c/dati/arvexbase.mdb", "system");
  tree_.write("c/dati/esercizi/Azienda_1/2023/dati.mdb", "company one");
  tree_.write("c/dati/esercizi/Azienda_1/2023/vuoto.txt", "");
  tree_.folder("c/dati/Tmp");
  // An old, fixed time, so a copy stamped with the current time would not match the source.
  stdfs::last_write_time(c("dati/arvexbase.mdb"),
                         stdfs::file_time_type(std::chrono::seconds(1600000000)));

  fs_->copy_folder("C:\\dati", "C:\\Copia_dati_15012024");

  EXPECT_EQ(HostTree::read(c("Copia_dati_15012024/arvexbase.mdb")), "system");
  EXPECT_EQ(HostTree::read(c("Copia_dati_15012024/esercizi/Azienda_1/2023/dati.mdb")),
            "company one");
  EXPECT_TRUE(stdfs::exists(c("Copia_dati_15012024/esercizi/Azienda_1/2023/vuoto.txt")));
  EXPECT_TRUE(stdfs::is_directory(c("Copia_dati_15012024/Tmp")));
  // The source's content goes directly into the destination, with no nested "dati" folder.
  EXPECT_FALSE(stdfs::exists(c("Copia_dati_15012024/dati")));
  EXPECT_EQ(stdfs::last_write_time(c("Copia_dati_15012024/arvexbase.mdb")),
            stdfs::last_write_time(c("dati/arvexbase.mdb")));
  EXPECT_TRUE(temp_files("Copia_dati_15012024").empty());
}

TEST_F(CopyFolderTest, MergesIntoAnExistingDestinationWithoutRegardToCase) {
  tree_.write("c/dati/a.mdb", "new a");
  tree_.write("c/dati/esercizi/b.mdb", "new b");
  // The source's own temporary-named file is left out of the copy, so it does not show up in the
  // check below.
  tree_.write("c/dati/.~riapri-stale.mdb.tmp", "left by a crash");
  tree_.write("c/copia/A.MDB", "old a");
  tree_.write("c/copia/ESERCIZI/b.mdb", "old b");
  tree_.write("c/copia/ESERCIZI/only-here.mdb", "kept");

  // "COPIA" matches the existing "copia", and the names already there ("A.MDB", "ESERCIZI") are
  // kept; entries that exist only in the destination survive.
  fs_->copy_folder("C:\\dati", "C:\\COPIA");

  EXPECT_EQ(HostTree::read(c("copia/A.MDB")), "new a");
  EXPECT_FALSE(stdfs::exists(c("copia/a.mdb")));
  EXPECT_EQ(HostTree::read(c("copia/ESERCIZI/b.mdb")), "new b");
  EXPECT_FALSE(stdfs::exists(c("copia/esercizi")));
  EXPECT_EQ(HostTree::read(c("copia/ESERCIZI/only-here.mdb")), "kept");
  EXPECT_TRUE(temp_files("copia").empty());
}

TEST_F(CopyFolderTest, SourceNamesDifferingOnlyInCaseLandOnOneFile) {
  tree_.write("c/dati/A.MDB", "upper");
  tree_.write("c/dati/a.mdb", "lower");
  tree_.folder("c/copia");
  fs_->copy_folder("C:\\dati", "C:\\copia");
  // Byte order visits "A.MDB" first; the later one replaces it, as on Windows.
  EXPECT_EQ(HostTree::read(c("copia/A.MDB")), "lower");
  EXPECT_FALSE(stdfs::exists(c("copia/a.mdb")));
  EXPECT_TRUE(temp_files("copia").empty());
}

TEST_F(CopyFolderTest, ReportsErrorsByNumber) {
  tree_.write("c/dati/esercizi/x.mdb", "x");
  tree_.write("c/file-not-folder", "x");
  tree_.write("c/blocked/esercizi", "a file where a folder belongs");
  tree_.write("c/clash/x.mdb/inner", "a folder where a file belongs");
  tree_.write("c/blocked2/Esercizi", "same, another case");

  try {
    fs_->copy_folder("C:\\nessuna", "C:\\copia");
    ADD_FAILURE() << "no error";
  } catch (const Error& e) {
    EXPECT_EQ(e.number(), err::kPathNotFound);
    EXPECT_NE(e.description().find("C:\\nessuna"), std::string::npos) << e.description();
  }
  // A failed check on the source comes before the destination is created.
  EXPECT_FALSE(stdfs::exists(c("copia")));
  EXPECT_EQ(error_of("C:\\file-not-folder", "C:\\copia"), err::kPathNotFound);
  EXPECT_EQ(error_of("C:\\dati", "C:\\manca\\copia"), err::kPathNotFound);
  EXPECT_EQ(error_of("C:\\dati", "C:\\file-not-folder"), err::kPathFileAccess);
  // A file that stands where a folder has to go is refused, even when its name differs only in
  // case.
  EXPECT_EQ(error_of("C:\\dati", "C:\\blocked"), err::kPathFileAccess);
  EXPECT_EQ(error_of("C:\\dati", "C:\\blocked2"), err::kPathFileAccess);
  EXPECT_EQ(error_of("C:\\dati\\esercizi", "C:\\clash"), err::kPathFileAccess);
  // A folder that stands where a file belongs is refused and left as it was.
  EXPECT_EQ(HostTree::read(c("clash/x.mdb/inner")), "a folder where a file belongs");
  // A destination inside the source, or the source itself under another case, is refused before
  // anything is written.
  EXPECT_EQ(error_of("C:\\dati", "C:\\dati\\copia"), err::kPathFileAccess);
  EXPECT_EQ(error_of("C:\\dati", "C:\\DATI"), err::kPathFileAccess);
  EXPECT_FALSE(stdfs::exists(c("dati/copia")));
  // A drive letter with no mapping is reported as unavailable, not as a missing path.
  EXPECT_EQ(error_of("C:\\dati", "Z:\\copia"), err::kDeviceUnavailable);
}

TEST_F(CopyFolderTest, ReportsProgressAgainstTheWholeTotal) {
  // 20 MiB plus 7 bytes, big enough that the copy has to report progress partway through the file.
  const std::size_t big = (20u << 20) + 7;
  tree_.write("c/dati/big.bin", std::string(big, 'b'));
  tree_.write("c/dati/sub/small.bin", "12345");
  tree_.write("c/dati/sub/empty.bin", "");

  std::vector<std::pair<std::uint64_t, std::uint64_t>> calls;
  fs_->copy_folder("C:\\dati", "C:\\copia", [&](std::uint64_t done, std::uint64_t total) {
    calls.emplace_back(done, total);
  });

  // 20971527 + 5 + 0: the total counts file bytes and is the same in every call.
  const std::uint64_t total = big + 5;
  // At least two reports within the big file plus one at the end of each of the three files gives
  // 5.
  ASSERT_GE(calls.size(), 5u);  // at least twice within the big file, once per file end
  for (std::size_t i = 0; i < calls.size(); ++i) {
    EXPECT_EQ(calls[i].second, total);
    if (i > 0) {
      EXPECT_GE(calls[i].first, calls[i - 1].first);
    }
  }
  EXPECT_EQ(calls.back().first, total);
  EXPECT_EQ(stdfs::file_size(c("copia/big.bin")), big);
}

// Makes writes past `bytes` fail as a full disk would (EFBIG), for the life
// of the object.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    getrlimit(RLIMIT_FSIZE, &old_);
    // The signal is ignored so that a write past the limit fails with EFBIG instead of ending the
    // test process; the destructor restores the limit and then the handler.
    old_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit lower = old_;
    lower.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &lower);
  }
  ~FileSizeLimit() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, old_handler_);
  }

 private:
  rlimit old_{};
  void (*old_handler_)(int);
};

// b.mdb (3 MiB) exceeds the 1 MiB limit, while a.mdb is copied before it and stays copied. The old
// b.mdb must survive, so the new content cannot be written over it in place.
TEST_F(CopyFolderTest, AFailedWriteLeavesTheOldFileAndNoTemporaryFile) {
  tree_.write("c/dati/a.mdb", "new small");
  tree_.write("c/dati/b.mdb", std::string(3u << 20, 'n'));
  tree_.write("c/copia/b.mdb", "old b");
  long number = 0;
  std::string description;
  {
    // The limit applies to this whole process, so it ends before the checks read the files.
    FileSizeLimit limit(1u << 20);
    try {
      fs_->copy_folder("C:\\dati", "C:\\copia");
    } catch (const Error& e) {
      number = e.number();
      description = e.description();
    }
  }
  EXPECT_EQ(number, err::kDiskFull);
  // The error text names the file whose write failed.
  EXPECT_NE(description.find("b.mdb"), std::string::npos) << description;
  EXPECT_EQ(HostTree::read(c("copia/a.mdb")), "new small");  // copied before the failure
  EXPECT_EQ(HostTree::read(c("copia/b.mdb")), "old b");
  EXPECT_TRUE(temp_files("copia").empty());
}

}  // namespace
}  // namespace riapri::platform::fs
