#pragma once

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/db/connection.h"
#include "platform/db/recordset.h"
#include "platform/fs/path_map.h"
#include "platform/os/error.h"

namespace riapri::platform::db::testing {

// A temporary drive C: with SQLite archives made by the test itself.
class DbFixture : public ::testing::Test {
 protected:
  DbFixture() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "riapri-db-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    root_ = tmpl;
    paths_.map("C:", root_);
  }
  ~DbFixture() override {
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // Creates the archive C:\<name> holding `schema` (SQL run as is).
  void make_archive(const std::string& name, const std::string& schema) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((root_ / name).c_str(), &db), SQLITE_OK);
    char* msg = nullptr;
    const int rc = sqlite3_exec(db, schema.c_str(), nullptr, nullptr, &msg);
    const std::string why = msg ? msg : "";
    sqlite3_free(msg);
    sqlite3_close(db);
    ASSERT_EQ(rc, SQLITE_OK) << why;
  }

  static std::string connection_string(const std::string& name) {
    return "Provider=Microsoft.Jet.OLEDB.4.0;Data Source=C:\\" + name +
           ";Persist Security Info=False";
  }

  // Runs a query on the file through a separate handle; the text of its
  // first column of the first row ("<null>" for Null, "" for no row).
  std::string scalar(const std::string& name, const std::string& sql) {
    sqlite3* db = nullptr;
    sqlite3_open_v2((root_ / name).c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      const auto* t = sqlite3_column_text(s, 0);
      out = t ? reinterpret_cast<const char*>(t) : "<null>";
    } else if (s == nullptr) {
      out = std::string("<error: ") + sqlite3_errmsg(db) + ">";
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
  }

  std::filesystem::path root_;
  fs::PathMap paths_;
};

// The error a call throws (number 0 when it throws none).
inline Error error_of(const std::function<void()>& f) {
  try {
    f();
  } catch (const Error& e) {
    return e;
  }
  return Error(0, "");
}

}  // namespace riapri::platform::db::testing
