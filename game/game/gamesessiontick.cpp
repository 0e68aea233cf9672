/*
 * Advances the session's clocks, then the script and the world, and finally carries out a
 * requested exit or world change. A change is only noted by changeWorld; tick starts it once the
 * file is there and the loader is idle, and implChangeWorld then swaps the worlds on the loading
 * thread. Both the exit and the change give the session away, so tick returns without touching its
 * members again.
 */
#include "gamesession.h"

#include "game/gamescript.h"
#include "game/globaleffects.h"
#include "game/serialize.h"
#include "morrak.h"
#include "resources.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <Vantor/utility/log.h>

#include <cmath>
#include <cctype>
#include <skarda/vm.h>

namespace {

std::string_view afterLastBackslash(std::string_view s) {
  const size_t at = s.rfind('\\');
  return at == std::string_view::npos ? s : s.substr(at + 1);
}

}  // namespace

// Both copies are set, because tick takes the world's copy as the valid one when it starts.
void GameSession::setTime(gtime t) {
  wrldTime = t;
  if (wrld != nullptr) wrld->setTime(t);
}

void GameSession::setTimeMultiplyer(float t) {
  // NaN and negatives would be undefined as an unsigned count; a huge one wraps the tick sums.
  if (!(t > 0)) {
    timeMul = 0;
    return;
  }
  // Kept in thousandths: 1.5 becomes 1500. A positive value below 0.001 is cut to 0 and stops the
  // clock as well.
  timeMul = uint64_t(double(std::min(t, maxTimeMultiplyer)) * 1000.0);
}

void GameSession::changeWorld(std::string_view world, std::string_view wayPoint) {
  chWorld.zen = std::string(world);
  chWorld.wp  = std::string(wayPoint);
}

// Lowers the case of zen in place, so the caller's string changes too. "DIR\TOWN.ZEN" gives the
// file "town.zen" and the stem "town". A dot before the last backslash belongs to a folder and
// does not end the stem.
GameSession::WorldChangeNames GameSession::worldChangeNames(std::string& zen) {
  for (char& c : zen) c = char(std::tolower(static_cast<unsigned char>(c)));
  const size_t slash = zen.rfind('\\');
  const size_t dot   = zen.rfind('.');
  WorldChangeNames out;
  if (dot == std::string::npos)
    out.stem = slash == std::string::npos ? zen : zen.substr(slash + 1);
  else if (slash == std::string::npos)
    out.stem = zen.substr(0, dot);
  else if (dot > slash)
    out.stem = zen.substr(slash + 1, dot - slash - 1);
  else
    out.stem = zen.substr(slash + 1);
  out.file = std::string(afterLastBackslash(zen));
  return out;
}

void GameSession::pushClocks() {
  if (wrld == nullptr) return;
  wrld->setTickCount(ticks);
  wrld->setTime(wrldTime);
}

void GameSession::tick(uint64_t dt) {
  // Script calls set the day through the world between ticks.
  if (wrld != nullptr) wrldTime = wrld->time();
  if (wrld != nullptr) wrld->scaleTime(dt);

  // The remainders carry over between frames. At timeMul 1500 a frame of 17 ms gives 25500, so 25
  // ticks with 500 kept, and the next such frame gives 26. Those 25 ticks move the world clock by
  // 362500 / 1000 = 362 ms, again with 500 kept.
  const uint64_t s = timeMul * dt + timeMulFract;
  const uint64_t d = s / 1000;
  timeMulFract     = s % 1000;
  ticks += d;
  const uint64_t w = d * multTime + wrldTimePart;
  wrldTime += gtime(w / divTime);
  wrldTimePart = w % divTime;
  // Before the script and the world are ticked, so that both work with this frame's time.
  pushClocks();

  if (vm != nullptr) vm->tick(d);
  if (wrld != nullptr) wrld->tick(d);

  if (exitSessionFlg) {
    exitSessionFlg = false;
    Morrak* app    = Morrak::inst();
    if (app == nullptr || app->gameSession() != this) return;
    // From here on this session is gone.
    app->clearGame().reset();
    app->onSessionExit();
    return;
  }

  if (chWorld.zen.empty()) return;
  const WorldChangeNames names = worldChangeNames(chWorld.zen);
  // Without the game object there are no mounted files to change to.
  Morrak* app = Morrak::inst();
  // The request stays in chWorld, so a file not there yet, or a busy loader below, is asked about
  // again on the next tick.
  if (app == nullptr || !Resources::hasFile(names.file)) return;
  if (app->checkLoading() != Morrak::Idle || app->gameSession() != this) return;
  const std::string zen = chWorld.zen, wp = chWorld.wp;
  // The session moves to the loading thread here: nothing of it may be touched afterwards.
  app->startLoad("LOADING_" + names.stem + ".TGA",
                 [zen, wp](std::unique_ptr<GameSession>&& game) -> std::unique_ptr<GameSession> {
                   std::unique_ptr<GameSession> next = implChangeWorld(std::move(game), zen, wp);
                   // The request travelled along with the session; left in place, it would start
                   // the same change again on the next tick.
                   if (next != nullptr) next->chWorld.zen.clear();
                   return next;
                 });
}

