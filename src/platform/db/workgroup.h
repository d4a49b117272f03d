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
// connection string. A successful verification is remembered for the process
// (by stored hash and a keyed fingerprint of the password, never the password
// itself); the file is read on every check.
void check_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password);

// Writes a workgroup file holding one account (the installation generator and
// tests). Overwrites an existing file.
void write_workgroup(const std::filesystem::path& workgroup_file, std::string_view user,
                     std::string_view password);

// The Argon2id hash string of `password` (libsodium's interactive limits), as
// write_workgroup stores it.
std::string hash_workgroup_password(std::string_view password);

// Writes a workgroup file holding one account whose hash was made by
// hash_workgroup_password, so that several files can share one costly hash.
void write_workgroup_hash(const std::filesystem::path& workgroup_file, std::string_view user,
                          const std::string& password_hash);

}  // namespace riapri::platform::db
