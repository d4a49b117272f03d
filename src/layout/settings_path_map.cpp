#include "layout/settings.h"

namespace riapri::layout {

// Kept apart from the file reader so that a program that only reads settings
// does not pull in the file-system layer.
platform::fs::PathMap Settings::path_map() const {
  platform::fs::PathMap map = platform::fs::PathMap::from_environment();
  for (const auto& [prefix, host] : drives) map.map(prefix, host);
  return map;
}

}  // namespace riapri::layout
