#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "operation/context.h"
#include "session/commands.h"

namespace riapri::cli {

// What a failed carry-over subcommand names: the company, and each archive it
// works on with its year and host path.
class CarryOverReport {
 public:
  // The archives of `command` for `company`: the archive of `year` (default
  // the new year) for stock-recompute; the closing and the new year's for the
  // others, under `context`'s installation.
  CarryOverReport(const operation::Context& context, session::Command command, int company,
                  std::optional<int> year);

  // True iff the archive the subcommand writes is as it was when the report
  // was made: same presence, size, modification time and SQLite change
  // counter (so no transaction was committed to it).
  bool written_archive_unchanged() const;

  // "company 1: <what>; closing year 2023: PATH; new year 2024: PATH (missing)".
  std::string line(const std::string& what) const;

 private:
  struct Archive {
    int year;
    std::string label;  // "closing year", "new year", "year"
    std::filesystem::path host;
    std::string text;
  };
  struct Stamp {
    bool exists = false;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    std::string counter;
    bool operator==(const Stamp&) const = default;
  };
  Stamp stamp(const std::filesystem::path& file) const;

  platform::fs::Host* host_;
  int company_;
  std::vector<Archive> archives_;  // the written one last
  Stamp before_;
};

}  // namespace riapri::cli
