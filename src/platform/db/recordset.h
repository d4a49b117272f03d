#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/db/variant.h"

namespace riapri::platform::db {

class Connection;

enum class CursorType { ForwardOnly = 0, Keyset = 1, Dynamic = 2, Static = 3 };
enum class LockType { ReadOnly = 1, Pessimistic = 2, Optimistic = 3 };
enum class CommandKind { Text = 1, Table = 2 };

// A cursor over the result of a statement or over a whole table.
//
// Nothing is read until the first move, field read or record count: a
// recordset opened on a table name or on "select * from T" only to add a row
// reads nothing of T (a missing table or column still fails at open).
// record_count() is exact for keyset and static cursors, -1 for forward-only.
// Updatable cursors (lock other than read-only) write back through the row's
// key (its rowid); only a plain select of one table is updatable, anything
// else refuses writes (3251). add_new()/update() insert only the columns
// assigned; moving saves a pending change, releasing the recordset abandons
// it. Values follow the declared column type: DATE/DATETIME/TIME columns hold
// ISO text and read back as dates; a text assigned to them is read day first
// and one that is not a date is a type mismatch (13); BOOLEAN/BIT/YESNO
// columns hold -1/0 and read back as booleans; Empty and Null are stored as
// NULL in every column.
class Recordset {
 public:
  Recordset();
  ~Recordset();
  Recordset(const Recordset&) = delete;
  Recordset& operator=(const Recordset&) = delete;

  // Opens `source` (Jet SQL text, or a table name for CommandKind::Table) on
  // `conn`, binding `params` to the statement's '?' markers in order. Moves to
  // the first row when there is one. A missing table gives
  // err::kTableNotFound.
  void open(std::string_view source, Connection& conn, CursorType cursor, LockType lock,
            CommandKind kind, std::vector<Variant> params = {});

  int state() const;
  bool is_open() const { return state() == 1; }
  void close();  // throws when not open

  // Moves to the first row; throws err::kNoCurrentRow on an empty result.
  void move_first();
  void move_next();
  bool eof();
  long long record_count();

  // The current row's value of column `name` (without regard to case).
  // Throws err::kNoCurrentRow without a current row, 3265 for an unknown name.
  Variant field(std::string_view name);
  void set_field(std::string_view name, Variant value);

  void add_new();
  // Saves the current (or new) row at once.
  void update();

  std::vector<std::string> column_names();

  // Rows read from the engine so far by this recordset's own statement
  // (write-backs not counted): shows that opening reads nothing.
  long long rows_fetched() const;

  // Called by the connection when it closes.
  void on_connection_closed();

  struct Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

// A statement bound to a connection, executed with no result used.
class Command {
 public:
  void set_active_connection(Connection& c) { conn_ = &c; }
  void set_command_text(std::string text) { text_ = std::move(text); }
  // Throws platform::Error when no connection is bound.
  long long execute(const std::vector<Variant>& params = {});

 private:
  Connection* conn_ = nullptr;
  std::string text_;
};

}  // namespace riapri::platform::db