void GameSession::updateAnimation(uint64_t dt) {
  if (wrld != nullptr) wrld->updateAnimation(dt);
}

bool GameSession::isWorldKnown(std::string_view name) const {
  for (const WorldStateStorage& s : visitedWorlds)
    if (s.name == name) return true;
  return false;
}

const WorldStateStorage& GameSession::findStorage(std::string_view name) const {
  // An empty state that lives as long as the program, so that a reference can be returned when
  // nothing is found.
  static const WorldStateStorage none;
  for (const WorldStateStorage& s : visitedWorlds)
    if (s.compareName(name)) return s;
  return none;
}

std::unique_ptr<World> GameSession::clearWorld() {
  if (wrld != nullptr && !isWorldKnown(wrld->name())) visitedWorlds.emplace_back(*wrld);
  // Leaves wrld null until a new world is assigned.
  return std::move(wrld);
}

void GameSession::callScript(std::string_view name) {
  if (vm == nullptr) return;
  // A function the scripts do not define is skipped, so a world may come without its own startup
  // or init function.
  if (const skarda::DaedalusSymbol* sym = vm->findSymbol(name)) vm->getVm().call_function(sym);
}

void GameSession::initPerceptions() {
  callScript("initPerceptions");
}

// The startup functions run only on the first visit, the init functions on every one. The world's
// name loses its extension for this: "town.zen" calls "init_town".
void GameSession::initScripts(bool firstTime) {
  if (wrld == nullptr) return;
  std::string_view name = wrld->name();
  if (const size_t dot = name.rfind('.'); dot != std::string_view::npos) name = name.substr(0, dot);
  if (firstTime) {
    callScript("startup_global");
    callScript("startup_" + std::string(name));
  }
  callScript("init_global");
  callScript("init_" + std::string(name));
  wrld->resetPositionToTA();
}

std::unique_ptr<GameSession> GameSession::implChangeWorld(std::unique_ptr<GameSession>&& game, std::string_view world,
                                                          std::string_view wayPoint) {
  std::string file(afterLastBackslash(world));
  if (Morrak::inst() == nullptr || !Resources::hasFile(file)) {
    Vantor::Log::i("World not found[", world, "]");
    return std::move(game);
  }
  HeroStorage hero;
  if (game->wrld != nullptr && game->wrld->npcPlayer() != nullptr) hero.save(*game->wrld->npcPlayer());
  // The player has to be stored before this, since the character goes with the old world.
  game->clearWorld().reset();
  if (game->vm != nullptr) game->vm->resetVarPointers();

  // Looked up only after clearWorld, which may add to the list and so move its elements. The
  // reference is last used for reading the state, before the list is changed below.
  const WorldStateStorage& stored = game->findStorage(file);
  const bool firstTime            = stored.isEmpty();
  if (!firstTime) file = stored.name;
  game->initPerceptions();

  Morrak* app = Morrak::inst();
  auto w      = std::make_unique<World>(*game, file, firstTime, [app](int p) {
    if (app != nullptr) app->setLoadingProgress(p);
  });
  game->wrld = std::move(w);
  game->pushClocks();
  if (!firstTime) {
    Vantor::MemReader in(stored.storage);
    Serialize fin(in);
    game->wrld->load(fin);
  }
  hero.putToWorld(*game->wrld, wayPoint);
  if (Npc* pl = game->wrld->npcPlayer(); pl != nullptr && game->vm != nullptr) game->vm->setInstanceNPC("HERO", *pl);
  game->initScripts(firstTime);
  game->wrld->triggerOnStart(firstTime);

  // The world is live again, so its stored state is dropped. Left in the list, it would make the
  // world count as known, and its newer state would not be stored on leaving. The last element
  // fills the gap, as the order carries no meaning.
  auto& list = game->visitedWorlds;
  for (size_t i = 0; i < list.size(); ++i) {
    if (!list[i].compareName(game->wrld->name())) continue;
    list[i] = std::move(list.back());
    list.pop_back();
    break;
  }
  if (game->cam != nullptr) game->cam->reset(game->wrld->npcPlayer());
  Vantor::Log::i("Done loading world[", world, "]");
  return std::move(game);
}
