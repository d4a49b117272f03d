/*
 * Builds a throwaway copy of a SQLite database file, together with any -journal or -wal file lying
 * beside it, in a new folder made by mkdtemp under the temporary directory. It then opens the copy
 * read-write and runs a schema read and a checkpoint, so the engine rolls back or applies what
 * those files hold. The destructor removes the folder and everything in it. Filesystem failures
 * become platform Errors whose number separates permission refusals from other access failures.
 */
#include "platform/db/settled_copy.h"

#include <sqlite3.h>
#include <stdlib.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "platform/os/error.h"

namespace riapri::platform::db {

namespace stdfs = std::filesystem;

namespace {

constexpr const char* kBeside[] = {"-journal", "-wal"};

stdfs::path beside(const stdfs::path& file, const char* suffix) {
  stdfs::path p = file;
  p += suffix;
  return p;
}

[[noreturn]] void cannot(const std::string& what, const std::error_code& ec) {
  const long number = ec == std::errc::permission_denied || ec == std::errc::operation_not_permitted
                          ? err::kPermissionDenied
                          : err::kPathFileAccess;
  throw Error(number, what + " (" + ec.message() + ")");
}

}  // namespace

std::unique_ptr<SettledCopy> SettledCopy::of(const stdfs::path& file) {
  bool any = false;
  for (const char* suffix : kBeside) {
    std::error_code ec;
    // An error while checking a suffix counts as no file there.
    any = stdfs::is_regular_file(beside(file, suffix), ec) || any;
  }
  if (!any) return nullptr;

  std::unique_ptr<SettledCopy> copy(new SettledCopy);
  std::error_code ec;
  std::string folder = (stdfs::temp_directory_path(ec) / "riapri-settled.XXXXXX").string();
  // mkdtemp replaces the trailing XXXXXX inside folder's own buffer, so folder names the created
  // directory afterwards; on failure errno carries the cause.
  if (ec || !mkdtemp(folder.data())) {
    cannot("cannot make a private copy of '" + file.string() + "'",
           ec ? ec : std::error_code(errno, std::generic_category()));
  }
  // folder_ is set before any copying, so a later throw destroys copy and its destructor removes
  // the half-filled folder.
  copy->folder_ = folder;
  copy->file_ = copy->folder_ / "dati.mdb";
  const auto take = [&](const stdfs::path& from, const stdfs::path& to) {
    std::error_code copy_ec;
    stdfs::copy_file(from, to, copy_ec);
    if (copy_ec) cannot("cannot read '" + from.string() + "'", copy_ec);
  };
  take(file, copy->file_);
  for (const char* suffix : kBeside) {
    std::error_code exists_ec;
    if (stdfs::is_regular_file(beside(file, suffix), exists_ec)) {
      // The side files keep their suffix after the copy's name, since SQLite looks for a journal
      // or WAL by the database name plus that suffix.
      take(beside(file, suffix), beside(copy->file_, suffix));
    }
  }
  // Opening the copy and reading its schema settles the journal or WAL;
  // the last close puts a WAL's pages into the file.
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(copy->file_.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                           nullptr);
  if (rc == SQLITE_OK) {
    // Counting sqlite_master forces the schema read, which rolls back a hot journal; the TRUNCATE
    // checkpoint moves WAL frames into the file and empties the WAL.
    rc = sqlite3_exec(db, "SELECT count(*) FROM sqlite_master; PRAGMA wal_checkpoint(TRUNCATE);",
                      nullptr, nullptr, nullptr);
  }
  // The message is taken before the close, which discards the handle's error text.
  const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
  sqlite3_close_v2(db);
  if (rc != SQLITE_OK) {
    throw Error(err::kPathFileAccess,
                "cannot settle a copy of '" + file.string() + "' with its journal: " + why);
  }
  return copy;
}

SettledCopy::~SettledCopy() {
  std::error_code ec;
  stdfs::remove_all(folder_, ec);
}

}  // namespace riapri::platform::db
