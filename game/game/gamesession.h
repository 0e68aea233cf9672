#pragma once

#include "camera.h"
#include "game/dlgchoice.h"
#include "game/worldstatestorage.h"
#include "game/gametime.h"

#include <Vantor/sound/soundeffect.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace Vantor {
class Pixmap;
}

class AiOuputPipe;
class GameScript;
class Npc;
class Serialize;
class SoundFx;
class World;
class WorldView;

// One running game: the world the player is in, the states of the worlds left earlier, the game
// script, the camera and the game's two clocks. Built for a new game or from a save on the loading
// thread, then ticked by the global game object every frame.
class GameSession {
 public:
  // The world clock runs multTime ms per divTime ms of session time.
  static constexpr uint64_t multTime = 14500;
  static constexpr uint64_t divTime  = 1000;
  // The fastest time multiplier the session takes; beyond it the tick arithmetic would wrap.
  static constexpr float maxTimeMultiplyer = 1'000'000.f;

  // A requested world change: the world file and the way point to put the player at.
  struct ChWorld {
    std::string zen;
    std::string wp;
  };

  GameSession();
  // A new game in that world file.
  explicit GameSession(std::string world);
  // A game read from a save.
  explicit GameSession(Serialize& fin);
  GameSession(const GameSession&)            = delete;
  GameSession& operator=(const GameSession&) = delete;
  virtual ~GameSession();

  // Writes the game under its display name with its preview picture.
  void save(Serialize& fout, std::string_view name, const Vantor::Pixmap& preview);
  // The world file a new game was asked for.
  std::string_view startWorld() const { return worldFile; }

  // One game step of dt ms of frame time. May end the session: the caller touches nothing of it
  // afterwards.
  void tick(uint64_t dt);
  void updateAnimation(uint64_t dt);
  // Applies the sound-volume setting to the device the session's sounds play on.
  void setupSettings();

  // The world's player, null without a world or when the world has none: the scripts' AI calls
  // and the window ask it.
  Npc* player();
  WorldView* view() const;
  World* world() { return wrld.get(); }
  Camera* camera() { return cam.get(); }
  // Until sessions build their worlds and cameras, these are put in from outside.
  void setWorld(std::unique_ptr<World>&& w);
  void setCamera(std::unique_ptr<Camera>&& c);
  // The game script of the session's world; null without either.
  GameScript* script() const;

  // Script texts and their speaking times; the empty text and 0 while the session has no script.
  std::string_view messageFromSvm(std::string_view id, int voice) const;
  std::string_view messageByName(std::string_view id) const;
  uint32_t messageTime(std::string_view id) const;

 private:
  std::string worldFile;
  // Destroyed in reverse: the world before the script that its objects call, the camera last.
  std::unique_ptr<Camera> cam;
  std::unique_ptr<GameScript> vm;
  std::unique_ptr<World> wrld;

 public:
  // The player during a world change: a complete save archive of one character under the
  // world name "_", written without a context world.
  class HeroStorage {
   public:
    void save(Npc& npc);
    // Makes the stored character the player of owner at wayPoint; nothing when empty.
    void putToWorld(World& owner, std::string_view wayPoint) const;
    bool isEmpty() const { return storage.empty(); }

    std::vector<uint8_t> storage;
  };

  // The dialogue window's pipe for a conversation of the player with npc; null while none opens.
  AiOuputPipe* openDlgOuput(Npc& player, Npc& npc);
  // The choices that follow the one taken; none without a script.
  std::vector<DlgChoice> updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc);
  // Runs the choice's script function; false without a script to run it.
  bool dialogExec(const DlgChoice& dlg, Npc& player, Npc& npc);
  // Asks for the game to end; the main loop carries it out on its next tick.
  void exitSession() { exitSessionFlg = true; }
  bool isExitRequested() const { return exitSessionFlg; }

  // The world clock (day time), and the session time in ms that effects and animations count in.
  gtime time() const { return wrldTime; }
  void setTime(gtime t);
  uint64_t tickCount() const { return ticks; }
  // 1 is normal speed; negative and not-a-number stop the clock, beyond the maximum it is capped.
  void setTimeMultiplyer(float t);
  uint64_t timeMultiplyer() const { return timeMul; }
  // A world change carried out by the next ticks, once the world file is mounted.
  void changeWorld(std::string_view world, std::string_view wayPoint);
  const ChWorld& pendingWorldChange() const { return chWorld; }
  // The file a change request names and the stem of its loading picture.
  struct WorldChangeNames {
    std::string file;
    std::string stem;
  };
  static WorldChangeNames worldChangeNames(std::string& zen);
  // Runs on the loading thread with the session handed to it; keeps the old world when the new
  // one is not mounted.
  static std::unique_ptr<GameSession> implChangeWorld(std::unique_ptr<GameSession>&& game, std::string_view world,
                                                      std::string_view wayPoint);
  const std::vector<WorldStateStorage>& visited() const { return visitedWorlds; }
  // The stored state of that world, letter case ignored; an empty one when none is stored.
  const WorldStateStorage& findStorage(std::string_view name) const;
  bool isWorldKnown(std::string_view name) const;
  // Hands the current world out, storing its state unless it is known already.
  std::unique_ptr<World> clearWorld();

  // Sound of the session's worlds: effects on the game's device, empty when the device has no
  // source left (logged), and the listener of that device.
  Vantor::SoundEffect loadSound(const SoundFx& fx, bool& looped);
  Vantor::SoundEffect loadSound(const Vantor::Sound& clip);
  void updateListenerPos(const Camera::ListenerPos& lp);

 private:
  void initPerceptions();
  void initScripts(bool firstTime);
  void callScript(std::string_view name);
  // The world keeps copies of the clocks for its objects.
  void pushClocks();

  uint64_t ticks        = 0;
  uint64_t wrldTimePart = 0;
  uint64_t timeMul      = 1000;
  uint64_t timeMulFract = 0;
  gtime wrldTime        = 0;
  std::vector<WorldStateStorage> visitedWorlds;
  ChWorld chWorld;
  bool exitSessionFlg = false;
};
