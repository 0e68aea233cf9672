// AI states and daily routines: entering, looping and leaving a script state, choosing the
// routine entry for the time of day, and putting a character back at its routine point.
#include "gameedition.h"
#include "game/gametime.h"
#include "npc.h"

#include "game/aiouputpipe.h"
#include "game/gamescript.h"
#include "game/itmflags.h"
#include "world/objects/item.h"
#include "morrak.h"
#include "world/aistate.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace {
// Four game hours: how long a character's start state runs before the routine is asked again.
constexpr gtime startStateTime = 14'400'000;

// Static, so the reference currentRoutine returns stays valid when no entry fits.
const Npc::Routine& emptyRoutine() {
  static const Npc::Routine r;
  return r;
}

// One flagged item is enough; empty entries are skipped.
bool carriesMissionItems(const Inventory& inv) {
  for (const auto& it : inv)
    if (it != nullptr && (it->itemFlags() & ITM_MISSION) != 0) return true;
  return false;
}

// Without a Morrak instance this is 0, which tickRoutine treats like an early patch.
int32_t patchNumber() {
  const Morrak* m = Morrak::inst();
  return m != nullptr ? m->version().patch : 0;
}

// The states a script may put the player into; startState refuses the others. The two editions'
// lists differ only in their last name.
constexpr std::array<std::string_view, 10> playerStatesQ1 = {
    "ZS_DEAD",  "ZS_UNCONSCIOUS", "ZS_MAGICFREEZE", "ZS_PYRO",         "ZS_ASSESSMAGIC",
    "ZS_ASSESSSTOPMAGIC", "ZS_ZAPPED", "ZS_SHORTZAPPED", "ZS_MAGICSLEEP", "ZS_MAGICFEAR"};
constexpr std::array<std::string_view, 10> playerStatesQ2 = {
    "ZS_DEAD",  "ZS_UNCONSCIOUS", "ZS_MAGICFREEZE", "ZS_PYRO",         "ZS_ASSESSMAGIC",
    "ZS_ASSESSSTOPMAGIC", "ZS_ZAPPED", "ZS_SHORTZAPPED", "ZS_MAGICSLEEP", "ZS_WHIRLWIND"};
}  // namespace

// The name must match an entry exactly, and the state's init function must still exist as a script
// symbol.
bool Npc::isPlayerEnabledState(const ::AiState& st) const {
  GameScript* s = owner.script();
  if (s == nullptr || s->findSymbol(size_t(st.funcIni)) == nullptr) return false;
  const auto& names = secondEdition() ? playerStatesQ2 : playerStatesQ1;
  return std::find(names.begin(), names.end(), st.name()) != names.end();
}

// With INT64_MAX as its end the state does not run out by time; the loop function's answer or
// another state has to end it.
bool Npc::startState(ScriptFn id, std::string_view wp) { return startState(id, wp, INT64_MAX, false); }

bool Npc::startState(ScriptFn id, std::string_view wp, gtime endTime, bool noFinalize) {
  if (!id.isValid()) return false;
  if (aiState.funcIni == id) {
    // Starting the running state again only re-arms its init function for the next tickRoutine.
    // The end function is not called, and the queue and the end time stay as they were.
    if (!noFinalize) aiState.started = false;
    if (!wp.empty() && hnpc != nullptr) hnpc->wp = std::string(wp);
    return true;
  }

  // The old state is left before the new one is checked, so a start that fails further down leaves
  // the character with no state.
  clearAiQueue();
  clearState(noFinalize);
  if (!wp.empty() && hnpc != nullptr) hnpc->wp = std::string(wp);
  // Handlers set by the old state must not fire in the new one.
  for (size_t i = 1; i < PERC_Count; ++i) perception[i].func = ScriptFn();

  // Only characters under a far policy are moved at once to the dead point; the others just keep
  // the name in wp.
  if (wp == "TOT" && (aiPolicy == NpcProcessPolicy::AiFar || aiPolicy == NpcProcessPolicy::AiFar2)) {
    currentFp     = nullptr;
    currentFpLock = FpLock();
    const WayPoint& dead = owner.deadPoint();
    if (position() != dead.position()) {
      setPosition(dead.position());
      if (!physic.isEmpty()) physic.setPosition(dead.position());
    }
  }

  GameScript* s = owner.script();
  if (s == nullptr) return false;
  const ::AiState& st = s->aiState(id);
  if (isPlayer() && !isPlayerEnabledState(st)) {
    aiPush(AiQueue::aiStandup());
    return false;
  }

  aiState.funcIni      = ScriptFn(st.funcIni);
  aiState.funcLoop     = ScriptFn(st.funcLoop);
  aiState.funcEnd      = ScriptFn(st.funcEnd);
  // The init function is not called here: tickRoutine sees started as false and calls it later.
  aiState.started      = false;
  aiState.sTime        = owner.tickCount();
  aiState.eTime        = endTime;
  aiState.loopNextTime = owner.tickCount();
  aiState.hint         = st.name();
  return true;
}

