#pragma once

#include <Vantor/math/basicpoint.h>

#include <string>
#include <vector>

namespace skarda {
class VSound;
class VZoneMusic;
}  // namespace skarda

class GameSession;
class Npc;
class TriggerEvent;
class World;

// The sounds and music zones of a level and its listener. This form keeps what the level hands
// it (the names of its sounds and zones, the listener) and plays nothing until the sound layer
// fills it.
class WorldSound {
 public:
  WorldSound(GameSession* game, World& owner);
  WorldSound(const WorldSound&)            = delete;
  WorldSound& operator=(const WorldSound&) = delete;

  void addSound(const skarda::VSound& vob);
  void addZone(const skarda::VZoneMusic& vob);
  void setDefaultZone(const skarda::VZoneMusic& vob);

  // Starts the sounds named as the event's target; false when none has that name.
  bool execTriggerEvent(const TriggerEvent& e);
  bool isInListenerRange(const Vantor::Vec3& pos, float range) const;
  // Moves the listener to the player.
  void tick(Npc& player);

  std::vector<std::string> sounds;
  std::vector<std::string> zones;
  std::string defaultZone;
  Vantor::Vec3 listener;
  size_t ticks = 0;

 private:
  World& owner;
};
