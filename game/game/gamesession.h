#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

class Npc;
class World;

// One running game. Holds, for now, the player carried between worlds.
class GameSession {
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
};