// Runs the end function only for a state whose init function was called, and only then records it
// in aiPrevState. The state is wiped after that call, so the script still finds it in place. With
// noFinalize the end function is skipped.
void Npc::clearState(bool noFinalize) {
  if (aiState.funcIni.isValid() && aiState.started) {
    GameScript* s = owner.script();
    if (!noFinalize && s != nullptr) s->invokeState(this, currentOther, currentVictim, aiState.funcEnd);
    aiPrevState = aiState.funcIni;
    stopItemStateAnim();
  }
  aiState = AiState();
}

void Npc::resumeAiRoutine() {
  // This comes before the lookup, because the end function may change the routines and
  // currentRoutine returns a reference into them.
  clearState(false);
  const Routine& r = currentRoutine();
  if (r.callback.isValid()) startState(r.callback, r.wayPointName(), endTime(r), false);
}

void Npc::excRoutine(size_t callback) {
  // The list is emptied first, so entries added by the callback don't mix with the old ones.
  routines.clear();
  if (GameScript* s = owner.script()) s->invokeState(this, currentOther, currentVictim, ScriptFn(callback));
}

void Npc::addRoutine(gtime start, gtime end, ScriptFn callback, std::string_view point) {
  Routine r;
  r.start    = start;
  r.end      = end;
  r.callback = callback;
  r.point    = owner.findPoint(point, false);
  // A point the level lacks keeps its name, so the routine can still say where it meant to go.
  if (r.point == nullptr) r.fallbackName = point;
  // After every entry of the same start: equal starts keep the order they were added in.
  auto at = std::upper_bound(routines.begin(), routines.end(), start,
                             [](gtime s, const Routine& e) { return s < e.start; });
  // Inserting at this place keeps the list sorted by start, which decides the winner in
  // currentRoutine when entries overlap.
  routines.insert(at, std::move(r));
}

// Finds the entry whose span holds the time of day; if there is none, the one that started most
// recently. With assertWp, entries without a point are passed over. The reference is good only
// until the routines change.
const Npc::Routine& Npc::currentRoutine(bool assertWp) const {
  const gtime t = ((owner.time() % dayMilis) + dayMilis) % dayMilis;
  for (const Routine& r : routines) {
    if (assertWp && r.point == nullptr) continue;
    // The end is exclusive, and a span with start after end crosses midnight: 22:00 to 6:00 holds
    // both 23:00 and 3:00. Equal start and end hold no time at all, so such an entry can only win
    // below.
    const bool inside = r.start <= r.end ? (r.start <= t && t < r.end) : (t >= r.start || t < r.end);
    if (inside) return r;
  }
  const Routine* best = nullptr;
  gtime bestDist      = 0;
  for (const Routine& r : routines) {
    if (assertWp && r.point == nullptr) continue;
    gtime d = t - r.start;
    // A start later in the day belongs to yesterday: at 2:00 an entry from 20:00 gives -18 h,
    // corrected to 6 h ago.
    if (d < 0) d += dayMilis;
    // The later entry wins a tie.
    if (best == nullptr || d <= bestDist) {
      best     = &r;
      bestDist = d;
    }
  }
  return best != nullptr ? *best : emptyRoutine();
}

// Turns the entry's end, a time of day, into a moment on the world clock for aiState.eTime.
// Seconds of the end are dropped.
gtime Npc::endTime(const Routine& r) const {
  const gtime now = owner.time();
  const gtime d   = now / dayMilis;
  const gtime t   = now % dayMilis;
  const gtime h   = (r.end / hourMilis) % 24;
  const gtime m   = (r.end / minuteMilis) % 60;
  // For 22:00 to 6:00, a call at 23:00 gives 6:00 tomorrow and a call at 3:00 gives 6:00 today.
  if (r.end < r.start) return (t >= r.end ? d + 1 : d) * dayMilis + h * hourMilis + m * minuteMilis;
  if (r.start == r.end) return r.end != 0 ? now : (d + 1) * dayMilis;
  // An end of 24:00 folds to hour 0, and the added day makes it the coming midnight. An end
  // already past today also moves to tomorrow.
  return (h == 0 || r.end < t ? d + 1 : d) * dayMilis + h * hourMilis + m * minuteMilis;
}

// May return null, when no entry has a point or the name isn't found; resetPositionToTA checks for
// this.
const WayPoint* Npc::currentTaPoint() const {
  if (!routines.empty()) return currentRoutine(true).point;
  // A record the script replaced after creation may lack the point it was created at.
  const bool named = hnpc != nullptr && !hnpc->wp.empty();
  return owner.findPoint(named ? std::string_view(hnpc->wp) : std::string_view(spawnPoint), false);
}

