// Longer than most files on purpose: one class, the recordset over the
// engine (cursor types, locks, the current row, its edits, add and update),
// whose parts share its one statement and its row state.

#include "platform/db/recordset.h"

#include <sqlite3.h>

#include <algorithm>
#include <cctype>
#include <unordered_map>

#include "platform/db/connection.h"
#include "platform/db/engine.h"
#include "platform/db/jet_sql.h"
#include "platform/db/sql_scan.h"
#include "platform/db/text.h"
#include "platform/os/error.h"

namespace riapri::platform::db {
namespace {

constexpr const char* kRowidColumn = "riapri_rowid__";

[[noreturn]] void no_current_row() {
  throw Error(err::kNoCurrentRow,
              "either BOF or EOF is true, or the current record has been deleted");
}

[[noreturn]] void closed() {
  throw Error(err_db::kObjectClosed, "operation is not allowed when the recordset is closed");
}

}  // namespace

struct Recordset::Impl {
  Connection* conn = nullptr;
  CursorType cursor = CursorType::ForwardOnly;
  sqlite3_stmt* stmt = nullptr;

  // Result columns (the carried rowid column excluded).
  std::vector<std::string> names;
  std::vector<std::string> upper_names;
  std::vector<ColumnKind> kinds;
  std::vector<std::string> origin;  // base column, empty for an expression
  // Column index by the name as callers spell it, filled at each name's
  // first use: a repeated field read neither upper-cases nor scans. A row
  // is usually read or written field by field in the same order each time,
  // so the name after the last one looked up is tried before any hashing.
  struct NameSlot {
    std::string name;
    int col;
  };
  std::vector<NameSlot> name_seq;  // names in order of first use
  TextMap<std::size_t> slot_of;    // name -> its place in name_seq
  std::size_t next_slot = 0;
  int rowid_col = -1;  // index of the carried rowid in stmt
  std::string table;   // base table when updatable
  bool updatable = false;

  // Materialised rows (keyset, static, dynamic).
  bool loaded = false;
  std::vector<std::vector<Variant>> rows;
  std::vector<sqlite3_int64> rowids;
  std::size_t pos = 0;
  bool has_position_rowid = false;  // a row added before loading
  sqlite3_int64 position_rowid = 0;

  // The streamed row (forward-only), and the row after it: reading one row
  // ahead lets the statement reach its end, and so release its read lock on
  // the file, as soon as the last row is current. A cursor left open on its
  // last row (an aggregate) then blocks no other connection's writes.
  bool started = false;
  bool at_end = false;
  std::vector<Variant> current;
  sqlite3_int64 current_rowid = 0;
  bool has_ahead = false;
  std::vector<Variant> ahead;
  sqlite3_int64 ahead_rowid = 0;

  // Pending changes of the current row, or of a new row after add_new():
  // the value of each column (meaningful where `edited`), and the columns
  // assigned. The slots are reused from row to row.
  bool adding = false;
  std::vector<Stored> edit_value;
  std::vector<char> edited;
  std::vector<int> edited_cols;

  // Write statements by the columns they assign (sorted), and the read-back
  // statement. They belong to the connection's cache and are valid while its
  // generation is `stmt_generation`.
  struct WriteStatement {
    std::vector<int> cols;
    sqlite3_stmt* stmt;
  };
  std::vector<WriteStatement> inserts;
  std::vector<WriteStatement> updates;
  sqlite3_stmt* read_back_stmt = nullptr;
  std::uint64_t stmt_generation = 0;

  long long fetched = 0;

  ~Impl() { sqlite3_finalize(stmt); }

  bool forward_only() const { return cursor == CursorType::ForwardOnly; }

  sqlite3* db() const { return conn->handle(); }

