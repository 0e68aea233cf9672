#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/system/vantorsignal.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class Camera;
class Npc;
class World;

// The console's command interpreter: recognises a line against a fixed table of command patterns,
// completes partly typed words (script symbol names too) and runs the commands that act. It reaches
// the game only through the global game object, so it works whether a game runs or not.
class DevConsole {
 public:
  enum CmdType : uint32_t {
    C_None            = 0,
    C_Incomplete      = 1,
    C_Extra           = 2,
    C_Invalid         = 3,
    C_PrintVar        = 4,
    C_SetVar          = 5,
    C_ToggleFrame     = 6,
    C_ToggleShowRay   = 7,
    C_ToggleVobBox    = 8,
    C_ToggleDesktop   = 9,
    C_ToggleTime      = 10,
    C_TimeMultiplyer  = 11,
    C_TimeRealtime    = 12,
    C_CheatFull       = 13,
    C_CheatGod        = 14,
    C_Kill            = 15,
    C_CamAutoswitch   = 16,
    C_CamMode         = 17,
    C_ToggleCamDebug  = 18,
    C_ToggleCamera    = 19,
    C_ToggleInertia   = 20,
    C_ZToggleTimeDemo = 21,
    C_ZTrigger        = 22,
    C_ZUntrigger      = 23,
    C_AiGoTo          = 24,
    C_GoToPos         = 25,
    C_GoToVob         = 26,
    C_GoToWayPoint    = 27,
    C_GoToCamera      = 28,
    C_SetTime         = 29,
    C_Insert          = 30,
    C_PlayAni         = 31,
    C_ToggleGI        = 32,
    C_ToggleVsm       = 33,
    C_ToggleRtsm      = 34,
  };

  // One pattern: words separated by single spaces; "%v", "%c", "%s", "%d" and "%f" stand for arguments.
  struct Cmd {
    std::string_view cmd;
    CmdType type = C_None;
  };

  // What a line was recognised as. The views point into the line or into the script's symbol names.
  struct CmdVal {
    Cmd cmd;
    std::string_view complete;
    bool fullword = false;
    std::array<std::string_view, 4> argv;
    // Words of the line matched whole before an incomplete one. Of two rows that both wait for
    // more, the one that got further wins: "p her" completes the name, not "play".
    size_t words = 0;
  };

  DevConsole();

  // Runs a line; false when it is not a known acting command or the command failed.
  bool exec(std::string_view line);
  // Appends the completion of the line's last partly typed word; true when text was appended.
  bool autoComplete(std::string& line);

  CmdVal recognize(std::string_view line);
  CmdVal isMatch(std::string_view line, const Cmd& row) const;
  // The longest text every script symbol beginning with word agrees on; fullword tells whether
  // that text is a whole name.
  std::string_view completeInstanceName(std::string_view word, bool& fullword) const;

  bool printVariable(World* world, std::string_view name);
  bool setVariable(World* world, std::string_view name, std::string_view value);
  bool setTime(World& world, std::string_view hh, std::string_view mm);
  bool goToVob(World& world, Npc& player, Camera& camera, std::string_view name, size_t n);
  bool addItemOrNpcBySymbolName(World* world, std::string_view name, const Vantor::Vec3& at);

  // Every pattern in the order they are tried.
  static const std::vector<Cmd>& commands();

  Vantor::Signal<void(std::string_view)> print;
  std::vector<Cmd> cmd;

 private:
  bool execCommand(const CmdVal& v);
  bool teleport(Npc& player, const Vantor::Vec3& to);
};
