#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace game_kit {

// Writes a small compiled menu script: C_MENU and C_MENU_ITEM as the game declares them, instances
// whose initialisers assign the members given, two EXECUTE functions and the video external.
//
// Members are named as the script does ("POSX", "TEXT" for element 0, "ITEMS[3]" for an element).
// "MENU_RAN" counts the runs of MENU_FN_OK; MENU_FN_ARG takes a parameter, so a call without one
// fails; MENU_FN_VIDEO calls the external "apply_options_video".
class MenuScript {
 public:
  struct Instance {
    std::string name;
    std::vector<std::pair<std::string, int32_t>> ints;
    std::vector<std::pair<std::string, std::string>> strings;
    // Members that hold a function's symbol index, by the function's name.
    std::vector<std::pair<std::string, std::string>> functions;
  };

  MenuScript& menu(Instance m);
  MenuScript& item(Instance it);

  std::vector<std::byte> build() const;

 private:
  std::vector<Instance> menus;
  std::vector<Instance> items;
};

// The menus the main window opens by itself ("MENU_MAIN", "MENU_LOG", "MENU_STATUS") and "MENU_X",
// each without items, at "_work/Data/Scripts/_compiled/MENU.DAT" of a game folder.
std::vector<std::byte> windowMenus();
inline constexpr const char* kMenuDat = "_work/Data/Scripts/_compiled/MENU.DAT";

}  // namespace game_kit
