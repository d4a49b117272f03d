#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/variant.h"
#include "platform/fs/path_map.h"

struct sqlite3;

namespace riapri::platform::db {

class Recordset;

// How a connection opens its archive (ADO's Mode property): Read never
// writes a byte of the file, for archives that must stay as they are;
// Snapshot reads it as Read does but takes no lock and makes no file beside
// it (no -wal, no -shm), for a file no process holds: a dry run that must
// leave no trace. A file with a journal or WAL beside it is read from a
// private copy with that settled in (SettledCopy), as its next open would
// show it.
enum class Mode { ReadWrite, Read, Snapshot };

// How long a connection waits for a lock another holds, unless told.
inline constexpr int kDefaultBusyTimeoutMs = 5000;

// A connection to one archive (a SQLite file standing in for a Jet file),
// opened from a Jet connection string. Opening checks the workgroup file
// named by "Jet OLEDB:System database" (when given) for the user and
// password, and never creates a database. Released with an open transaction,
// it rolls that transaction back.
class Connection {
 public:
  // `busy_timeout_ms`: see set_busy_timeout_ms().
  explicit Connection(const fs::PathMap& paths, int busy_timeout_ms = kDefaultBusyTimeoutMs);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void set_connection_string(std::string text);
  const std::string& connection_string() const { return connection_string_; }

  // Takes effect at the next open.
  void set_mode(Mode mode) { mode_ = mode; }
  Mode mode() const { return mode_; }

  // Opens with the connection string set before. Throws platform::Error:
  // a missing Data Source (err::kFileNotFound / kPathNotFound), a file that
  // is not a SQLite database, a refused workgroup check, an index that the
  // layer's comparison of text would read wrongly (check_indexes_agree).
  // In Mode::Read the file is opened read-only and nothing is written to it:
  // no journal mode or sync setting is changed.
  void open();
  void open(std::string text) {
    set_connection_string(std::move(text));
    open();
  }

  // Attaches the archive at host path `file` read-only (in Mode::Snapshot
  // without a lock, as the connection's own) under the schema name `schema`,
  // and reads its schema, so that a file that is not a database fails here.
  void attach_read_only(const std::string& file, std::string_view schema);

  // The host path of the archive open on this connection (its private copy
  // when Mode::Snapshot reads one); empty when closed.
  std::string file() const;

  // 1 when open, 0 when closed.
  int state() const { return db_ ? 1 : 0; }
  bool is_open() const { return db_ != nullptr; }

  // Closes the connection, rolling back an open transaction and closing the
  // recordsets opened on it. Throws when it is not open.
  void close();

  // A transaction, or a savepoint inside the one already begun: each
  // begin_trans opens one level, commit_trans and rollback_trans end the
  // innermost. Operations use Transaction below rather than these.
  void begin_trans();
  void commit_trans();
  void rollback_trans();
  bool in_transaction() const { return in_transaction_; }
  // How many levels are open: 0 outside a transaction.
  int transaction_depth() const;

  // Executes one Jet SQL statement, `params` bound to its '?' markers in
  // order. Returns the number of rows changed.
  long long execute(std::string_view jet_sql, const std::vector<Variant>& params = {});

  // The tables schema (query type 20) with the restriction "Table": one row
  // per user table, never views or system tables; column "Table_name".
  std::unique_ptr<Recordset> open_schema_tables();

  // The SQLite handle, for the layer's own recordsets. Null when closed.
  sqlite3* handle() const { return db_; }
  const fs::PathMap& paths() const { return paths_; }

  // Recordsets register so that close() can close them.
  void attach(Recordset* rs);
  void detach(Recordset* rs);

  // How long an operation waits for a lock held by another connection before
  // it fails with a lock error (3218). Takes effect at open.
  void set_busy_timeout_ms(int ms);

  // The layer's own state (statement cache, transaction depth).
  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  const fs::PathMap& paths_;
  std::string connection_string_;
  Mode mode_ = Mode::ReadWrite;
  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  std::vector<Recordset*> recordsets_;
  std::unique_ptr<Impl> impl_;
};

// The one guard for work that is kept all or nothing: begins a transaction,
// or a savepoint when the connection already has one open, and ends that
// level with commit(). Destroyed uncommitted (a failure, an early return),
// it rolls back its own level and any level left open inside it, never the
// caller's. The destructor never throws.
class Transaction {
 public:
  explicit Transaction(Connection& c);
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit();

 private:
  Connection& c_;
  int level_;  // the connection's depth once this level is open
  bool done_ = false;
};

}  // namespace riapri::platform::db
