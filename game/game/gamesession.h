#pragma once

#include "camera.h"
#include "game/questlog.h"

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

// One running game. Holds, for now, the player carried between worlds and whatever world and
// camera were put into it; it builds no world of its own yet, so its steps do nothing.
class GameSession {
 public:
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

  void tick(uint64_t /*dt*/) {}
  void updateAnimation(uint64_t /*dt*/) {}
  // Applies the sound volume to the session's own sound device, once the session has one.
  void setupSettings() {}

  Npc* player() { return pl; }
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

  // The player character: none until a world places one (set directly where no world exists yet).
  Npc* pl = nullptr;

  // The quest log of the session, shown by the log menu.
  QuestLog& journal() { return quests; }
  const QuestLog& journal() const { return quests; }

 private:
  std::string worldFile;
  std::unique_ptr<World> wrld;
  std::unique_ptr<Camera> cam;
  QuestLog quests;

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
  // Asks for the game to end; the main loop carries it out on its next tick.
  void exitSession() { exitRequested = true; }
  bool isExitRequested() const { return exitRequested; }

  // Sound of the session's worlds: effects on the game's device, empty when the device has no
  // source left (logged), and the listener of that device.
  Vantor::SoundEffect loadSound(const SoundFx& fx, bool& looped);
  Vantor::SoundEffect loadSound(const Vantor::Sound& clip);
  void updateListenerPos(const Camera::ListenerPos& lp);

 private:
  bool exitRequested = false;
};
