#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace riapri::platform::db {

// Checks a user and password against a workgroup file: a SQLite file with
// accounts(name TEXT PRIMARY KEY COLLATE NOCASE, password_hash TEXT NOT NULL),
// the hash an Argon2id string of libsodium's crypto_pwhash_str. Throws
// platform::Error when the file is missing or unreadable, the user is unknown
// or the password does not verify; the error names neither the password nor a
// connection string. A successful check is remembered for the process.
void check_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password);

// Writes a workgroup file holding one account (the installation generator and
// tests). Overwrites an existing file.
void write_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password);

}  // namespace riapri::platform::db
