#include "platform/fs/dos_attributes.h"

#include <sys/xattr.h>

#include <cstring>

namespace riapri::platform::fs {
namespace {

std::optional<std::uint32_t> parse_hex_text(std::string_view text) {
  if (text.size() < 3 || text[0] != '0' || (text[1] != 'x' && text[1] != 'X')) return std::nullopt;
  std::uint32_t value = 0;
  std::size_t digits = 0;
  for (char c : text.substr(2)) {
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return std::nullopt;
    }
    if (++digits > 8) return std::nullopt;
    value = value << 4 | static_cast<std::uint32_t>(d);
  }
  if (digits == 0) return std::nullopt;
  return value;
}

// Little-endian fields of the binary record, aligned as NDR aligns them.
class Reader {
 public:
  Reader(std::string_view data, std::size_t pos) : data_(data), pos_(pos) {}
  std::optional<std::uint32_t> u16() { return read(2); }
  std::optional<std::uint32_t> u32() { return read(4); }

 private:
  std::optional<std::uint32_t> read(std::size_t size) {
    pos_ = (pos_ + size - 1) / size * size;
    if (pos_ + size > data_.size()) return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t k = 0; k < size; ++k) {
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + k])) << (8 * k);
    }
    pos_ += size;
    return v;
  }
  std::string_view data_;
  std::size_t pos_;
};

// The attributes of the binary record that follows the text and its NUL:
// a version, the same number again as the selector of the record's form,
// then the fields of that form.
std::optional<std::uint32_t> parse_binary(std::string_view value, std::size_t after_text) {
  Reader r(value, after_text);
  const auto version = r.u16();
  const auto level = r.u16();
  if (!version || !level || *version != *level) return std::nullopt;
  switch (*version) {
    case 0xFFFF:  // compatibility form: the attributes alone
    case 1:       // attributes first
      return r.u32();
    case 2:  // flags, then attributes
    case 3:
    case 4:
    case 5:  // valid-field flags, then attributes
      if (!r.u32()) return std::nullopt;
      return r.u32();
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<std::uint32_t> parse_dos_attributes(std::string_view value) {
  const std::size_t nul = value.find('\0');
  const auto text = parse_hex_text(value.substr(0, nul));
  if (nul == std::string_view::npos || nul + 1 >= value.size()) return text;
  // The binary record is authoritative when it reads; its text copy is a
  // courtesy to older readers.
  if (const auto binary = parse_binary(value, nul + 1)) return binary;
  return text;
}

std::uint32_t read_dos_attributes(const std::filesystem::path& host_path) {
  char buffer[256];
  const ssize_t n = lgetxattr(host_path.c_str(), kDosAttribXattr, buffer, sizeof buffer);
  if (n <= 0) return 0;
  return parse_dos_attributes(std::string_view(buffer, static_cast<std::size_t>(n))).value_or(0);
}

}  // namespace riapri::platform::fs
