/*
 * Creates sounds in the world and passes later changes on to the shared effect behind the handle.
 * The constructor checks range and single-instance use before it loads anything, then registers
 * the new effect in one of the world sound's lists, which keeps it going without the handle.
 * Nothing is heard until play is called.
 */
#include "sound.h"

#include "morrak.h"
#include "sound/soundfx.h"
#include "world/world.h"

#include <cctype>
#include <mutex>
#include <string>

namespace {
bool isWavName(std::string_view n) {
  // A name shorter than four characters would make the substr start wrap around.
  if (n.size() <= 3) return false;
  const std::string_view ext = n.substr(n.size() - 4);
  return ext[0] == '.' && std::toupper(uint8_t(ext[1])) == 'W' && std::toupper(uint8_t(ext[2])) == 'A' &&
         std::toupper(uint8_t(ext[3])) == 'V';
}
}  // namespace

Sound::Sound(World& owner, Type type, std::string_view name, const Vantor::Vec3& at, float range, bool freeSlot) {
  // Zero or a negative range means the default, so -1 becomes 3500.
  if (range <= 0) range = defaultRange;
  WorldSound& wsnd = owner.sound();
  if (!wsnd.isInListenerRange(at, range)) return;
  if (freeSlot) {
    std::lock_guard guard(wsnd.sync);
    auto it = wsnd.freeSlot.find(std::string(name));
    // A finished sound of the same name doesn't block a new one, whose effect takes over its entry
    // below.
    if (it != wsnd.freeSlot.end() && it->second != nullptr && !it->second->eff.isFinished()) return;
  }
  Morrak* game = Morrak::inst();
  if (game == nullptr) return;
  // A .wav name is loaded as a plain sound file, any other name as a sound effect definition.
  const SoundFx* def = isWavName(name) ? game->loadSoundWavFx(name) : game->loadSoundFx(name);
  if (def == nullptr) return;
  *this = wsnd.implAddSound(*def, at, range);
  if (val == nullptr || val->eff.isEmpty()) return;
  std::lock_guard guard(wsnd.sync);
  wsnd.initSlot(*val);
  if (type == T_3D)
    wsnd.effect3d.push_back(val);
  else if (!freeSlot)
    wsnd.effect.push_back(val);
  else
    wsnd.freeSlot[std::string(name)] = val;
}

void Sound::play() {
  if (val != nullptr) val->eff.play();
}

void Sound::setPosition(const Vantor::Vec3& p) {
  // An unchanged position is not sent on, which spares the effect an update for a source at rest.
  if (val == nullptr || p == pos) return;
  val->eff.setPosition(p);
  pos = p;
}

void Sound::setVolume(float v) {
  if (val != nullptr) val->setVolume(v);
}

void Sound::setOcclusion(float o) {
  if (val != nullptr) val->setOcclusion(o);
}

void Sound::setLooping(bool l) {
  if (val != nullptr) val->loop = l;
}

void Sound::setAmbient(bool a) {
  if (val != nullptr) val->ambient = a;
}

void Sound::setActive(bool a) {
  if (val != nullptr) val->active = a;
}
