// The release of a spell: a magic projectile or an effect on the target, the scroll used up, and
// the transformation into another creature.
#include "npc.h"

#include "gameedition.h"
#include "game/damagecalculator.h"
#include "game/gamescript.h"
#include "game/spellidcheck.h"
#include "graphics/effect.h"
#include "morrak.h"
#include "world/bullet/bullet.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>
#include <skarda/addon/spell.h>
#include <skarda/script_symbol.h>

#include <string>

// Whether the symbol is an instance whose class chain ends at the script's character class. A
// spell naming anything else must not make a character half transformed.
static bool isCharacterInstance(GameScript& script, size_t instance) {
  const skarda::DaedalusSymbol* sym = script.findSymbol(instance);
  if (sym == nullptr || sym->type() != skarda::DaedalusDataType::INSTANCE) return false;
  const skarda::DaedalusSymbol* cls = script.findSymbol(size_t(sym->parent()));
  // A chain that goes round in a loop is not a class chain; real chains are a few steps long.
  for (size_t steps = 0; cls != nullptr && cls->type() != skarda::DaedalusDataType::CLASS; ++steps) {
    if (steps > 1024) return false;
    cls = script.findSymbol(size_t(cls->parent()));
  }
  return cls != nullptr && cls->registered_type() != nullptr && *cls->registered_type() == typeid(skarda::INpc);
}

static void transformInto(Npc& npc, GameScript& script) {
  const size_t instance = size_t(uint32_t(npc.spellInfo));
  if (!isCharacterInstance(script, instance)) {
    Vantor::Log::e("cannot transform into ", std::to_string(npc.spellInfo), ": not a character instance");
    npc.spellInfo = 0;
    return;
  }
  npc.transformSpl = std::make_unique<Npc::TransformBack>(npc);
  npc.invent.updateView(npc);
  npc.visual.clearOverlays();
  script.initializeInstanceNpc(npc.hnpc, instance);
  npc.spellInfo     = 0;
  npc.hnpc->level   = npc.transformSpl->hnpc->level;
}

void Npc::commitSpell() {
  GameScript* script = owner.script();
  Item* spell        = currentSpellCast != uint64_t(-1) ? invent.getItem(size_t(currentSpellCast)) : nullptr;
  if (script == nullptr || spell == nullptr || !spell->isSpellOrRune()) return;
  const int32_t splId = spell->spellId();
  // A rune of a mod's inconsistent data releases nothing and keeps its scroll.
  if (!SpellIdCheck::known(*script, splId)) {
    visual.setMagicWeaponKey(owner, SpellFxKey::Init);
    return;
  }
  const skarda::ISpell& desc = script->spellDesc(splId);

  if (secondEdition()) script->invokeSpell(*this, currentTarget, splId);

  if (spell->isSpellShoot()) {
    // The release level counts from 1 at the first release stage.
    const int32_t level = int32_t(castLevel) - int32_t(CS_Cast_Last);
    DamageCalculator::Damage dmg = {};
    for (size_t i = 0; i < DamageCalculator::damageCount; ++i)
      if ((uint32_t(desc.damage_type) & (1u << i)) != 0) dmg[i] = level * desc.damage_per_level;
    Bullet& b = owner.shootSpell(*spell, *this, currentTarget);
    b.setDamage(dmg);
    b.setOrigin(this);
    b.setTarget(nullptr);
    visual.setMagicWeaponKey(owner, SpellFxKey::Init);
  } else {
    if (const VisualFx* vfx = script->spellVfx(splId)) {
      Effect e(*vfx, owner, position(), SpellFxKey::Cast);
      e.setOrigin(this);
      e.setTarget(currentTarget != nullptr ? currentTarget : this);
      e.setSpellId(splId, owner);
      e.setActive(true);
      runEffect(std::move(e));
    }
    visual.setMagicWeaponKey(owner, SpellFxKey::Init);
    if (currentTarget != nullptr) {
      currentTarget->lastHitSpell = splId;
      currentTarget->perceptionProcess(*this, nullptr, 0, PERC_ASSESSMAGIC);
    }
  }

  if (spell->isSpell()) {
    const size_t cls  = spell->clsId();
    const bool last   = spell->count() <= 1;
    invent.delItem(cls, 1, *this);
    if (last) {
      const Item* next = nullptr;
      for (size_t i = 0; i < 8 && next == nullptr; ++i) next = invent.numberedSlot(i);
      if (next != nullptr)
        drawSpell(next->spellId());
      else if (spellInfo == 0 || transformSpl != nullptr)
        aiPush(AiQueue::aiRemoveWeapon());
    }
  }

  if (spellInfo != 0 && transformSpl == nullptr) transformInto(*this, *script);
}
