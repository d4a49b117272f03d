#pragma once

#include <optional>
#include <string>
#include <vector>

#include "operation/context.h"
#include "operation/refusal.h"
#include "verify/verification.h"

namespace riapri::session {

// What `verify` checks: every company with an archive of either year, or
// company `company` alone; or, when there is none, the refusal (NothingToDo)
// whose text is the one line saying so, the same for the window and the
// command line.
struct VerifyScope {
  std::vector<int> companies;
  std::optional<operation::Refusal> refusal;
};
VerifyScope verify_scope(const operation::Context& context, std::optional<int> company);

// The verification of `scope`'s companies (scope.refusal is empty) and
// its report as text; reads only.
struct VerifyResult {
  int status = 2;  // exit status: 0 every check holds, 1 one fails or an archive is missing
  verify::Verification verification;
  std::string text;
};
VerifyResult verify_installation(const operation::Context& context, const VerifyScope& scope);

}  // namespace riapri::session
