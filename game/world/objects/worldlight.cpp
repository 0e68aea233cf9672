/*
 * Adds a level light to the world's lights, decides once at creation whether it starts switched
 * off, and keeps its position in step with the object.
 */
#include "worldlight.h"

#include "world/world.h"

#include <skarda/vobs/light.h>

#include <string_view>

namespace {
bool switchedOffPreset(std::string_view preset) {
  return preset == "INROOM_DARKBLUE" || preset == "DEFAULTLIGHT_DARKBLUE" || preset == "NW_STANDART_DARKBLUE" ||
         preset == "SCHMUTZ" || preset.starts_with("AMBIENCE_");
}
}  // namespace

WorldLight::WorldLight(Vob* parent, World& owner, const skarda::VLight& rec, Flags flags)
    : Vob(parent, owner, rec, flags), light(owner.addLight(rec)) {
  // Static lights go by preset and range and ignore the record's on flag; others go by that flag
  // alone. A static range of exactly 3000 stays on.
  if (rec.is_static) {
    if (switchedOffPreset(rec.preset) || rec.range > 3000) light.setEnabled(false);
  } else if (!rec.on) {
    light.setEnabled(false);
  }
}

void WorldLight::moveEvent() {
  light.setPosition(position());
}