  // Steps the statement once; false at its end.
  bool step_row(std::vector<Variant>& row, sqlite3_int64& rowid) {
    const int rc = sqlite3_step(stmt);
    if (rc == SQLITE_DONE) {
      // Ends the statement's read of the file.
      sqlite3_reset(stmt);
      return false;
    }
    if (rc != SQLITE_ROW) {
      sqlite3_reset(stmt);
      throw_engine_error(db(), rc);
    }
    ++fetched;
    row.clear();
    row.reserve(names.size());
    for (std::size_t c = 0; c < names.size(); ++c) {
      row.push_back(read_column(stmt, static_cast<int>(c), kinds[c]));
    }
    rowid = rowid_col >= 0 ? sqlite3_column_int64(stmt, rowid_col) : 0;
    return true;
  }

  void ensure_loaded() {
    if (forward_only()) {
      if (!started) {
        started = true;
        has_ahead = step_row(ahead, ahead_rowid);
        stream_next();
      }
      return;
    }
    if (loaded) return;
    std::vector<Variant> row;
    sqlite3_int64 rowid = 0;
    while (step_row(row, rowid)) {
      rows.push_back(std::move(row));
      row = {};
      rowids.push_back(rowid);
    }
    loaded = true;
    if (has_position_rowid) {
      auto it = std::find(rowids.begin(), rowids.end(), position_rowid);
      if (it != rowids.end()) pos = static_cast<std::size_t>(it - rowids.begin());
      has_position_rowid = false;
    }
  }

  void stream_next() {
    if (!has_ahead) {
      at_end = true;
      return;
    }
    current.swap(ahead);
    current_rowid = ahead_rowid;
    at_end = false;
    has_ahead = step_row(ahead, ahead_rowid);
  }

  bool at_eof() {
    ensure_loaded();
    return forward_only() ? at_end : pos >= rows.size();
  }

  std::vector<Variant>& row_values() {
    if (at_eof()) no_current_row();
    return forward_only() ? current : rows[pos];
  }

  sqlite3_int64 row_id() {
    if (at_eof()) no_current_row();
    return forward_only() ? current_rowid : rowids[pos];
  }

  int column(std::string_view name) {
    if (next_slot >= name_seq.size()) next_slot = 0;
    if (next_slot < name_seq.size() && name_seq[next_slot].name == name) {
      return name_seq[next_slot++].col;
    }
    auto hit = slot_of.find(name);
    if (hit != slot_of.end()) {
      next_slot = hit->second + 1;
      return name_seq[hit->second].col;
    }
    const std::string u = to_upper(name);
    for (std::size_t c = 0; c < upper_names.size(); ++c) {
      if (upper_names[c] == u) {
        // Bounded: a caller spelling names in ever new ways cannot grow it.
        if (name_seq.size() >= 1024) {
          name_seq.clear();
          slot_of.clear();
        }
        slot_of.emplace(std::string(name), name_seq.size());
        name_seq.push_back({std::string(name), static_cast<int>(c)});
        next_slot = name_seq.size();
        return static_cast<int>(c);
      }
    }
    throw Error(err_db::kItemNotFound, "item cannot be found in the collection: no field named '" +
                                           std::string(name) + "'");
  }

  bool has_edits() const { return !edited_cols.empty(); }

  void set_edit(int c, Stored v) {
    const auto k = static_cast<std::size_t>(c);
    edit_value[k] = std::move(v);
    if (!edited[k]) {
      edited[k] = 1;
      edited_cols.push_back(c);
    }
  }

  const Stored* edit_of(int c) const {
    const auto k = static_cast<std::size_t>(c);
    return edited[k] ? &edit_value[k] : nullptr;
  }

  void clear_edits() {
    for (int c : edited_cols) edited[static_cast<std::size_t>(c)] = 0;
    edited_cols.clear();
  }

  // Drops the statements kept from an earlier generation of the cache.
  void check_statements() {
    const std::uint64_t g = conn->impl().generation;
    if (g == stmt_generation) return;
    inserts.clear();
    updates.clear();
    read_back_stmt = nullptr;
    stmt_generation = g;
  }