// Gives an idle character its routine state or its start state, then on separate calls runs the
// init function once and the loop function at intervals. The player is never given a state here.
void Npc::tickRoutine() {
  GameScript* s = owner.script();
  if (s == nullptr) return;
  if (!aiState.funcIni.isValid()) {
    if (isPlayer()) return;
    const Routine& r = currentRoutine();
    if (r.callback.isValid())
      startState(r.callback, r.wayPointName(), endTime(r), false);
    else if (hnpc != nullptr && ScriptFn(size_t(uint32_t(hnpc->start_aistate))).isValid())
      startState(ScriptFn(size_t(uint32_t(hnpc->start_aistate))), "", owner.time() + startStateTime, false);
    if (!aiState.funcIni.isValid()) return;
  }

  const uint64_t now = owner.tickCount();
  if (!aiState.started) {
    // Set before the call, so that a state started from within the init function keeps its own
    // started = false.
    aiState.started      = true;
    aiState.loopNextTime = now;
    perceptionNextTime   = now;
    s->invokeState(this, currentOther, currentVictim, aiState.funcIni);
    return;
  }
  if (now < aiState.loopNextTime) return;
  // At least 1 ms ahead, so the loop can't run twice at the same clock value. It is set before the
  // call, so a wait set by the loop function is not overwritten.
  aiState.loopNextTime = now + (perceptionTime == 0 ? 1 : perceptionTime);

  // Without a verdict of the loop function, only the end of the state's time ends it.
  int loop = 0;
  if (aiState.funcLoop.isValid()) {
    // A far character without routines that is within 300 units of its point (300 squared is
    // 90'000) is spared the script call; its state can still run out by time.
    const bool skip = aiPolicy == NpcProcessPolicy::AiFar2 && routines.empty() && currentFp != nullptr &&
                      (centerPosition() - currentFp->position()).quadLength() < 90'000.f;
    if (!skip) loop = s->invokeState(this, currentOther, currentVictim, aiState.funcLoop);
  } else if (secondEdition()) {
    loop = patchNumber() > 4 ? 1 : 0;
  }

  // The state outlasts its end time while there is a target or unfinished output.
  const bool timeUp = owner.time() >= aiState.eTime && currentTarget == nullptr &&
                      (outputPipe == nullptr || outputPipe->isFinished());
  if (loop != 0 || timeUp) {
    clearState(false);
    currentOther  = nullptr;
    currentVictim = nullptr;
  }
}

// A dead character is moved only if it carries a mission item or passes the guild test. True for
// the player means it was reset but left where it stands.
bool Npc::resetPositionToTA() {
  const bool dead = isDead();
  if (dead && !carriesMissionItems(invent) && !(secondEdition() && scriptGuild() == 47)) return false;

  // At an object the slot items were the object's props: one piece of each goes with them.
  invent.clearSlot(*this, "", currentInteract != nullptr);
  if (!isPlayer() && currentInteract != nullptr) setInteraction(nullptr, true);
  currentFp     = nullptr;
  currentFpLock = FpLock();
  clearAiQueue();
  if (!dead) {
    visual.stopAnim(*this, "");
    // The state is dropped without its end function.
    clearState(true);
  }
  if (isPlayer()) return true;

  const WayPoint* p = currentTaPoint();
  if (p == nullptr) return false;
  // A living character gives way at an occupied point; if no next point is found, it shares this
  // one.
  if (p->useCount != 0 && !dead)
    if (const WayPoint* next = owner.findNextPoint(*p)) p = next;

  setPosition(p->position());
  if (!physic.isEmpty()) physic.setPosition(p->position());
  const Vantor::Vec3 d = p->direction();
  setDirection(d.x == 0 && d.z == 0 ? 0.f : angleDir(d.x, d.z));
  GameScript* s = owner.script();
  if (s != nullptr) s->fixNpcPosition(*this, 0, 0);
  if (!dead) {
    attachToPoint(p);
    invent.autoEquipWeapons(*this);
  }
  if (s != nullptr) s->invokeRefreshAtInsert(*this);
  return true;
}

// The unsigned difference undoes the wrap made by setStateTime: at tick 1000, setting 5000 stores
// 2^64 - 4000, and reading gives 5000 again.
uint64_t Npc::stateTime() const {
  return owner.tickCount() - aiState.sTime;
}

void Npc::setStateTime(int64_t ms) {
  // Modulo 2^64: a state time longer than the clock has run still reads back exactly.
  aiState.sTime = owner.tickCount() - uint64_t(ms);
}
