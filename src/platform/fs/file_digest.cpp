/*
 * Hashes a regular file with libsodium's SHA-256, reading it through the Host in chunks of at most
 * 1 MiB, and spells the 32-byte digest as lowercase hex; any failure gives "".
 */
#include "platform/fs/file_digest.h"

#include <sodium.h>

#include <algorithm>
#include <array>
#include <cstdint>

namespace riapri::platform::fs {

std::string file_sha256(Host& host, const std::filesystem::path& path) {
  // The static runs sodium_init once per process; a negative result makes every call return "".
  static const int ready = sodium_init();
  if (ready < 0) return "";
  const EntryStatus status = host.status(path, true);
  if (!status.is_file()) return "";
  crypto_hash_sha256_state state;
  crypto_hash_sha256_init(&state);
  constexpr std::uint64_t kChunk = std::uint64_t{1} << 20;
  for (std::uint64_t offset = 0; offset < status.size;) {
    // A 2.5 MiB file is read as 1 MiB, 1 MiB, then 0.5 MiB.
    const auto want = static_cast<std::size_t>(std::min(kChunk, status.size - offset));
    const std::string bytes = host.read_bytes(path, offset, want);
    // A file that cannot be read, or that shrank meanwhile, has no digest.
    if (bytes.empty()) return "";
    crypto_hash_sha256_update(&state, reinterpret_cast<const unsigned char*>(bytes.data()),
                              bytes.size());
    offset += bytes.size();
  }
  std::array<unsigned char, crypto_hash_sha256_BYTES> digest{};
  crypto_hash_sha256_final(&state, digest.data());
  static constexpr char kHex[] = "0123456789abcdef";
  std::string text;
  text.reserve(digest.size() * 2);
  for (unsigned char byte : digest) {
    // The high nibble comes first, so byte 0xa3 gives "a3".
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

}  // namespace riapri::platform::fs
