// Spell casting: investing mana while the script allows, the cast animation and the release of
// the spell. The script decides every step; this is the state machine around its answers.
#include "npc.h"

#include "npcspelltime.h"

#include "game/gamescript.h"
#include "graphics/visualfx.h"
#include "morrak.h"
#include "world/objects/item.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/npc.h>
#include <skarda/addon/spell.h>

#include <cmath>
#include <string>

namespace {

// The answers of the script's mana functions.
enum SpellCode : int32_t {
  SPL_DONTINVEST                  = 0,
  SPL_RECEIVEINVEST               = 1,
  SPL_SENDCAST                    = 2,
  SPL_SENDSTOP                    = 3,
  SPL_NEXTLEVEL                   = 4,
  // Answers are compared by equality, not as bits: a value such as 9 ends in the unexpected-result
  // branch.
  SPL_STATUS_CANINVEST_NO_MANADEC = 8,
};

// The aivar the script keeps the invested mana of the running cast in.
constexpr size_t aivarInvestedMana = 88;

// Without a Morrak instance the answer is false, so casting then follows the other edition's
// rules.
bool firstEdition() {
  const Morrak* m = Morrak::inst();
  return m != nullptr && m->version().game == 1;
}

void logUnexpected(int32_t code, size_t cls) {
  Vantor::Log::d("unexpected Spell_ProcessMana result: '", std::to_string(code), "' for spell '",
                 std::to_string(cls), "'");
}

}  // namespace

uint64_t spellTimePerMana(float ms) {
  // The negated test is also true for NaN, which a plain ms < 0 would let through to the
  // conversion.
  if (!(ms >= 0.f)) return 0;
  // 4294967295 has no exact float, so the test uses 2^32; anything below it is truncated, 33.9
  // giving 33.
  if (ms >= 4294967296.f) return 4294967295u;
  return uint64_t(ms);
}

// Drops a cast without releasing it. uint64_t(-1) is the mark for "no recorded spell" that
// tickCast and commitSpell test. manaInvested stays as it is, because beginCastSpell zeroes it.
static void resetCast(Npc& npc) {
  npc.castLevel        = Npc::CS_NoCast;
  npc.currentSpellCast = uint64_t(-1);
  npc.castNextTime     = 0;
}

// Adding 16 changes the phase and keeps the level: CS_Invest_0 + 2 becomes CS_Cast_0 + 2. This
// needs the phases to lie 16 apart in CastState, so a new level must not shift them.
static Npc::CastState nextPhase(Npc::CastState st) { return Npc::CastState(uint8_t(st) + 16); }

Npc::BeginCastResult Npc::beginCastSpell() {
  if (castLevel != CS_NoCast || bodyStateMasked() != BS_STAND) return BC_No;
  Item* spell = activeWeapon();
  GameScript* script = owner.script();
  if (spell == nullptr || script == nullptr) return BC_No;

  setAnimRotate(0);
  if (attribute(ATR_MANA) < 1) {
    setAnimAngGet(AnimationSolver::MagNoMana);
    return BC_NoMana;
  }
  currentSpellCast = spell->clsId();
  // This deadline is already reached, so the first tick that finds the body in BS_CASTING asks the
  // script again without a wait.
  castNextTime     = owner.tickCount();
  // The script's counter and manaInvested are both zeroed before the first question, or the answer
  // could depend on the previous cast.
  if (hnpc != nullptr) hnpc->aivar[aivarInvestedMana] = 0;
  manaInvested = 0;

  const int32_t code = script->invokeMana(*this, currentTarget, manaInvested);
  switch (code) {
    case SPL_RECEIVEINVEST:
    case SPL_NEXTLEVEL:
    case SPL_STATUS_CANINVEST_NO_MANADEC:
      // The first point counts at once, so the next question passes 1.
      ++manaInvested;
      if (visual.startAnimSpell(*this, script->spellCastAnim(*this, *spell), true) == nullptr)
        Vantor::Log::d("Couldn't start animation for spell '", std::to_string(spell->clsId()), "'");
      castLevel = CS_Invest_0;
      return BC_Invest;
    case SPL_DONTINVEST:
    case SPL_SENDSTOP:
      setAnimAngGet(AnimationSolver::MagNoMana);
      resetCast(*this);
      return BC_NoMana;
    case SPL_SENDCAST:
      castLevel = CS_Cast_0;
      return BC_Cast;
    default:
      logUnexpected(code, spell->clsId());
      return BC_No;
  }
}

