/*
 * Creates an effect over a definition kept in a static map by life span; map entries stay in
 * place, so the pointer holds after unlocking.
 */
#include "lastingeffect.h"

#include <graphics/visualfx.h>

#include <map>
#include <mutex>

namespace game_kit {

Effect lastingEffect(World& world, uint64_t ms) {
  static std::mutex sync;
  static std::map<uint64_t, VisualFx> byLifeSpan;
  const VisualFx* fx = nullptr;
  {
    const std::lock_guard<std::mutex> lock(sync);
    VisualFx& v   = byLifeSpan[ms];
    v.emFXLifeSpan = ms;
    fx             = &v;
  }
  return Effect(*fx, world, Vantor::Vec3{}, SpellFxKey::Count);
}

}  // namespace game_kit
