#include "platform/db/connection.h"

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "platform/db/connection_string.h"
#include "platform/db/engine.h"
#include "platform/db/jet_sql.h"
#include "platform/db/jet_text.h"
#include "platform/db/read_only_database.h"
#include "platform/db/recordset.h"
#include "platform/db/work_count.h"
#include "platform/db/workgroup.h"
#include "platform/fs/folder_path.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::platform::db {
namespace {

namespace stdfs = std::filesystem;

std::uint32_t big_endian32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

// Checks that `file` exists and is a whole SQLite database, so that a wrong
// or truncated file fails here with a clear error rather than at some later
// read.
void check_archive_file(const stdfs::path& file) {
  std::error_code ec;
  const auto status = stdfs::status(file, ec);
  if (!stdfs::exists(status)) {
    const bool folder_exists = stdfs::is_directory(file.parent_path(), ec);
    throw Error(folder_exists ? err::kFileNotFound : err::kPathNotFound,
                folder_exists ? "could not find the archive file " + file.filename().string()
                              : "path not found for the archive " + file.filename().string());
  }
  if (!stdfs::is_regular_file(status)) {
    throw Error(err::kPathFileAccess,
                "the archive " + file.filename().string() + " is not a regular file");
  }
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 100> header{};
  if (!in) throw Error(err::kPathFileAccess, "cannot read the archive " + file.filename().string());
  in.read(reinterpret_cast<char*>(header.data()), header.size());
  const auto got = static_cast<std::size_t>(in.gcount());
  static const char kMagic[] = "SQLite format 3";  // 16 bytes with its '\0'
  if (got < header.size() || std::memcmp(header.data(), kMagic, sizeof kMagic) != 0) {
    throw Error(err_db::kUnrecognisedFormat,
                "unrecognised database format: " + file.filename().string());
  }
  std::uint32_t page_size = (std::uint32_t{header[16]} << 8) | header[17];
  if (page_size == 1) page_size = 65536;
  const auto size = stdfs::file_size(file, ec);
  if (ec || page_size < 512 || (page_size & (page_size - 1)) != 0) {
    throw Error(err_db::kUnrecognisedFormat,
                "unrecognised database format: " + file.filename().string());
  }
  // A rollback journal beside the file may still restore it; then its size
  // says nothing yet.
  stdfs::path journal = file;
  journal += "-journal";
  if (stdfs::exists(journal, ec)) return;
  const std::uint32_t pages = big_endian32(header.data() + 28);
  const bool pages_valid = big_endian32(header.data() + 24) == big_endian32(header.data() + 92);
  if (size % page_size != 0 ||
      (pages_valid && pages != 0 && size < std::uintmax_t{pages} * page_size)) {
    throw Error(err_db::kUnrecognisedFormat,
                "the archive " + file.filename().string() + " is truncated or damaged");
  }
}

void exec_simple(sqlite3* db, const char* sql) {
  const int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
  if (rc != SQLITE_OK) throw_engine_error(db, rc);
}

[[noreturn]] void not_open() {
  throw Error(err_db::kObjectClosed, "operation is not allowed when the connection is closed");
}

}  // namespace

Connection::Connection(const fs::PathMap& paths, int busy_timeout_ms)
    : paths_(paths), impl_(std::make_unique<Impl>()) {
  set_busy_timeout_ms(busy_timeout_ms);
}

Connection::~Connection() {
  if (!db_) return;
  try {
    close();
  } catch (...) {
    // Closing never fails a release.
  }
  if (db_) {
    impl_->clear();
    closing(db_);
    sqlite3_close_v2(db_);
    db_ = nullptr;
    impl_->folder = fs::Fd();
  }
}

void Connection::set_connection_string(std::string text) { connection_string_ = std::move(text); }

void Connection::set_busy_timeout_ms(int ms) { impl_->busy_timeout_ms = std::max(0, ms); }

