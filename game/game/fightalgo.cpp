/*
 * Plans how a character fights, in two stages. fillQueue weighs weapon, distance, facing and body
 * state and picks one script move at random from the first fitting list that isn't empty;
 * nextFromQueue then expands that move into elementary steps. Steps are taken from the front and
 * dropped with consumeAction until the queue runs dry and a new plan is due. A hit empties both
 * stages and leaves a flag that steers the next plan. The range and angle tests are static and
 * keep no state of their own.
 */
#include "fightalgo.h"

#include "gameedition.h"
#include "game/gamescript.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/item.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/utility/log.h>
#include <skarda/addon/guild_values.h>
#include <skarda/addon/item.h>
#include <skarda/addon/npc.h>

#include <cmath>
#include <mutex>
#include <numbers>
#include <set>

namespace {
using Move = skarda::FightAiMove;

constexpr float cos30 = 0.8660254f;
// The single-precision cosine of 90 degrees: a target exactly beside passes as "in front".
constexpr float cos90 = -4.371139e-8f;

// A script move code the planner cannot expand is worth one debug line, not one per tick.
void reportUnknownMove(int32_t code) {
  static std::mutex guard;
  static std::set<int32_t> reported;
  std::lock_guard<std::mutex> lock(guard);
  if (reported.insert(code).second) Vantor::Log::d("unrecognized FAI instruction: ", code);
}

// load uses this to refuse saved moves. A move added to nextFromQueue must be listed here too, or
// loading a game sets it back to 0.
bool knownMove(int32_t v) {
  switch (Move(v)) {
    case Move::NOP:
    case Move::RUN:
    case Move::RUN_BACK:
    case Move::JUMP_BACK:
    case Move::TURN:
    case Move::STRAFE:
    case Move::ATTACK:
    case Move::ATTACK_SIDE:
    case Move::ATTACK_FRONT:
    case Move::ATTACK_TRIPLE:
    case Move::ATTACK_WHIRL:
    case Move::ATTACK_MASTER:
    case Move::TURN_TO_HIT:
    case Move::PARRY:
    case Move::STAND_UP:
    case Move::WAIT:
    case Move::WAIT_LONGER:
    case Move::WAIT_EXT:
      return true;
  }
  return false;
}

// A guild number outside the table counts as 0 instead of reading past the array.
int32_t guildEntry(const int32_t (&table)[skarda::IGuildValues::count], const Npc& npc) {
  const int32_t g = npc.guild();
  return g >= 0 && size_t(g) < skarda::IGuildValues::count ? table[g] : 0;
}

bool runs(const Npc& npc) { return npc.bodyStateMasked() == BS_RUN; }

const FightAi::FA& emptyTactic() {
  static const FightAi::FA empty{};
  return empty;
}
}  // namespace

void FightAlgo::save(Serialize& fout) const {
  fout.write(queueId);
  for (Action a : tr) fout.write(uint8_t(a));
  fout.write(hitFlg);
}

void FightAlgo::load(Serialize& fin) {
  fin.read(queueId);
  // A saved move the planner does not know would expand into nothing sensible.
  if (!knownMove(queueId)) queueId = 0;
  // Once set, cut stays set, so nothing after a bad step survives: saved bytes 5, 6, 14, 4 load as
  // 5, 6, 0, 0. The remaining bytes are still read, which keeps hitFlg at its place.
  bool cut = false;
  for (Action& a : tr) {
    uint8_t v = 0;
    fin.read(v);
    // Steps beyond the known ones, and the two the planner never queues (implAttack would wait
    // for them forever), end the queue there.
    if (v > MV_STRAFE_E || v == MV_MOVEG || v == MV_TURNG) cut = true;
    a = cut ? MV_NULL : Action(v);
  }
  fin.read(hitFlg);
}

// True means that a move was picked, not that steps exist: RUN_BACK and STAND_UP expand to
// nothing. Steps still queued are kept, and the new move then waits in queueId.
bool FightAlgo::fetchInstructions(Npc& npc, Npc& target, GameScript& script) {
  if (fillQueue(npc, target, script) == 0) return false;
  nextFromQueue(npc, target, script);
  return true;
}

// Moves the rest forward, so a queue of 5, 6 becomes 6 and then empty; MV_NULL in the last slot
// keeps the end mark.
void FightAlgo::consumeAction() {
  for (size_t i = 1; i < std::size(tr); ++i) tr[i - 1] = tr[i];
  tr[std::size(tr) - 1] = MV_NULL;
}

void FightAlgo::onClearTarget() {
  queueId = 0;
  tr[0]   = MV_NULL;
}

// The planned move and the queued steps are dropped together, so that the next fillQueue starts
// afresh and sees hitFlg.
void FightAlgo::onTakeHit() {
  hitFlg  = true;
  queueId = 0;
  for (Action& a : tr) a = MV_NULL;
}

