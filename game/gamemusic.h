#pragma once

#include <cstdint>

// The program's one music director: the world, the menus and the main window post their themes to
// it. It follows the settings from the moment it exists; until a music provider plays them, themes
// are taken and dropped.
class GameMusic final {
 public:
  // The fixed themes the program asks for by name.
  enum Music : uint8_t {
    SysLoading = 0,
  };

  GameMusic();
  ~GameMusic();
  GameMusic(const GameMusic&)            = delete;
  GameMusic& operator=(const GameMusic&) = delete;

  static GameMusic& inst();

  void setMusic(Music m);
  void stopMusic();

  // Whether themes are played; the video window switches it off for a run of videos. Kept here
  // until a provider takes it over.
  void setEnabled(bool e) { enabled = e; }
  bool isEnabled() const { return enabled; }

 private:
  void setupSettings();

  static GameMusic* instance;
  bool enabled = true;
};
