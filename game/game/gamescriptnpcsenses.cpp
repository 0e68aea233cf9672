/*
 * Turns the script's character and item records into world objects through findNpc, findItem or
 * withNpc, then puts the question to those objects or to their world. Where a record resolves to
 * nothing, the answer is a neutral one, such as false, an empty string or noDistance. Measured
 * lengths pass through toDistance, the one place where a float becomes the script's integer. The
 * target queries give a second result through the script's global other, written by setOther, so a
 * script should read other straight after the call.
 */
#include "gamescript.h"

#include "utils/saturate.h"
#include "world/objects/interactive.h"
#include "world/objects/item.h"
#include "world/objects/movealgo.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <skarda/addon/npc.h>

#include <cmath>
#include <string>

// What a character sees and senses, its perceptions and targets, and how far it is from things
// and places, asked by the script. Distances go to the script in whole centimetres.

namespace {

// Free points count as reached a little further off than way points do.
constexpr float onFpDistance = 165;

float length(const Vantor::Vec3& v) {
  return std::sqrt(v.quadLength());
}

}  // namespace

// Truncates, so 199.9 becomes 199. The upper bound rounds to 2^31 as a float, and any float below
// that fits an int, which keeps the cast defined. Negative and too large values give noDistance.
int GameScript::toDistance(float d) {
  // NaN fails the test too: it has no distance.
  if (!(d >= 0 && d < 2147483647.f)) return noDistance;
  return int(d);
}

void GameScript::setOther(Npc* npc) {
  // A null npc is written too, clearing what an earlier call left in other. The guard covers a
  // script without that global.
  if (vm.global_other() != nullptr) vm.global_other()->set_instance(npc != nullptr ? npc->hnpc : nullptr);
}

bool GameScript::npc_canseenpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> other) {
  Npc* o = findNpc(other);
  if (o == nullptr) return false;
  return withNpc(npc, false, [o](Npc& n) { return n.canSeeNpc(*o, false); });
}

bool GameScript::npc_canseenpcfreelos(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> other) {
  Npc* o = findNpc(other);
  if (o == nullptr) return false;
  // The flag is the only difference from npc_canseenpc, which passes false.
  return withNpc(npc, false, [o](Npc& n) { return n.canSeeNpc(*o, true); });
}

bool GameScript::npc_canseeitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> item) {
  Item* it = findItem(item);
  if (it == nullptr) return false;
  return withNpc(npc, false, [it](Npc& n) { return n.canSeeItem(*it, false); });
}

bool GameScript::npc_canseesource(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) { return n.canSeeSource(); });
}

void GameScript::npc_setperctime(std::shared_ptr<skarda::INpc> npc, float seconds) {
  withNpc(npc, 0, [seconds](Npc& n) {
    // Negative and NaN give 0, beyond the range the largest period.
    n.setPerceptionTime(saturateCast<uint64_t>(seconds * 1000.f));
    // A dummy: the setters here have nothing to report, but withNpc hands back a value of its
    // default's type.
    return 0;
  });
}

void GameScript::npc_percenable(std::shared_ptr<skarda::INpc> npc, int perc, int fn) {
  // Tested before the cast to size_t, which would turn -1 into a huge function index.
  if (fn < 0) return;
  withNpc(npc, 0, [perc, fn](Npc& n) {
    // Only the low eight bits of the number count: 257 enables perception 1.
    n.setPerceptionEnable(int32_t(uint8_t(perc)), size_t(fn));
    return 0;
  });
}

void GameScript::npc_percdisable(std::shared_ptr<skarda::INpc> npc, int perc) {
  // Folded to eight bits as in npc_percenable, so the number that enabled a perception also
  // disables it. The range is tested after folding: 256 becomes 0 and is ignored.
  const int32_t kind = int32_t(uint8_t(perc));
  if (kind < 1 || kind > 32) return;
  withNpc(npc, 0, [kind](Npc& n) {
    n.setPerceptionDisable(kind);
    return 0;
  });
}

void GameScript::npc_sendpassiveperc(std::shared_ptr<skarda::INpc> npc, int perc, std::shared_ptr<skarda::INpc> victim,
                                     std::shared_ptr<skarda::INpc> other) {
  Npc* n = findNpc(npc);
  Npc* o = findNpc(other);
  if (n == nullptr || o == nullptr) return;
  // The victim is optional: without one the perception is still sent, through the overload that
  // takes no victim. Sender and other are both required.
  if (Npc* v = findNpc(victim))
    n->world().sendPassivePerc(*n, *o, *v, perc);
  else
    n->world().sendPassivePerc(*n, *o, perc);
}

void GameScript::npc_sendsingleperc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> target, int perc) {
  Npc* n = findNpc(npc);
  Npc* t = findNpc(target);
  if (n == nullptr || t == nullptr) return;
  // Goes straight to the target with the sender as its argument, not through the world's
  // sendPassivePerc.
  t->perceptionProcess(*n, nullptr, 0, perc);
}

void GameScript::npc_settarget(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> other) {
  // No early return here: an other that resolves to nothing reaches setTarget as null.
  Npc* o = findNpc(other);
  withNpc(npc, 0, [o](Npc& n) {
    n.setTarget(o);
    return 0;
  });
}

bool GameScript::npc_gettarget(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [this](Npc& n) {
    // Written even when there is no target, so the script does not find a former target in other
    // after a false answer.
    setOther(n.target());
    return n.target() != nullptr;
  });
}