// Ends the investing on request and does nothing outside the invest range. Under player control
// the script decides: any answer but SPL_SENDCAST, or no script at all, leads to CS_Finalize,
// which tickCast ends without commitSpell.
void Npc::endCastSpell(bool playerControl) {
  if (castLevel < CS_Invest_0 || castLevel > CS_Invest_Last) return;
  if (playerControl) {
    GameScript* script = owner.script();
    const int32_t code = script != nullptr ? script->invokeManaRelease(*this, currentTarget, manaInvested) : 0;
    if (code != SPL_SENDCAST) {
      castLevel = CS_Finalize;
      return;
    }
  }
  castLevel = nextPhase(castLevel);
}

// Advances the cast by at most one phase per call. True makes Npc::tick stop there, so
// regeneration, movement and queued orders wait; false lets them run.
bool Npc::tickCast(uint64_t dt) {
  if (castLevel == CS_NoCast) return false;
  const bool investing = castLevel >= CS_Invest_0 && castLevel <= CS_Invest_Last;
  const bool casting   = castLevel >= CS_Cast_0 && castLevel <= CS_Cast_Last;
  GameScript* script   = owner.script();
  if (script == nullptr) {
    resetCast(*this);
    return false;
  }

  if (currentSpellCast != uint64_t(-1)) {
    // The item is looked up again on each tick, since it may have left the inventory during the
    // cast.
    Item* spell = invent.getItem(size_t(currentSpellCast));
    if (spell == nullptr || !spell->isSpellOrRune() || isDown()) {
      resetCast(*this);
      return true;
    }
    if (!isPlayer() && currentTarget != nullptr && currentTarget != this)
      rotateTo(currentTarget->x - x, currentTarget->z - z, turnSpeed(), AnimationSolver::None, dt);

    if (casting) {
      const std::string_view ani = script->spellCastAnim(*this, *spell);
      bool started               = false;
      if (firstEdition()) {
        const std::string name = "T_MAGRUN_2_" + std::string(ani) + "CAST";
        // The first edition passes the phase without animation when the model has none.
        started = !visual.hasAnim(name) || visual.startAnimSpell(*this, ani, false) != nullptr;
      } else {
        started = visual.startAnimSpell(*this, ani, false) != nullptr;
      }
      // The level is unchanged, so the next tick tries the animation again.
      if (!started) return true;
      castNextTime = 0;
      castLevel    = nextPhase(castLevel);
      return true;
    }

    if (investing) {
      if (bodyStateMasked() != BS_CASTING || owner.tickCount() < castNextTime) return true;
      const int32_t code = script->invokeMana(*this, currentTarget, manaInvested);
      if (firstEdition()) changeAttribute(ATR_MANA, -1, false);
      if (!isPlayer() && manaInvested >= aiExpectedInvest) {
        castLevel = nextPhase(castLevel);
        return true;
      }
      switch (code) {
        case SPL_DONTINVEST:
          // castNextTime does not move here, so the script is asked again on the next tick and the
          // level holds until the cast is released.
          if (isPlayer()) return true;
          castLevel = nextPhase(castLevel);
          return true;
        case SPL_SENDCAST:
        case SPL_SENDSTOP:
          castLevel = nextPhase(castLevel);
          return true;
        case SPL_NEXTLEVEL: {
          // Taken before the level is raised, so the effect key belongs to the level just
          // completed.
          const int32_t shown = int32_t(castLevel) - 15;
          if (castLevel < CS_Invest_Last) castLevel = CastState(uint8_t(castLevel) + 1);
          visual.setMagicWeaponKey(owner, SpellFxKey::Invest, shown);
          [[fallthrough]];
        }
        case SPL_RECEIVEINVEST:
        case SPL_STATUS_CANINVEST_NO_MANADEC:
          // Added to the old deadline and not to the current time, so late ticks don't slow the
          // investing: with 30 ms per mana, a deadline of 1000 served at 1010 is followed by 1030.
          castNextTime += spellTimePerMana(script->spellDesc(spell->spellId()).time_per_mana);
          ++manaInvested;
          return true;
        default:
          logUnexpected(code, size_t(currentSpellCast));
          return false;
      }
    }
  } else {
    // Without a recorded spell nothing is invested: a pending cast is passed on to its release.
    if (casting) {
      castNextTime = 0;
      castLevel    = nextPhase(castLevel);
      return true;
    }
    if (investing) return false;
  }

  // The release phase or a cast that ends without a spell.
  if (setAnimAngGet(AnimationSolver::Idle) == nullptr) return true;
  // The release must come before the resets below, because commitSpell reads castLevel,
  // currentSpellCast and spellInfo.
  if (castLevel != CS_Finalize) commitSpell();
  castLevel        = CS_NoCast;
  spellInfo        = 0;
  currentSpellCast = uint64_t(-1);
  castNextTime     = 0;
  return false;
}
