/*
 * Turns a version record into a Windows release name, then picks the name of the programs folder
 * from two such names. The overload taking a source asks it once for each name and hands both to
 * the overload taking two names.
 */
#include "layout/windows_version.h"

#include <cctype>

#include "platform/fs/case_fold.h"

namespace riapri::layout {

std::string windows_version_name(const platform::os::VersionSource& source) {
  // A failing call leaves the record zeroed, so it reads as platform 0.
  platform::os::VersionInfo info{};
  source.get(info);
  // The platform id picks the family, then the minor number (platform 1) or the major number
  // (platform 2) picks the release. An unlisted number gives "", and any other platform id gives
  // "Failed".
  switch (info.platform_id) {
    case 0:
      return "Windows 3.x";
    case 1:
      switch (info.minor) {
        case 0:
          return "Windows 95";
        case 10:
          return info.major == 4 ? "Windows 98 OSR2" : "Windows 98";
        case 90:
          return "Windows Millenium";
        default:
          return "";
      }
    case 2:
      switch (info.major) {
        case 3:
          return "Windows NT 3.51";
        case 4:
          return "Windows NT 4.0";
        case 5:
          return info.minor == 0 ? "Windows 2000" : "Windows XP";
        case 6:
          return info.minor == 1 ? "Windows 7" : "Windows Vista";
        default:
          return "";
      }
    default:
      return "Failed";
  }
}

std::string cartella_programmi(const std::string& first, const std::string& second) {
  if (platform::fs::same_name(first, "WINDOWS VISTA") ||
      platform::fs::same_name(second, "WINDOWS 7"))
    return "Program files";
  return "Programmi";
}

// For example, with major 6 and minor 0 both calls give "Windows Vista", so the first test matches
// and the result is "Program files". With major 5 the result is "Programmi".
std::string cartella_programmi(const platform::os::VersionSource& source) {
  const std::string first = windows_version_name(source);
  const std::string second = windows_version_name(source);
  return cartella_programmi(first, second);
}

}  // namespace riapri::layout
