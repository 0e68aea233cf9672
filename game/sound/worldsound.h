#pragma once

#include <Vantor/math/basicpoint.h>
#include <Vantor/sound/soundeffect.h>

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace skarda {
class VSound;
class VZoneMusic;
}  // namespace skarda

class GameSession;
class Sound;
class SoundFx;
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

  // One sound playing in the world. The volume the device gets is the effect's own times how
  // much of it reaches the listener.
  class Effect {
   public:
    void setVolume(float v) {
      vol = v;
      eff.setVolume(occ * vol);
    }
    void setOcclusion(float o) {
      occ = o;
      eff.setVolume(occ * vol);
    }

    Vantor::SoundEffect eff;
    Vantor::Vec3 pos;
    float vol     = 1.f;
    float occ     = 1.f;
    float maxDist = 0;
    bool loop     = false;
    bool active   = true;
    bool ambient  = false;
  };

  // The effect of a definition at pos; an empty handle when the game has no sound device or the
  // definition gives no sound.
  Sound implAddSound(const SoundFx& def, const Vantor::Vec3& pos, float range);
  // Until the physics world measures occlusion, every sound reaches the listener whole.
  void initSlot(Effect& slot);

  // Guards the three tables; sounds may be made off the main thread.
  std::mutex sync;
  std::unordered_map<std::string, std::shared_ptr<Effect>> freeSlot;
  std::vector<std::shared_ptr<Effect>> effect;
  std::vector<std::shared_ptr<Effect>> effect3d;

 private:
  World& owner;
};
