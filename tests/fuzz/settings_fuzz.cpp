// Fuzz target: layout::Settings::read_file on arbitrary file contents, with
// a password line of a known value put in the middle. A file is either read
// or refused with platform::Error; a refusal never shows the password; a
// file read gives the same settings when they are written back as
// "key = value" lines and read again.

#include <stdlib.h>
#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include "fuzz/fuzz_main.h"
#include "layout/settings.h"
#include "platform/fs/host.h"
#include "platform/os/error.h"

namespace {

namespace stdfs = std::filesystem;
using riapri::layout::Settings;

constexpr std::string_view kPassword = "Pw-9fQ2xZ7kT";

struct Scratch {
  stdfs::path folder;
  stdfs::path file;
  std::unique_ptr<riapri::platform::fs::Host> host = riapri::platform::fs::make_host();
};

void remove_scratch();

Scratch& scratch() {
  static Scratch s = [] {
    Scratch out;
    std::string tmpl = (stdfs::temp_directory_path() / "riapri-settings-fuzz-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) {
      std::perror("mkdtemp");
      std::abort();
    }
    out.folder = tmpl;
    out.file = out.folder / "riapri.conf";
    std::atexit(remove_scratch);
    return out;
  }();
  return s;
}

void remove_scratch() {
  std::error_code ec;
  stdfs::remove_all(scratch().folder, ec);
}

// Reads `text` as a settings file: "" and the settings, or why it was refused.
std::string read(const std::string& text, Settings& settings) {
  Scratch& s = scratch();
  {
    std::ofstream out(s.file, std::ios::binary | std::ios::trunc);
    out << text;
  }
  chmod(s.file.c_str(), 0600);
  try {
    settings.read_file(*s.host, s.file);
    return "";
  } catch (const riapri::platform::Error& e) {
    const std::string why = e.description();
    return why.empty() ? "(an error without a text)" : why;
  }
}

std::string written(const Settings& s) {
  std::string text = "jet_user = " + s.jet_user + "\njet_password = " + s.jet_password + "\n";
  for (const auto& [prefix, folder] : s.drives) text += "drive." + prefix + " = " + folder + "\n";
  if (s.closing_year) text += "closing_year = " + std::to_string(*s.closing_year) + "\n";
  return text;
}

bool same(const Settings& a, const Settings& b) {
  return a.jet_user == b.jet_user && a.jet_password == b.jet_password && a.drives == b.drives &&
         a.closing_year == b.closing_year;
}

std::string check(std::string_view input) {
  // The password line goes where the input's first byte says, at a line's end.
  std::size_t cut = input.empty() ? 0 : static_cast<unsigned char>(input[0]) * input.size() / 256;
  const std::size_t eol = input.find('\n', cut);
  cut = eol == std::string_view::npos ? input.size() : eol + 1;
  const std::string text = std::string(input.substr(0, cut)) +
                           "\njet_password = " + std::string(kPassword) + "\n" +
                           std::string(input.substr(cut));
  Settings settings;
  std::string refused;
  try {
    refused = read(text, settings);
  } catch (const std::exception& e) {
    return std::string("not a platform::Error: ") + e.what();
  }
  if (!refused.empty()) {
    if (refused.find(kPassword) != std::string::npos &&
        input.find(kPassword) == std::string_view::npos) {
      return "the refusal shows the password: " + refused;
    }
    return "";
  }
  Settings again;
  const std::string text_again = written(settings);
  if (const std::string why = read(text_again, again); !why.empty()) {
    return "written back, refused: " + why + "\n" + text_again;
  }
  if (!same(settings, again)) return "written back, read otherwise:\n" + text_again;
  return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  riapri::fuzz::require(check(input), input);
  return 0;
}
