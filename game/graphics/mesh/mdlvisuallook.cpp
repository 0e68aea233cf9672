/*
 * Gives a character its lasting visual effect and its ghost look, and reports the model's bounds.
 * Both settings are remembered, so repeated calls with the same values change nothing.
 */
#include "mdlvisual.h"

#include "graphics/visualfx.h"
#include "morrak.h"
#include "world/objects/npc.h"
#include "world/world.h"

void MdlVisual::setNpcEffect(World& world, Npc& npc, std::string_view name, skarda::NpcFlag flags) {
  if (name != hnpcVisualName) {
    hnpcVisualName.assign(name);
    Morrak* game          = Morrak::inst();
    const VisualFx* vfx   = game != nullptr && !name.empty() ? game->loadVisualFx(name) : nullptr;
    if (vfx == nullptr) {
      // The look follows on the next call, which finds the name unchanged.
      hnpcVisual.view = Effect();
      return;
    }
    hnpcVisual.view = Effect(*vfx, world, npc.centerPosition(), SpellFxKey::Count);
    // Binding needs the skeleton's nodes; without a skeleton the effect still runs, unbound.
    if (skeleton != nullptr) hnpcVisual.view.bindAttaches(*skInst, *skeleton);
    hnpcVisual.view.setActive(true);
    hnpcVisual.view.setLooped(true);
    hnpcVisual.view.setMesh(&view);
  }

  const bool ghost = (uint32_t(flags) & uint32_t(skarda::NpcFlag::GHOST)) != 0;
  if (ghost == hnpcFlagGhost) return;
  hnpcFlagGhost = ghost;
  // Weapons, shield and carried items keep their own look.
  view.setAsGhost(ghost);
  head.view.setAsGhost(ghost);
  // Body attachments change with body and head, so the figure looks uniform.
  for (auto& a : attach) a.view.setAsGhost(ghost);
}

Bounds MdlVisual::bounds() const {
  Bounds b = view.bounds();
  // A model without a head keeps the body's bounds alone; weapons and items do not count.
  if (!head.view.isEmpty()) b.assign(b, head.view.bounds());
  return b;
}
