#pragma once

#include <skarda_kit/host_folder.h>
#include <sonvek_kit/riffbuilder.h>

#include <string>
#include <vector>

namespace game_kit {

// A game folder with the six music folders the program searches, spelled on disk in other letter
// cases than the program asks for them ("_Work/data/MUSIC/NEWWORLD", ...). `folders()` resolves them
// as the resource manager does, in its search order: newworld, AddonWorld, dungeon, menu_men,
// orchestra, then the music folder itself.
class MusicTree {
 public:
  static constexpr int kFolders = 6;

  MusicTree();

  std::vector<std::u16string> folders() const;
  // Writes a file into folder i (0..5) under exactly the given name.
  void put(int folder, const std::string& name, const sonvek_kit::Bytes& bytes);
  void remove(int folder, const std::string& name);
  // A file directly in the game folder, outside every music folder.
  void putAtRoot(const std::string& name, const sonvek_kit::Bytes& bytes);
  std::string root() const { return host.path().string() + "/"; }

 private:
  std::string diskFolder(int folder) const;
  skarda_kit::HostFolder host;
};

}  // namespace game_kit
