/*
 * Turns a caught exception into what operations report: a Failure, a bare description or a
 * numbered error text. Each one takes the number and description from a platform::Error when the
 * dynamic cast finds one, and otherwise falls back to what().
 */
#include "operation/observer.h"

#include "platform/os/error.h"
#include "platform/os/translation.h"

namespace riapri::operation {

Failure failure_of(const std::exception& e, std::string_view procedure) {
  if (const auto* pe = dynamic_cast<const platform::Error*>(&e))
    return {std::string(procedure), pe->number(), pe->description()};
  // Any other exception has no number of its own, so it is given the unspecified one.
  return {std::string(procedure), platform::err::kUnspecified, e.what()};
}

std::string error_description(const std::exception& e) {
  const auto* pe = dynamic_cast<const platform::Error*>(&e);
  return pe ? pe->description() : std::string(e.what());
}

std::string error_text(const std::exception& e) {
  const auto* pe = dynamic_cast<const platform::Error*>(&e);
  return pe ? fill_in(tr("Error {1} ({2})"), {std::to_string(pe->number()), pe->description()})
            : std::string(e.what());
}

}  // namespace riapri::operation