void Connection::open() {
  if (db_) throw Error(err_db::kObjectOpen, "operation is not allowed when the connection is open");
  const ConnectionString cs = ConnectionString::parse(connection_string_);
  if (cs.data_source.empty()) {
    throw Error(err::kPathNotFound, "the connection string names no data source");
  }
  stdfs::path file = paths_.to_host(cs.data_source);
  if (!cs.system_database.empty()) {
    check_workgroup(paths_.to_host(cs.system_database), cs.user_id, cs.password);
  }
  check_archive_file(file);
  impl_->settled.clear();
  if (mode_ == Mode::Snapshot) {
    // What a journal or WAL beside the file holds is read from a settled
    // private copy: an immutable open would not see it.
    if (auto copy = SettledCopy::of(file)) {
      file = copy->file();
      impl_->settled.push_back(std::move(copy));
    }
  }

  sqlite3* db = nullptr;
  const bool read_only = mode_ != Mode::ReadWrite;
  before_open();
  int rc = SQLITE_OK;
  if (mode_ == Mode::Snapshot) {
    rc = sqlite3_open_v2(immutable_uri(file).c_str(), &db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  } else if (read_only) {
    rc = sqlite3_open_v2(file.c_str(), &db,
                         SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI, nullptr);
  } else {
    // Written only in a folder reached without a link below the data
    // folder (fs::open_folder_path), and never through a link in the
    // archive's own place or its journal's: the engine opens both with
    // O_NOFOLLOW.
    impl_->folder = std::move(fs::hold_parent(file, "open").folder);
    rc = sqlite3_open_v2(held_name(impl_->folder.get(), file.filename().string()).c_str(), &db,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
                         held_folder_vfs()->zName);
  }
  if (rc != SQLITE_OK) {
    impl_->folder = fs::Fd();
    // The message of a failed open names only the engine's reason.
    const std::string why = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    sqlite3_close_v2(db);
    if ((rc & 0xFF) == SQLITE_NOTADB || (rc & 0xFF) == SQLITE_CORRUPT) {
      throw Error(err_db::kUnrecognisedFormat, "unrecognised database format");
    }
    throw Error(err::kPathFileAccess, "cannot open the archive: " + why);
  }
  opened(db);
  try {
    sqlite3_extended_result_codes(db, 1);
    sqlite3_busy_timeout(db, impl_->busy_timeout_ms);
    register_jet_text(db);
    if (!read_only) {
      // Rollback journal (DELETE) rather than WAL: the archive stays one file,
      // so the copy phases that copy a folder of archives never miss a -wal
      // file, and FULL sync makes a committed transaction survive a crash.
      exec_simple(db, "PRAGMA journal_mode=DELETE");
      exec_simple(db, "PRAGMA synchronous=FULL");
      // Deleted rows are cleared only on pages written anyway, whatever the
      // engine was built with: clearing every page a purge frees would send
      // each through the journal first and multiply the purge's writes by
      // several times, and the archive's own engine never clears deleted
      // records either.
      exec_simple(db, "PRAGMA secure_delete=FAST");
    }
    // Reads the schema now, so that a damaged file fails at open.
    exec_simple(db, "SELECT count(*) FROM sqlite_master");
    check_indexes_agree(db, file.filename().string());
    if (!read_only) guard_nocase_indexes(db);
  } catch (...) {
    closing(db);
    sqlite3_close_v2(db);
    impl_->folder = fs::Fd();
    throw;
  }
  db_ = db;
  in_transaction_ = false;
  impl_->depth = 0;
}

void Connection::attach_read_only(const std::string& file, std::string_view schema) {
  if (!db_) not_open();
  // A URI names the file, so that the attached archive is read-only (and
  // without a lock in Mode::Snapshot) whatever the connection's own mode.
  std::string uri;
  if (mode_ == Mode::Snapshot) {
    auto copy = SettledCopy::of(file);
    uri = immutable_uri(copy ? copy->file() : stdfs::path(file));
    if (copy) impl_->settled.push_back(std::move(copy));
  } else {
    uri = immutable_uri(file);
    uri = uri.substr(0, uri.rfind('?')) + "?mode=ro";
  }
  const std::string name = quote_identifier(schema);
  execute("ATTACH DATABASE ? AS " + name, {Variant(uri)});
  exec_simple(db_, ("SELECT count(*) FROM " + name + ".sqlite_master").c_str());
  if (mode_ != Mode::ReadWrite) return;
  // A name without a schema finds the attached archive's table when the
  // connection's own archive lacks it: a writable connection would read it,
  // or try to write it, in place of its own.
  const std::string sql = "SELECT name FROM " + name +
                          ".sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' AND "
                          "lower(name) NOT IN (SELECT lower(name) FROM main.sqlite_master "
                          "WHERE type = 'table') LIMIT 1";
  sqlite3_stmt* stmt = nullptr;
  int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &stmt, nullptr);
  if (rc != SQLITE_OK) throw_engine_error(db_, rc);
  std::string missing;
  rc = sqlite3_step(stmt);
  if (rc == SQLITE_ROW) missing = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  sqlite3_finalize(stmt);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw_engine_error(db_, rc);
  if (!missing.empty()) {
    exec_simple(db_, ("DETACH DATABASE " + name).c_str());
    throw Error(err::kTableNotFound,
                fill_in(tr("cannot find the input table or query '{1}'"), {missing}));
  }
}