// Only moves before the first NOP count, and each slot is equally likely, so a list of ATTACK,
// ATTACK, PARRY gives ATTACK about two times in three. An empty list draws no random number and
// leaves queueId alone.
bool FightAlgo::pick(const skarda::IFightAi& list, GameScript& script) {
  uint32_t count = 0;
  while (count < skarda::IFightAi::move_count && list.move[count] != Move::NOP) ++count;
  if (count == 0) return false;
  queueId = int32_t(list.move[script.rand(count)]);
  return true;
}

int32_t FightAlgo::fillQueue(Npc& npc, Npc& target, GameScript& script) {
  const FightAi* fai = Morrak::fai();
  const int32_t tactic = npc.hnpc != nullptr ? npc.hnpc->fight_tactic : 0;
  const FightAi::FA& lists = fai != nullptr && tactic >= 0 ? (*fai)[size_t(tactic)] : emptyTactic();
  return fillQueue(npc, target, script, lists);
}

// The lists are tried from the most specific situation to the most general. An empty list does not
// end the search: pick returns false and the next test goes on.
int32_t FightAlgo::fillQueue(Npc& npc, Npc& target, GameScript& script, const FightAi::FA& ai) {
  queueId = 0;
  if (hitFlg) {
    // Cleared before the pick, so one hit influences one plan even if the strafe list is empty.
    hitFlg = false;
    if (pick(ai.my_w_strafe, script)) return queueId;
  }

  const bool focus = angleTest(npc, target, cos30);
  // The reach is measured from the target with the target's own weapon, and both must face each
  // other: only then is its blow one to react to.
  if (target.isPrehit() && isInWRange(target, npc, script) && focus && angleTest(target, npc, cos30)) {
    if (target.bodyStateMasked() == BS_RUN && pick(ai.enemy_stormprehit, script)) return queueId;
    if (pick(ai.enemy_prehit, script)) return queueId;
  }

  const WeaponState ws = npc.weaponState();
  if (ws == WeaponState::Fist || ws == WeaponState::W1H || ws == WeaponState::W2H) {
    if (isInWRange(npc, target, script)) {
      // The body state is read once per list: an empty run list falls through to the focus
      // list only when the character is not running.
      if (focus && runs(npc) && pick(ai.my_w_runto, script)) return queueId;
      if (focus && !runs(npc) && pick(ai.my_w_focus, script)) return queueId;
      if (pick(ai.my_w_nofocus, script)) return queueId;
    }
    if (focus && isInGRange(npc, target, script)) {
      if (runs(npc) && pick(ai.my_g_runto, script)) return queueId;
      if (!runs(npc) && pick(ai.my_g_focus, script)) return queueId;
    }
  }

  if (ws == WeaponState::Mage) {
    if (isInWRange(npc, target, script) && pick(ai.my_fk_focus_mag, script)) return queueId;
    if (pick(ai.my_fk_nofocus_mag, script)) return queueId;
  }

  // Any weapon state ends up here when nothing above picked a move, so a melee fighter too far
  // from the target also takes its move from these lists.
  if (focus && isInWRange(npc, target, script) && pick(ai.my_fk_focus_far, script)) return queueId;
  if (pick(ai.my_fk_nofocus_far, script)) return queueId;
  if (pick(ai.my_w_nofocus, script)) return queueId;
  return 0;
}

FightAlgo::Action FightAlgo::nextFromQueue(Npc&, Npc&, GameScript& script) {
  if (tr[0] != MV_NULL) return tr[0];

  auto put = [this](std::initializer_list<Action> steps) {
    size_t i = 0;
    for (Action a : steps) tr[i++] = a;
  };
  switch (Move(queueId)) {
    case Move::RUN:
      put({MV_MOVE});
      break;
    case Move::RUN_BACK:
    case Move::STAND_UP:
      break;
    case Move::JUMP_BACK:
      put({MV_JUMPBACK});
      break;
    case Move::TURN:
      put({MV_TURN});
      break;
    case Move::STRAFE:
      put({script.rand(2) == 0 ? MV_STRAFER : MV_STRAFEL, MV_STRAFE_E});
      break;
    case Move::ATTACK:
      put({MV_ATTACK});
      break;
    case Move::ATTACK_SIDE:
      put({MV_ATTACKL, MV_ATTACKR});
      break;
    case Move::ATTACK_FRONT:
      put({script.rand(2) == 0 ? MV_ATTACKR : MV_ATTACKL, MV_ATTACK});
      break;
    case Move::ATTACK_TRIPLE:
      if (script.rand(2) != 0)
        put({MV_ATTACK, MV_ATTACKR, MV_ATTACKL});
      else
        put({MV_ATTACKL, MV_ATTACKR, MV_ATTACK});
      break;
    case Move::ATTACK_WHIRL:
      put({MV_ATTACKL, MV_ATTACKR, MV_ATTACKL, MV_ATTACKR});
      break;
    case Move::ATTACK_MASTER:
      put({MV_ATTACKL, MV_ATTACKR, MV_ATTACK, MV_ATTACK, MV_ATTACK, MV_ATTACK});
      break;
    case Move::TURN_TO_HIT:
      put({MV_TURN2HIT});
      break;
    case Move::PARRY:
      put({MV_BLOCK});
      break;
    case Move::WAIT:
    case Move::WAIT_EXT:
      put({MV_WAIT});
      break;
    case Move::WAIT_LONGER:
      put({MV_WAITLONG});
      break;
    default:
      reportUnknownMove(queueId);
      break;
  }
  // The move now lives on in tr; clearing the code keeps it from being expanded a second time.
  queueId = 0;
  return tr[0];
}

