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

// A connection to one archive (a SQLite file standing in for a Jet file),
// opened from a Jet connection string. Opening checks the workgroup file
// named by "Jet OLEDB:System database" (when given) for the user and
// password, and never creates a database. Released with an open transaction,
// it rolls that transaction back.
class Connection {
 public:
  explicit Connection(const fs::PathMap& paths);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void set_connection_string(std::string text);
  const std::string& connection_string() const { return connection_string_; }

  // Opens with the connection string set before. Throws platform::Error:
  // a missing Data Source (err::kFileNotFound / kPathNotFound), a file that
  // is not a SQLite database, a refused workgroup check.
  void open();
  void open(std::string text) {
    set_connection_string(std::move(text));
    open();
  }

  // 1 when open, 0 when closed.
  int state() const { return db_ ? 1 : 0; }
  bool is_open() const { return db_ != nullptr; }

  // Closes the connection, rolling back an open transaction and closing the
  // recordsets opened on it. Throws when it is not open.
  void close();

  void begin_trans();
  void commit_trans();
  void rollback_trans();
  bool in_transaction() const { return in_transaction_; }

  // Savepoints nested inside the open transaction.
  void savepoint(std::string_view name);
  void release_savepoint(std::string_view name);
  void rollback_to_savepoint(std::string_view name);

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

  // Opens the archive for reading only: nothing the connection does can
  // write a byte of the file or create one beside it (no journal, no hot
  // journal rolled back). Takes effect at open.
  void set_read_only(bool read_only) { read_only_ = read_only; }
  bool read_only() const { return read_only_; }

  // How long an operation waits for a lock held by another connection before
  // it fails with a lock error (3218). Default 5000 ms; takes effect at open.
  void set_busy_timeout_ms(int ms);

  // The layer's own state (statement cache, transaction depth).
  struct Impl;
  Impl& impl() const { return *impl_; }

 private:
  const fs::PathMap& paths_;
  std::string connection_string_;
  sqlite3* db_ = nullptr;
  bool in_transaction_ = false;
  bool read_only_ = false;
  std::vector<Recordset*> recordsets_;
  std::unique_ptr<Impl> impl_;
};

// Begins a transaction and rolls it back on destruction unless committed.
// The destructor never throws.
class Transaction {
 public:
  explicit Transaction(Connection& c) : c_(c) { c_.begin_trans(); }
  ~Transaction();
  Transaction(const Transaction&) = delete;
  Transaction& operator=(const Transaction&) = delete;
  void commit() {
    c_.commit_trans();
    done_ = true;
  }

 private:
  Connection& c_;
  bool done_ = false;
};

}  // namespace riapri::platform::db
