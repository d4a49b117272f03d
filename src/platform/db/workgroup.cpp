#include "platform/db/workgroup.h"

#include <sodium.h>
#include <sqlite3.h>

#include <array>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <system_error>
#include <utility>

#include "platform/db/jet_text.h"
#include "platform/db/work_count.h"
#include "platform/os/error.h"
#include "platform/os/translation.h"
#include "platform/os/work_count.h"

namespace riapri::platform::db {
namespace {

// The data-access number for "not a valid account name or password"
// (DB_SEC_E_AUTH_FAILED).
constexpr long kAuthFailed = -2147217843;

// libsodium must be initialised once before any other call.
void init_sodium() {
  static const int rc = sodium_init();
  if (rc < 0) throw Error(err::kUnspecified, tr("the password library could not be initialised"));
}

// A fingerprint of a password under a key drawn once per process, so the cache
// never holds the password nor an unkeyed digest of it.
using Fingerprint = std::array<unsigned char, crypto_generichash_BYTES>;

Fingerprint fingerprint(std::string_view password) {
  static const auto key = [] {
    std::array<unsigned char, crypto_generichash_KEYBYTES> k{};
    randombytes_buf(k.data(), k.size());
    return k;
  }();
  Fingerprint out{};
  crypto_generichash(out.data(), out.size(),
                     reinterpret_cast<const unsigned char*>(password.data()), password.size(),
                     key.data(), key.size());
  return out;
}

// One successful verification: the stored hash string and the password's
// fingerprint. Argon2 verification is a pure function of the two, so the
// answer holds for any file that stores the same hash; the file itself is
// still read on every check, so a changed or removed account is seen.
using CacheKey = std::pair<std::string, Fingerprint>;

std::mutex& cache_mutex() {
  static std::mutex m;
  return m;
}
std::set<CacheKey>& cache() {
  static std::set<CacheKey> c;
  return c;
}

std::string quoted(const std::filesystem::path& p) {
  std::string out = "\"";
  out += p.string();
  out += '"';
  return out;
}

// Closes a SQLite handle and a statement when leaving scope.
struct Db {
  sqlite3* db = nullptr;
  sqlite3_stmt* stmt = nullptr;
  ~Db() {
    sqlite3_finalize(stmt);
    closing(db);
    sqlite3_close(db);
  }
};

// Reads the stored hash of `user`; "" when the user is unknown.
std::string stored_hash(const std::filesystem::path& file, std::string_view user) {
  const std::string where = quoted(file);
  Db h;
  before_open();
  if (sqlite3_open_v2(file.c_str(), &h.db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK)
    throw Error(err::kUnspecified, fill_in(tr("cannot open the workgroup file {1}"), {where}));
  opened(h.db);
  // User names compare as Jet compares them; the key's order is sound for
  // that comparison only while no name holds an accented capital.
  register_jet_text(h.db);
  const char* sql = "select password_hash from accounts where name = ?1";
  const int prc = sqlite3_prepare_v2(h.db, sql, -1, &h.stmt, nullptr);
  if (prc == SQLITE_OK) os::count_work(os::Work::Prepared);
  if (prc == SQLITE_NOTADB)
    throw Error(err::kUnspecified, fill_in(tr("the file {1} is not a workgroup file"), {where}));
  if (prc != SQLITE_OK) {
    const std::string msg = sqlite3_errmsg(h.db);
    if (msg.rfind("no such table", 0) == 0)
      throw Error(err::kUnspecified,
                  fill_in(tr("the workgroup file {1} holds no accounts"), {where}));
    throw Error(err::kUnspecified, fill_in(tr("cannot read the workgroup file {1}"), {where}));
  }
  sqlite3_bind_text(h.stmt, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
  const int rc = sqlite3_step(h.stmt);
  if (rc == SQLITE_DONE) return {};
  if (rc != SQLITE_ROW)
    throw Error(err::kUnspecified, fill_in(tr("cannot read the workgroup file {1}"), {where}));
  const unsigned char* text = sqlite3_column_text(h.stmt, 0);
  return text ? reinterpret_cast<const char*>(text) : std::string();
}

void exec(sqlite3* db, const char* sql, const std::filesystem::path& file) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
    throw Error(err::kPathFileAccess, "cannot write the workgroup file " + quoted(file));
}

}  // namespace

void check_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password) {
  init_sodium();
  const std::string where = quoted(workgroup_file);
  std::error_code ec;
  const auto status = std::filesystem::status(workgroup_file, ec);
  if (ec || !std::filesystem::is_regular_file(status))
    throw Error(err::kUnspecified, fill_in(tr("the workgroup file {1} is missing"), {where}));
  const std::string hash = stored_hash(workgroup_file, user);
  // Neither the user nor the password is named: both are settings that stay
  // out of every message.
  const std::string refused =
      "the " + where + " refuses the account: not a valid account name or password";
  if (hash.empty() || hash.size() >= crypto_pwhash_STRBYTES) throw Error(kAuthFailed, refused);
  CacheKey key{hash, fingerprint(password)};
  {
    std::lock_guard lock(cache_mutex());
    if (cache().count(key)) return;
  }
  char stored[crypto_pwhash_STRBYTES] = {};
  std::memcpy(stored, hash.data(), hash.size());
  if (crypto_pwhash_str_verify(stored, password.data(), password.size()) != 0)
    throw Error(kAuthFailed, refused);

  std::lock_guard lock(cache_mutex());
  cache().insert(std::move(key));
}

std::string hash_workgroup_password(std::string_view password) {
  init_sodium();
  char hash[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(hash, password.data(), password.size(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                        crypto_pwhash_MEMLIMIT_INTERACTIVE) != 0)
    throw Error(err::kUnspecified, "out of memory while hashing a workgroup password");
  return hash;
}

void write_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password) {
  write_workgroup_hash(workgroup_file, user, hash_workgroup_password(password));
}

void write_workgroup_hash(const std::filesystem::path& workgroup_file, std::string_view user,
                          const std::string& password_hash) {
  // Built under a temporary name and renamed over the target, so a failure
  // never leaves a half-written workgroup file.
  // The NOCASE key is ordered alike by this layer and a plain SQLite only
  // while no name holds a letter outside ASCII.
  for (char c : user) {
    if (static_cast<unsigned char>(c) >= 0x80) {
      throw Error(err::kUnspecified, "a workgroup user name must be ASCII");
    }
  }
  std::filesystem::path tmp = workgroup_file;
  tmp += ".tmp";
  std::error_code ec;
  std::filesystem::remove(tmp, ec);
  {
    Db h;
    if (sqlite3_open_v2(tmp.c_str(), &h.db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
        SQLITE_OK)
      throw Error(err::kPathFileAccess,
                  "cannot create the workgroup file " + quoted(workgroup_file));
    exec(h.db,
         "create table accounts(name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL)",
         workgroup_file);
    if (sqlite3_prepare_v2(h.db, "insert into accounts(name, password_hash) values(?1, ?2)", -1,
                           &h.stmt, nullptr) != SQLITE_OK)
      throw Error(err::kPathFileAccess,
                  "cannot write the workgroup file " + quoted(workgroup_file));
    sqlite3_bind_text(h.stmt, 1, user.data(), static_cast<int>(user.size()), SQLITE_STATIC);
    sqlite3_bind_text(h.stmt, 2, password_hash.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(h.stmt) != SQLITE_DONE)
      throw Error(err::kPathFileAccess,
                  "cannot write the workgroup file " + quoted(workgroup_file));
  }
  std::filesystem::rename(tmp, workgroup_file, ec);
  if (ec) {
    std::filesystem::remove(tmp, ec);
    throw Error(err::kPathFileAccess, "cannot write the workgroup file " + quoted(workgroup_file));
  }
}

}  // namespace riapri::platform::db