  // The statement of `list` for the assigned columns (sorted first), built
  // by `make` from them at the first use of that set of columns.
  template <typename Make>
  sqlite3_stmt* write_statement(std::vector<WriteStatement>& list, Make make) {
    std::sort(edited_cols.begin(), edited_cols.end());
    for (const WriteStatement& w : list) {
      if (w.cols == edited_cols) return w.stmt;
    }
    sqlite3_stmt* s = conn->impl().cached(db(), make());
    check_statements();  // preparing may have emptied the cache
    if (list.size() >= 32) list.clear();
    list.push_back({edited_cols, s});
    return s;
  }

  // The row `rowid` of the base table, as this recordset's columns.
  std::vector<Variant> read_back(sqlite3_int64 rowid) {
    check_statements();
    if (!read_back_stmt) {
      std::string sql = "SELECT ";
      for (std::size_t c = 0; c < origin.size(); ++c) {
        if (c) sql += ", ";
        sql += origin[c].empty() ? std::string("NULL") : quote_identifier(origin[c]);
      }
      sql += " FROM " + quote_identifier(table) + " WHERE rowid = ?";
      sqlite3_stmt* prepared = conn->impl().cached(db(), sql);
      check_statements();
      read_back_stmt = prepared;
    }
    sqlite3_stmt* s = read_back_stmt;
    StatementReset reset(s);
    sqlite3_bind_int64(s, 1, rowid);
    const int rc = sqlite3_step(s);
    std::vector<Variant> row(origin.size(), Variant::null());
    if (rc == SQLITE_ROW) {
      for (std::size_t c = 0; c < origin.size(); ++c) {
        row[c] = read_column(s, static_cast<int>(c), kinds[c]);
      }
    } else if (rc != SQLITE_DONE) {
      throw_engine_error(db(), rc);
    }
    return row;
  }

  void insert_row() {
    check_statements();
    sqlite3_stmt* s = write_statement(inserts, [this] {
      std::string sql = "INSERT INTO " + quote_identifier(table);
      if (edited_cols.empty()) return sql + " DEFAULT VALUES";
      std::string cols, marks;
      for (int c : edited_cols) {
        if (!cols.empty()) {
          cols += ", ";
          marks += ", ";
        }
        cols += quote_identifier(origin[static_cast<std::size_t>(c)]);
        marks += "?";
      }
      return sql + " (" + cols + ") VALUES (" + marks + ")";
    });
    sqlite3_int64 rowid = 0;
    {
      StatementReset reset(s);
      int k = 1;
      // The pending values outlive the step: bound where they are.
      for (int c : edited_cols) {
        bind_stored(s, k++, edit_value[static_cast<std::size_t>(c)], Binding::InPlace);
      }
      const int rc = sqlite3_step(s);
      if (rc != SQLITE_DONE) throw_engine_error(db(), rc);
      rowid = sqlite3_last_insert_rowid(db());
    }
    adding = false;
    clear_edits();
    if (forward_only()) {
      current = read_back(rowid);
      current_rowid = rowid;
      started = true;
      at_end = false;
      return;
    }
    if (!loaded) {
      // Nothing read yet: the row is read with the others when first needed.
      has_position_rowid = true;
      position_rowid = rowid;
      return;
    }
    rows.push_back(read_back(rowid));
    rowids.push_back(rowid);
    pos = rows.size() - 1;
  }

