#pragma once

#include "musicplayer/dlscollection.h"
#include "musicplayer/patternlist.h"
#include "musicplayer/reference.h"
#include "musicplayer/style.h"

#include <Vantor/io/rfile.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace Dx8 {

// The player's loader: finds music files in its search folders (ignoring letter case on disk),
// compiles segments and keeps every style and DLS collection it has read, keyed by the exact name
// they were asked for. Not thread-safe: the caller serialises all calls.
class DirectMusic final {
 public:
  using StyleList = std::vector<std::pair<std::u16string, Style>>;
  using DlsList   = std::vector<std::unique_ptr<std::pair<std::u16string, DlsCollection>>>;

  DirectMusic() = default;

  // Folders are searched in the order they were added.
  void addPath(std::u16string folder);

  PatternList load(const char16_t* file);
  const Style& style(const Reference& ref);
  const DlsCollection& dlsCollection(const Reference& ref);
  const DlsCollection& dlsCollection(const std::u16string& file);

  // Whether a file name from a reference or a theme stays inside the folder it is looked up in.
  static bool isContainedName(std::u16string_view name);

 private:
  Vantor::RFile implOpen(const char16_t* file);
  std::vector<uint8_t> readAll(const char16_t* file);

  StyleList styles;
  DlsList dls;
  std::vector<std::u16string> path;
};

}  // namespace Dx8
