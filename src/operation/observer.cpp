#include "operation/observer.h"

#include "platform/os/error.h"

namespace riapri::operation {

Failure failure_of(const std::exception& e, std::string_view procedure) {
  if (const auto* pe = dynamic_cast<const platform::Error*>(&e))
    return {std::string(procedure), pe->number(), pe->description()};
  return {std::string(procedure), platform::err::kUnspecified, e.what()};
}

}  // namespace riapri::operation
