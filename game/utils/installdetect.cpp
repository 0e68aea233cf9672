/*
 * Builds an ordered list of candidate roots and returns the first game folder found to exist below
 * one of them. defaultRoots turns environment values into roots, the constructor stores a list,
 * and detectQ2 walks it, choosing the probe by each root's kind. The order of the list therefore
 * decides which install wins when several exist. defaultRoots assembles paths as 8-bit text and
 * converts them to UTF-16 when they become roots.
 */
#include "utils/installdetect.h"

#include "utils/fileutil.h"
#include "utils/steamlibraries.h"

#include <Vantor/utility/textcodec.h>

#include <cstdlib>
#include <stdexcept>

namespace {

std::u16string utf16(const std::string& s) {
  try {
    return Vantor::TextCodec::toUtf16(s);
  } catch (const std::range_error&) {
    // A folder whose name is not UTF-8 cannot be handed on as a game folder.
    return {};
  }
}

// Later steps append text that starts with '/', so a trailing slash would be doubled. A lone "/"
// is kept.
std::string trimSlash(std::string s) {
  while (s.size() > 1 && s.back() == '/') s.pop_back();
  return s;
}

// Both Steam folders and their library lists can name the same library. Comparing the trimmed text
// keeps one entry, though two different spellings of one folder stay separate.
void addSteam(std::vector<InstallDetect::Root>& roots, const std::string& folder) {
  std::u16string f = utf16(trimSlash(folder));
  if (f.empty()) return;
  for (auto& r : roots)
    if (r.kind == InstallDetect::Root::SteamLibrary && r.folder == f) return;
  roots.push_back({InstallDetect::Root::SteamLibrary, std::move(f)});
}

}  // namespace

InstallDetect::Environment InstallDetect::Environment::fromProcess() {
  Environment env;
  // getenv returns null for an unset variable, and a std::string must not be assigned null.
  if (const char* v = std::getenv("HOME")) env.home = v;
  if (const char* v = std::getenv("WINEPREFIX")) env.winePrefix = v;
  if (const char* v = std::getenv(kRootVariable)) env.userRoot = v;
  return env;
}

InstallDetect::InstallDetect() : InstallDetect(systemRoots()) {}

InstallDetect::InstallDetect(std::vector<Root> roots) : probed(std::move(roots)) {}

std::vector<InstallDetect::Root> InstallDetect::defaultRoots(const Environment& env) {
  std::vector<Root> roots;
  if (!env.userRoot.empty()) {
    std::u16string f = utf16(trimSlash(env.userRoot));
    if (!f.empty()) roots.push_back({Root::ProgramFiles, std::move(f)});
  }
  if (!env.home.empty()) {
    const std::string home = trimSlash(env.home);
    for (const char* steam : {"/.local/share/Steam", "/.steam/steam"}) {
      const std::string base = home + steam;
      addSteam(roots, base);
      for (const std::string& lib : SteamLibraries::read(base + "/steamapps/libraryfolders.vdf"))
        addSteam(roots, lib);
    }
  }
  // A set winePrefix wins over the home folder. Home "/home/u/" alone gives "/home/u/.wine"; with
  // neither set, prefix stays empty and no Wine roots are added.
  std::string prefix = env.winePrefix.empty() && !env.home.empty() ? trimSlash(env.home) + "/.wine"
                                                                   : trimSlash(env.winePrefix);
  if (!prefix.empty()) {
    for (const char* pf : {"/drive_c/Program Files", "/drive_c/Program Files (x86)"}) {
      std::u16string f = utf16(prefix + pf);
      if (!f.empty()) roots.push_back({Root::ProgramFiles, std::move(f)});
    }
  }
  return roots;
}

std::u16string InstallDetect::detectQ2() const {
  for (const Root& r : probed) {
    std::u16string found = r.kind == Root::SteamLibrary ? detectSteam(r.folder) : detectQ2(r.folder);
    if (!found.empty()) return found;
  }
  return {};
}

std::u16string InstallDetect::detectQ2(const std::u16string& pfiles) const {
  if (pfiles.empty()) return {};
  const std::u16string candidates[] = {
      pfiles + u"/Steam/steamapps/common/Morrak II/",
      pfiles + u"/" + kPublisherFolder + u"/Morrak II/",
  };
  for (const auto& c : candidates)
    if (FileUtil::exists(c)) return c;
  return {};
}

std::u16string InstallDetect::detectSteam(const std::u16string& library) {
  if (library.empty()) return {};
  std::u16string c = library + u"/steamapps/common/Morrak II/";
  return FileUtil::exists(c) ? c : std::u16string();
}
