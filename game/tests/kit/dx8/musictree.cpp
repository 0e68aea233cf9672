/*
 * Creates the music folders in a host folder under one spelling and looks them up under another,
 * so a lookup succeeds only if it ignores letter case. Writing and removing use the disk spelling,
 * while folders() uses the asked one.
 */
#include "musictree.h"

#include "utils/fileutil.h"

#include <filesystem>

namespace game_kit {

namespace {

// Both arrays share one index, which is also the search order, so an entry must be changed in
// both. The last entry stands for the music folder itself.
const char* const kDiskNames[MusicTree::kFolders]      = {"NEWWORLD", "addonworld", "Dungeon",
                                                          "MENU_MEN", "OrChEsTrA",  ""};
const char16_t* const kAskedNames[MusicTree::kFolders] = {u"newworld", u"AddonWorld", u"dungeon",
                                                          u"menu_men", u"orchestra",  nullptr};

}  // namespace

MusicTree::MusicTree() {
  for (int i = 0; i < kFolders; ++i) host.dir(diskFolder(i));
}

std::string MusicTree::diskFolder(int folder) const {
  std::string path = "_Work/data/MUSIC";
  if (kDiskNames[folder][0] != '\0') path += std::string("/") + kDiskNames[folder];
  return path;
}

std::vector<std::u16string> MusicTree::folders() const {
  const std::string r = root();
  // Widens byte by byte, which is right only for an ASCII path.
  const std::u16string root16(r.begin(), r.end());
  std::vector<std::u16string> out;
  for (int i = 0; i < kFolders; ++i) {
    if (kAskedNames[i] != nullptr)
      out.push_back(
          FileUtil::nestedPath(root16, {u"_work", u"Data", u"Music", kAskedNames[i]}, Vantor::Dir::FT_Dir));
    else
      out.push_back(FileUtil::nestedPath(root16, {u"_work", u"Data", u"Music"}, Vantor::Dir::FT_Dir));
  }
  return out;
}

void MusicTree::put(int folder, const std::string& name, const sonvek_kit::Bytes& bytes) {
  host.file(diskFolder(folder) + "/" + name, std::string(bytes.begin(), bytes.end()));
}

void MusicTree::remove(int folder, const std::string& name) {
  // Removing a file that does not exist is no error here.
  std::filesystem::remove(host / (diskFolder(folder) + "/" + name));
}

void MusicTree::putAtRoot(const std::string& name, const sonvek_kit::Bytes& bytes) {
  host.file(name, std::string(bytes.begin(), bytes.end()));
}

}  // namespace game_kit