// For melee weapons the guild's reach and the item's range add up: 50 and 100 give 150. Bows and
// magic use fixed distances, whatever the item says.
float FightAlgo::weaponRange(GameScript& script, const Npc& npc) {
  const skarda::IGuildValues& gv = script.guildVal();
  auto sword = [&npc]() -> int32_t {
    const Item* w = npc.activeWeapon();
    return w != nullptr && w->hitem != nullptr ? w->hitem->range : 0;
  };
  switch (npc.weaponState()) {
    case WeaponState::NoWeapon:
    case WeaponState::Fist:
      return float(guildEntry(gv.fight_range_fist, npc));
    case WeaponState::W1H:
      return float(guildEntry(gv.fight_range_1ha, npc) + sword());
    case WeaponState::W2H:
      return float(guildEntry(gv.fight_range_2ha, npc) + sword());
    case WeaponState::Bow:
    case WeaponState::CBow:
      return secondEdition() ? 1500.f : 2000.f;
    case WeaponState::Mage:
      return 3500.f;
  }
  return 0;
}

float FightAlgo::baseRange(const Npc& npc, const Npc& target, GameScript& script) {
  const skarda::IGuildValues& gv = script.guildVal();
  return float(guildEntry(gv.fight_range_base, npc) + guildEntry(gv.fight_range_base, target));
}

bool FightAlgo::inRange(const Npc& npc, const Npc& target, float range) {
  const Vantor::Vec3 d = npc.fightDistanceTo(target);
  return d.x * d.x + d.y * d.y + d.z * d.z <= range * range;
}

bool FightAlgo::isInAttackRange(const Npc& npc, const Npc& target, GameScript& script) {
  return inRange(npc, target, prefferedAttackDistance(npc, target, script));
}

bool FightAlgo::isInWRange(const Npc& npc, const Npc& target, GameScript& script) {
  return inRange(npc, target, prefferedAttackDistance(npc, target, script));
}

bool FightAlgo::isInGRange(const Npc& npc, const Npc& target, GameScript& script) {
  return inRange(npc, target, prefferedGDistance(npc, target, script));
}

// Weapons play no part here: base ranges of 40 and 60 give 100, and the limit is 75.
bool FightAlgo::isInCloseupRange(const Npc& npc, const Npc& target, GameScript& script) {
  return inRange(npc, target, 0.75f * baseRange(npc, target, script));
}

bool FightAlgo::isInFinishRange(const Npc& npc, const Npc& target, GameScript& script) {
  return inRange(npc, target, attackFinishDistance(script));
}

float FightAlgo::prefferedAttackDistance(const Npc& npc, const Npc& target, GameScript& script) {
  return weaponRange(script, npc) + baseRange(npc, target, script);
}

// With a weapon range of 150, base ranges of 100 together and a guild entry of 200, the attack
// distance is 250 and this one 450.
float FightAlgo::prefferedGDistance(const Npc& npc, const Npc& target, GameScript& script) {
  return prefferedAttackDistance(npc, target, script) + float(guildEntry(script.guildVal().fight_range_g, npc));
}

// The script may declare the constant as int or float; 180 stands in when it is missing, empty or
// of another type.
float FightAlgo::attackFinishDistance(GameScript& script) {
  const skarda::DaedalusSymbol* sym = script.findSymbol("NPC_ATTACK_FINISH_DISTANCE");
  if (sym == nullptr || sym->count() == 0) return 180.f;
  if (sym->type() == skarda::DaedalusDataType::INT) return float(sym->get_int(0));
  if (sym->type() == skarda::DaedalusDataType::FLOAT) return sym->get_float(0);
  return 180.f;
}

// Only x and z enter, so height is ignored. Comparing cosines needs no wrapping of angles: 350
// degrees against 10 differ by 340, whose cosine equals that of 20.
bool FightAlgo::angleTest(const Npc& npc, const Npc& target, float cosMax) {
  const Vantor::Vec3 d = target.collosionCenter() - npc.collosionCenter();
  const float a        = npc.rotationRad() - std::atan2(d.z, d.x);
  return std::cos(a) >= cosMax;
}

bool FightAlgo::isInFocusAngle(const Npc& npc, const Npc& target) { return angleTest(npc, target, cos30); }

bool FightAlgo::isInFocusAngle(const Npc& npc, const Npc& target, float degrees) {
  return angleTest(npc, target, std::cos(degrees * float(std::numbers::pi) / 180.f));
}

bool FightAlgo::isInJumpBackAngle(const Npc& npc, const Npc& target) { return angleTest(npc, target, cos90); }