std::string Connection::file() const {
  if (!db_) return {};
  const char* name = sqlite3_db_filename(db_, "main");
  return name ? std::string(name) : std::string();
}

void Connection::close() {
  if (!db_) not_open();
  // Recordsets first: their statements must be finalized before the handle.
  std::vector<Recordset*> open_sets;
  open_sets.swap(recordsets_);
  for (Recordset* rs : open_sets) rs->on_connection_closed();
  if (in_transaction_) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_transaction_ = false;
    impl_->depth = 0;
  }
  impl_->clear();
  closing(db_);
  sqlite3_close_v2(db_);
  db_ = nullptr;
  impl_->folder = fs::Fd();
  impl_->settled.clear();
}

void Connection::begin_trans() {
  if (!db_) not_open();
  if (impl_->depth == 0) {
    // IMMEDIATE takes the write lock now, so that a second writer waits (and
    // fails after the busy timeout) at its begin instead of deadlocking later.
    exec_simple(db_, "BEGIN IMMEDIATE");
    in_transaction_ = true;
  } else {
    exec_simple(db_, ("SAVEPOINT riapri_nested_" + std::to_string(impl_->depth)).c_str());
  }
  ++impl_->depth;
}

void Connection::commit_trans() {
  if (!db_) not_open();
  if (impl_->depth == 0) {
    throw Error(err_db::kNoTransaction, "commit without a transaction begun");
  }
  if (impl_->depth == 1) {
    exec_simple(db_, "COMMIT");
    in_transaction_ = false;
  } else {
    exec_simple(db_, ("RELEASE riapri_nested_" + std::to_string(impl_->depth - 1)).c_str());
  }
  --impl_->depth;
}

void Connection::rollback_trans() {
  if (!db_) not_open();
  if (impl_->depth == 0) {
    throw Error(err_db::kNoTransaction, "rollback without a transaction begun");
  }
  if (impl_->depth == 1) {
    const int rc = sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    in_transaction_ = false;
    impl_->depth = 0;
    // SQLite may already have rolled back on its own (a full disk).
    if (rc != SQLITE_OK && sqlite3_get_autocommit(db_) == 0) throw_engine_error(db_, rc);
    return;
  }
  if (sqlite3_get_autocommit(db_) != 0) {
    // SQLite ended the whole transaction on its own (a full disk, an I/O
    // error): no level is left to roll back.
    in_transaction_ = false;
    impl_->depth = 0;
    return;
  }
  const std::string name = "riapri_nested_" + std::to_string(impl_->depth - 1);
  exec_simple(db_, ("ROLLBACK TO " + name).c_str());
  exec_simple(db_, ("RELEASE " + name).c_str());
  --impl_->depth;
}

long long Connection::execute(std::string_view jet_sql, const std::vector<Variant>& params) {
  if (!db_) not_open();
  sqlite3_stmt* stmt = impl_->cached_jet(db_, jet_sql);
  StatementReset reset(stmt);
  bind_params(stmt, params);
  int rc;
  while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) throw_engine_error(db_, rc);
  if (sqlite3_stmt_readonly(stmt)) return 0;
  // A statement outside a transaction that failed midway was undone whole.
  return sqlite3_changes64(db_);
}

std::unique_ptr<Recordset> Connection::open_schema_tables() {
  if (!db_) not_open();
  auto rs = std::make_unique<Recordset>();
  rs->open(
      "select name as Table_name from sqlite_master where type='table' and name not like "
      "'sqlite!_%' escape '!' order by name",
      *this, CursorType::Static, LockType::ReadOnly, CommandKind::Text);
  return rs;
}

void Connection::attach(Recordset* rs) {
  if (std::find(recordsets_.begin(), recordsets_.end(), rs) == recordsets_.end()) {
    recordsets_.push_back(rs);
  }
}

void Connection::detach(Recordset* rs) {
  recordsets_.erase(std::remove(recordsets_.begin(), recordsets_.end(), rs), recordsets_.end());
}

int Connection::transaction_depth() const { return impl_->depth; }

Transaction::Transaction(Connection& c) : c_(c) {
  c_.begin_trans();
  level_ = c_.transaction_depth();
}

void Transaction::commit() {
  c_.commit_trans();
  done_ = true;
}

Transaction::~Transaction() {
  if (done_) return;
  try {
    // Levels below ours belong to the caller; a level already ended (the
    // connection closed, the engine rolled back) is left alone.
    while (c_.is_open() && c_.transaction_depth() >= level_) c_.rollback_trans();
  } catch (...) {
    // A destructor never throws.
  }
}

}  // namespace riapri::platform::db
