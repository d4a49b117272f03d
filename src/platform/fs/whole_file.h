#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "platform/fs/path_map.h"

namespace riapri::platform::fs {

// How a text file's characters are written.
enum class TextEncoding {
  Windows1252,  // as the product's own files (the log)
  Utf8WithBom,  // UTF-8 after a byte-order mark: read right by Notepad and Linux alike
};

// Writes `utf8_text` as the whole content of the file at Windows path `path`,
// in `encoding` with each "\n" written as CR LF. The text goes to a
// temporary name in the same folder, is synced and then renamed over the
// target, so a crash leaves the old file or the new one. Throws
// platform::Error when the folder is missing or a write fails.
// The bytes of `utf8_text` as write_whole_text_file writes them.
std::string text_file_bytes(std::string_view utf8_text, TextEncoding encoding);

// Writes `bytes` as the whole content of the host file `target` as
// write_whole_text_file does; failures name `shown`.
void replace_whole_file(const std::filesystem::path& target, std::string_view bytes,
                        std::string_view shown);

void write_whole_text_file(const PathMap& paths, std::string_view path, std::string_view utf8_text,
                           TextEncoding encoding = TextEncoding::Windows1252);

}  // namespace riapri::platform::fs
