#pragma once

#include <array>
#include <string>

#include "layout/installation_layout.h"
#include "operation/context.h"
#include "operation/observer.h"

namespace riapri::archive {

// The procedure name the discovery's failure message shows.
inline constexpr const char* kDiscoveryProcedure = "CONTROLLO_AZIENDE";

// The companies found for the closing year: slot n (1..10) holds company n's
// closing-year archive path (a Windows path), "" when it has none.
struct Companies {
  std::array<std::string, layout::kMaxCompanies + 1> archives;  // slot 0 unused
  // Slot n: why company n could not be looked at (its archive slot stays
  // empty), "" when it could.
  std::array<std::string, layout::kMaxCompanies + 1> trouble;
  // A failure was trapped (and reported) for at least one company.
  bool failed = false;

  bool found(int n) const { return !archives.at(static_cast<std::size_t>(n)).empty(); }
  bool troubled(int n) const { return !trouble.at(static_cast<std::size_t>(n)).empty(); }
  int count() const;
};

// Finds every company n in 1..10 whose closing-year archive under
// `context.installation.base` is an ordinary file. A company whose archive
// cannot be looked up (names differing only in case, a folder on its way
// that cannot be listed) gets its `trouble`, the failure reported through
// `observer` (procedure CONTROLLO_AZIENDE) and `failed` set; the search goes
// on with the next company.
Companies discover_companies(const operation::Context& context, operation::Observer& observer);

}  // namespace riapri::archive
