#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class Camera;
class GameScript;
class Npc;
class World;
class WorldView;

// One running game. Holds, for now, the player carried between worlds; it has no world yet, so its
// accessors give null and its steps do nothing.
class GameSession {
 public:
  virtual ~GameSession() = default;

  void tick(uint64_t /*dt*/) {}
  void updateAnimation(uint64_t /*dt*/) {}
  // Applies the sound volume to the session's own sound device, once the session has one.
  void setupSettings() {}

  Npc* player() { return pl; }
  WorldView* view() const { return nullptr; }
  World* world() { return nullptr; }
  Camera* camera() { return nullptr; }
  GameScript* script() { return nullptr; }

  // Script texts and their speaking times; the empty text and 0 while the session has no world.
  std::string_view messageFromSvm(std::string_view /*id*/, int /*voice*/) const { return {}; }
  std::string_view messageByName(std::string_view /*id*/) const { return {}; }
  uint32_t messageTime(std::string_view /*id*/) const { return 0; }

  // The player character: none until a world places one (set directly where no world exists yet).
  Npc* pl = nullptr;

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
};
