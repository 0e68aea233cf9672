#pragma once

#include "gamemusic.h"
#include "game/gametime.h"

#include <Vantor/math/basicpoint.h>
#include <Vantor/sound/soundeffect.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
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

// The sounds of a level as the listener hears them: the positional effects with their gains from
// distance and occlusion, the sound objects of the world file, the characters' voice lines, and
// the music zones that choose the theme. The world ticks it once per frame while it has a player.
class WorldSound {
 public:
  // The hearing range of sound-effect queries and dialogue lines, cm.
  static constexpr float talkRange = 2000.f;

  WorldSound(GameSession* game, World& owner);
  WorldSound(const WorldSound&)            = delete;
  WorldSound& operator=(const WorldSound&) = delete;
  ~WorldSound();

  // Places the listener, starts due sound objects, updates every effect's gain and, at most once
  // per 5000 ms of ticks, lets the music follow the player's zone, the time of day and the threat.
  void tick(Npc& player);

  void addSound(const skarda::VSound& vob);
  void addZone(const skarda::VZoneMusic& vob);
  void setDefaultZone(const skarda::VZoneMusic& vob);

  // A dialogue line at pos, registered at twice its audibility but not started; empty out of
  // range or without clip, and then `timeLength` is left alone.
  Sound addDlgSound(std::string_view file, const Vantor::Vec3& pos, float range, uint64_t& timeLength);
  // A voice line without position, heard only near the listener.
  void aiOutput(const Vantor::Vec3& pos, std::string_view name);

  // Re-arms the sound objects named as the event's target; false when none has that name.
  bool execTriggerEvent(const TriggerEvent& e);
  bool isInListenerRange(const Vantor::Vec3& pos, float range) const;
  // Whether some 3D sound source is in free sight from p.
  bool canSeeSource(const Vantor::Vec3& p) const;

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

  // A music zone: inside means min <= p < max on every axis.
  struct Zone {
    Vantor::Vec3 bbox[2];
    std::string name;
    bool contains(const Vantor::Vec3& p) const;
  };

  // A sound object of the world file.
  struct WSound;

  // Positional effects made but neither registered nor started; empty when nothing loads.
  Sound implAddSound(const SoundFx& fx, const Vantor::Vec3& pos, float range);
  Sound implAddSound(Vantor::SoundEffect&& eff, const Vantor::Vec3& pos, float range);
  // The first audibility of a new effect, from occlusion alone.
  void initSlot(Effect& slot);

  // What the world sound asks of the world, the session and the music; each one unset asks the
  // real owner. Tests put in scripted answers.
  struct Seams {
    std::function<float(const Vantor::Vec3& from, const Vantor::Vec3& to)> occlusion;
    // Whether a closest-hit ray between the points hits anything.
    std::function<bool(const Vantor::Vec3& from, const Vantor::Vec3& to)> rayHits;
    std::function<bool(Npc& player)> isTargeted;
    std::function<const skarda::IMusicTheme*(std::string_view name)> theme;
    std::function<void(const skarda::IMusicTheme& theme, GameMusic::Tags tags)> playTheme;
  };
  Seams seams;

  // Music zones, in the order of the world file, and the zone state of the last check.
  std::vector<Zone> zones;
  std::unique_ptr<Zone> def;
  uint64_t nextSoundUpdate = 0;
  const Zone* currentZone  = nullptr;
  GameMusic::Tags currentTags = GameMusic::mkTags(GameMusic::Day, GameMusic::Std);

  Vantor::Vec3 plPos = {-1000000.f, -1000000.f, -1000000.f};

  // Guards the three tables; sounds may be made off the main thread.
  std::mutex sync;
  std::unordered_map<std::string, std::shared_ptr<Effect>> freeSlot;
  std::vector<std::shared_ptr<Effect>> effect;
  std::vector<std::shared_ptr<Effect>> effect3d;
  std::vector<WSound> worldEff;

 private:
  void tickSlot(std::vector<std::shared_ptr<Effect>>& list);
  void tickSlot(Effect& slot);
  void tickSoundZone(Npc& player);
  bool setMusic(std::string_view tag, GameMusic::Tags tags);

  float occlusion(const Vantor::Vec3& from, const Vantor::Vec3& to) const;
  bool isTargeted(Npc& player) const;
  Vantor::SoundEffect loadEffect(const SoundFx& fx, bool& looped);
  Vantor::SoundEffect loadEffect(const Vantor::Sound& clip);

  GameSession* game = nullptr;
  World& owner;
};
