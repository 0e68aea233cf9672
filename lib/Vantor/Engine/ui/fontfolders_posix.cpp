/*
 * Builds the list of font folders from the environment: the user's data folder, then ~/.fonts,
 * then each entry of the shared data path. A variable set to an empty string counts as unset.
 */
#include "fontfolders.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace Vantor {

std::vector<std::filesystem::path> FontFolders::system() {
  std::vector<std::filesystem::path> dirs;
  const char* home     = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && *dataHome != '\0')
    dirs.emplace_back(std::filesystem::path(dataHome) / "fonts");
  else if (home != nullptr && *home != '\0')
    dirs.emplace_back(std::filesystem::path(home) / ".local/share/fonts");
  if (home != nullptr && *home != '\0') dirs.emplace_back(std::filesystem::path(home) / ".fonts");
  const char* dataDirs = std::getenv("XDG_DATA_DIRS");
  std::string list     = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::size_t from     = 0;
  // Empty entries are skipped: "/a::/b" gives /a/fonts and /b/fonts. A missing colon makes the
  // last entry end at list.size(), so from passes it and the loop stops.
  while (from <= list.size()) {
    const std::size_t to = std::min(list.find(':', from), list.size());
    if (to > from) dirs.emplace_back(std::filesystem::path(list.substr(from, to - from)) / "fonts");
    from = to + 1;
  }
  return dirs;
}

}  // namespace Vantor