  void update_row() {
    const sqlite3_int64 rowid = row_id();
    check_statements();
    sqlite3_stmt* s = write_statement(updates, [this] {
      std::string sql = "UPDATE " + quote_identifier(table) + " SET ";
      bool first = true;
      for (int c : edited_cols) {
        if (!first) sql += ", ";
        first = false;
        sql += quote_identifier(origin[static_cast<std::size_t>(c)]) + " = ?";
      }
      return sql + " WHERE rowid = ?";
    });
    {
      StatementReset reset(s);
      int k = 1;
      // The pending values outlive the step: bound where they are.
      for (int c : edited_cols) {
        bind_stored(s, k++, edit_value[static_cast<std::size_t>(c)], Binding::InPlace);
      }
      sqlite3_bind_int64(s, k, rowid);
      const int rc = sqlite3_step(s);
      if (rc != SQLITE_DONE) throw_engine_error(db(), rc);
      if (sqlite3_changes(db()) == 0) {
        throw Error(err_db::kRowGone, "the row to update can no longer be found");
      }
    }
    clear_edits();
    row_values() = read_back(rowid);
  }

  void save() {
    if (adding) {
      insert_row();
    } else if (has_edits()) {
      update_row();
    }
  }
};

Recordset::Recordset() = default;

Recordset::~Recordset() {
  if (impl_ && impl_->conn) impl_->conn->detach(this);
  // A pending add_new() or edit is abandoned.
}

int Recordset::state() const { return impl_ && impl_->stmt ? 1 : 0; }

void Recordset::open(std::string_view source, Connection& conn, CursorType cursor, LockType lock,
                     CommandKind kind, std::vector<Variant> params) {
  if (is_open()) {
    throw Error(err_db::kObjectOpen, "operation is not allowed when the recordset is open");
  }
  if (!conn.is_open()) {
    throw Error(err_db::kNoConnection, "the connection cannot be used: it is closed");
  }
  auto impl = std::make_unique<Impl>();
  impl->conn = &conn;
  impl->cursor = cursor;

  std::string sql;
  if (kind == CommandKind::Table) {
    std::string name = trim(source);
    if (name.size() >= 2 && name.front() == '[' && name.back() == ']') {
      name = name.substr(1, name.size() - 2);
    }
    if (name.empty()) throw Error(err::kTableNotFound, "no table name given");
    sql = "SELECT * FROM " + quote_identifier(name);
  } else {
    sql = conn.impl().translated(source);
  }

  // An updatable cursor carries each row's rowid, so that a change is
  // written back to exactly that row. Only a plain select of one table
  // qualifies; anything else stays read-only.
  bool with_rowid = false;
  if (lock != LockType::ReadOnly) {
    const auto words = top_level_words(sql);
    bool simple = !words.empty() && words.front().first == "select";
    std::size_t from_at = std::string::npos;
    for (const auto& [w, at] : words) {
      if (w == "distinct" || w == "group" || w == "union" || w == "intersect" || w == "except" ||
          w == "join" || w == "having" || w == "with") {
        simple = false;
      }
      if (w == "from" && from_at == std::string::npos) from_at = at;
    }
    if (simple && from_at != std::string::npos) {
      std::string augmented = sql;
      augmented.insert(from_at, std::string(", rowid AS ") + kRowidColumn + " ");
      try {
        impl->stmt = prepare(conn.handle(), augmented, true);
        with_rowid = true;
      } catch (const Error&) {
        // Falls back to the statement as given (read-only) below, which
        // reports its own error if it has one.
      }
    }
  }
  if (!impl->stmt) impl->stmt = prepare(conn.handle(), sql, true);
  // Binding and describing the columns do not step the statement: nothing is
  // read before the first move, field read or count.
  bind_params(impl->stmt, params);

  const int n = sqlite3_column_count(impl->stmt) - (with_rowid ? 1 : 0);
  if (with_rowid) impl->rowid_col = n;
  std::string base;
  bool single_table = with_rowid;
  for (int c = 0; c < n; ++c) {
    const char* name = sqlite3_column_name(impl->stmt, c);
    impl->names.emplace_back(name ? name : "");
    impl->upper_names.push_back(to_upper(impl->names.back()));
    impl->kinds.push_back(kind_of_declared_type(sqlite3_column_decltype(impl->stmt, c)));
    const char* tab = sqlite3_column_table_name(impl->stmt, c);
    const char* col = sqlite3_column_origin_name(impl->stmt, c);
    const char* dbn = sqlite3_column_database_name(impl->stmt, c);
    if (!tab || !col || !dbn || std::string_view(dbn) != "main") {
      single_table = false;
      impl->origin.emplace_back();
      continue;
    }
    if (base.empty()) base = tab;
    if (to_upper(base) != to_upper(tab)) single_table = false;
    impl->origin.emplace_back(col);
  }
  impl->edit_value.resize(impl->origin.size());
  impl->edited.assign(impl->origin.size(), 0);
  impl->updatable = single_table && !base.empty();
  impl->table = base;

  impl_ = std::move(impl);
  conn.attach(this);
}

void Recordset::close() {
  if (!is_open()) closed();
  if (impl_->conn) impl_->conn->detach(this);
  impl_.reset();
}

void Recordset::on_connection_closed() { impl_.reset(); }

void Recordset::move_first() {
  if (!is_open()) closed();
  impl_->save();
  if (impl_->forward_only()) {
    if (impl_->started) {
      // Reads the result again from its start.
      sqlite3_reset(impl_->stmt);
      impl_->started = false;
      impl_->has_ahead = false;
    }
    impl_->ensure_loaded();
    if (impl_->at_end) no_current_row();
    return;
  }
  impl_->ensure_loaded();
  if (impl_->rows.empty()) no_current_row();
  impl_->pos = 0;
}

void Recordset::move_next() {
  if (!is_open()) closed();
  impl_->save();
  if (impl_->at_eof()) no_current_row();
  if (impl_->forward_only()) {
    impl_->stream_next();
  } else {
    ++impl_->pos;
  }
}

bool Recordset::eof() {
  if (!is_open()) closed();
  return impl_->at_eof();
}

long long Recordset::record_count() {
  if (!is_open()) closed();
  if (impl_->forward_only()) return -1;
  impl_->ensure_loaded();
  return static_cast<long long>(impl_->rows.size());
}

Variant Recordset::field(std::string_view name) {
  if (!is_open()) closed();
  const int c = impl_->column(name);
  const Stored* edit = impl_->edit_of(c);
  if (impl_->adding) {
    return edit ? from_stored(*edit, impl_->kinds[static_cast<std::size_t>(c)]) : Variant::null();
  }
  const auto& row = impl_->row_values();
  if (edit) return from_stored(*edit, impl_->kinds[static_cast<std::size_t>(c)]);
  return row[static_cast<std::size_t>(c)];
}

void Recordset::set_field(std::string_view name, Variant value) {
  if (!is_open()) closed();
  const int c = impl_->column(name);
  if (!impl_->updatable) {
    throw Error(err_db::kNotUpdatable,
                "the recordset cannot be updated: it is read-only or not a select of one table");
  }
  if (!impl_->adding) (void)impl_->row_values();  // needs a current row
  impl_->set_edit(c, to_stored(value, impl_->kinds[static_cast<std::size_t>(c)]));
}

void Recordset::add_new() {
  if (!is_open()) closed();
  if (!impl_->updatable) {
    throw Error(err_db::kNotUpdatable,
                "the recordset cannot be updated: it is read-only or not a select of one table");
  }
  impl_->save();
  impl_->adding = true;
  impl_->clear_edits();
}

void Recordset::update() {
  if (!is_open()) closed();
  impl_->save();
}

std::vector<std::string> Recordset::column_names() {
  if (!is_open()) closed();
  return impl_->names;
}

long long Recordset::rows_fetched() const { return impl_ ? impl_->fetched : 0; }

long long Command::execute(const std::vector<Variant>& params) {
  if (!conn_) throw Error(err_db::kNoConnection, "the command has no active connection");
  return conn_->execute(text_, params);
}

}  // namespace riapri::platform::db