// Picks the nearest enemy the character can sense within its senses_range, makes it the target and
// puts it in other.
bool GameScript::npc_getnexttarget(std::shared_ptr<skarda::INpc> npc) {
  Npc* n = findNpc(npc);
  if (n == nullptr) {
    setOther(nullptr);
    return false;
  }
  const float r = float(npc->senses_range);
  // Squared, because qDistTo gives squared distances. With a range of 1000 the start is 1000000;
  // an enemy at 600 lowers it to 360000, and a later one at 800 (640000) loses. One exactly at the
  // range is not taken, as the comparison is strict.
  float best    = r * r;
  Npc* found    = nullptr;
  n->world().detectNpc(n->position(), r, [&](Npc& c) {
    // Hostility is asked of the candidate towards this character, not the other way round.
    if (&c == n || c.isDown() || !c.isEnemy(*n)) return;
    if (n->canSenseNpc(c, true, 0) == SENSE_NONE) return;
    // Strictly nearer: of two at the same distance the first reported stays.
    const float d = c.qDistTo(*n);
    if (d < best) {
      best  = d;
      found = &c;
    }
  });
  // When nobody is found the character keeps its present target, while other is cleared and the
  // answer is false.
  if (found != nullptr) n->setTarget(found);
  setOther(found);
  return found != nullptr;
}

std::shared_ptr<skarda::INpc> GameScript::npc_getlookattarget(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::shared_ptr<skarda::INpc>(), [](Npc& n) {
    return n.lookAtTarget() != nullptr ? n.lookAtTarget()->hnpc : nullptr;
  });
}

int GameScript::npc_getdisttonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> other) {
  Npc* o = findNpc(other);
  if (o == nullptr) return noDistance;
  // The root is needed because qDistTo is squared: 90000 becomes 300.
  return withNpc(npc, noDistance, [o](Npc& n) { return toDistance(std::sqrt(n.qDistTo(*o))); });
}

int GameScript::npc_getdisttoitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> item) {
  Item* it = findItem(item);
  if (it == nullptr) return noDistance;
  return withNpc(npc, noDistance, [it](Npc& n) { return toDistance(length(n.position() - it->position())); });
}

int GameScript::npc_getdisttoplayer(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, noDistance, [](Npc& n) {
    // The world may have no player; that reads as noDistance, not as 0, which would mean standing
    // on the spot.
    const Npc* pl = n.world().player();
    return pl != nullptr ? toDistance(length(n.position() - pl->position())) : noDistance;
  });
}

int GameScript::npc_getdisttowp(std::shared_ptr<skarda::INpc> npc, std::string_view point) {
  return withNpc(npc, noDistance, [point](Npc& n) {
    const WayPoint* wp = n.world().findWayPoint(point);
    return wp != nullptr ? toDistance(std::sqrt(n.qDistTo(wp))) : noDistance;
  });
}

int GameScript::npc_getheighttonpc(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::INpc> other) {
  Npc* o = findNpc(other);
  if (o == nullptr) return 0;
  // Only the y axis counts, without sign: heights of 250 and 400 give 150 whichever character is
  // higher. A missing other gives 0 here, whereas npc_getheighttoitem gives noDistance for a
  // missing item.
  return withNpc(npc, 0, [o](Npc& n) { return toDistance(std::abs(n.position().y - o->position().y)); });
}

int GameScript::npc_getheighttoitem(std::shared_ptr<skarda::INpc> npc, std::shared_ptr<skarda::IItem> item) {
  Item* it = findItem(item);
  if (it == nullptr) return noDistance;
  return withNpc(npc, noDistance, [it](Npc& n) { return toDistance(std::abs(it->position().y - n.position().y)); });
}

std::string GameScript::npc_getnearestwp(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::string(), [](Npc& n) {
    const WayPoint* wp = n.world().findWayPoint(n.position());
    return wp != nullptr ? wp->name : std::string();
  });
}

std::string GameScript::npc_getnextwp(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::string(), [](Npc& n) {
    const WayPoint* wp = n.world().findNextWayPoint(n);
    return wp != nullptr ? wp->name : std::string();
  });
}

bool GameScript::npc_isonfp(std::shared_ptr<skarda::INpc> npc, std::string_view name) {
  return withNpc(npc, false, [name](Npc& n) {
    const WayPoint* fp = n.currentFp;
    // The null test has to come first, as the later ones dereference fp. The point must also be a
    // free point, lie within onFpDistance and match the name asked for.
    return fp != nullptr && fp->isFreePoint() && MoveAlgo::isClose(n, *fp, onFpDistance) && fp->checkName(name, true);
  });
}

int GameScript::npc_getportalguild(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, 0, [](Npc& n) { return int(n.world().guildOfRoom(n.portalName())); });
}

bool GameScript::npc_isinplayersroom(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, false, [](Npc& n) {
    const Npc* pl = n.world().player();
    // Rooms are compared by portal name alone.
    return pl != nullptr && n.portalName() == pl->portalName();
  });
}

std::string GameScript::npc_getdetectedmob(std::shared_ptr<skarda::INpc> npc) {
  return withNpc(npc, std::string(), [](Npc& n) {
    const Interactive* mob = n.detectedMob();
    return mob != nullptr ? std::string(mob->schemeName()) : std::string();
  });
}

bool GameScript::npc_isdetectedmobownedbynpc(std::shared_ptr<skarda::INpc> user, std::shared_ptr<skarda::INpc> owner) {
  Npc* u = findNpc(user);
  Npc* o = findNpc(owner);
  // Looks at the object the user is interacting with now, not at detectedMob, which
  // npc_getdetectedmob reports.
  if (u == nullptr || o == nullptr || u->currentInteract == nullptr) return false;
  // An object stores its owner as a name, so the owner's instance index is first translated to its
  // symbol name. The two must match exactly, including case.
  const skarda::DaedalusSymbol* sym = findSymbol(o->instanceSymbol());
  return sym != nullptr && sym->name() == u->currentInteract->ownerName();
}
