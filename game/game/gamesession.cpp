/*
 * Builds a session for a new game or from a save archive, writes it back out, and carries the
 * player from one world to the next. When both are built, the script comes before the world, whose
 * objects call it. The loading constructor and save are counterparts: what one writes within an
 * entry the other must read in the same order and with the same types. HeroStorage uses the same
 * archive format in memory for a single character.
 */
#include "gamesession.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/savegameheader.h"
#include "game/savelayout.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <Vantor/formats/pixmap.h>
#include <Vantor/io/memwriter.h>

#include <memory>

GameSession::GameSession() = default;

GameSession::GameSession(std::string world) : worldFile(std::move(world)), cam(std::make_unique<Camera>()) {
  Morrak* app = Morrak::inst();
  // A session made without the game object (a tool, a check) holds the camera and the name only.
  if (app == nullptr) return;
  app->setLoadingProgress(0);
  setupSettings();
  // The clock counts milliseconds, so this is 8 * 3600000: a new game starts at 8:00 on day 0.
  wrldTime = 28800000;
  vm       = std::make_unique<GameScript>(*this);
  initPerceptions();
  // The world's own progress is scaled down, so its 100 shows as 55 and the bar does not run
  // backwards at the 70 set below.
  setWorld(std::make_unique<World>(*this, worldFile, true, [app](int p) { app->setLoadingProgress(int(p * 0.55)); }));
  vm->initDialogs();
  app->setLoadingProgress(70);
  if (!app->isBenchmarkMode()) wrld->createPlayer(app->defaultPlayer());
  wrld->postInit();
  initScripts(true);
  wrld->triggerOnStart(true);
  cam->reset(wrld->npcPlayer());
  app->setLoadingProgress(96);
  ticks = 1;
  // setWorld has already pushed the clocks, but with ticks still 0; the world's copy has to follow
  // the change.
  pushClocks();
}

GameSession::GameSession(Serialize& fin) {
  Morrak* app = Morrak::inst();
  if (app != nullptr) app->setLoadingProgress(0);
  setupSettings();

  fin.setEntry(SaveLayout::header);
  SaveGameHeader hdr;
  uint16_t count = 0;
  fin.read(hdr, count);
  // Set before anything else is read, so that later entries are read by the format version they
  // were written in.
  fin.setGlobalVersion(hdr.version);
  // Each name takes at least its length field: a damaged count cannot size the list beyond the entry.
  fin.checkLeft(uint64_t(count) * 4);
  visitedWorlds.resize(count);
  for (WorldStateStorage& w : visitedWorlds) fin.read(w.name);
  // A second loop, because save writes all the names in a row before the first state.
  for (WorldStateStorage& w : visitedWorlds) w.load(fin);

  std::string wname;
  fin.setEntry(SaveLayout::session);
  fin.read(ticks, wrldTime, wrldTimePart, wname);

  cam = std::make_unique<Camera>();
  // Without the game object there is no script to bind; the archive's world still loads.
  if (app != nullptr) {
    vm = std::make_unique<GameScript>(*this);
    vm->initDialogs();
  }
  wrld = std::make_unique<World>(*this, wname, false, [app](int p) {
    if (app != nullptr) app->setLoadingProgress(int(p * 0.55));
  });
  // The saved clocks reach the world before its objects are read, so anything load works out from
  // the time starts from the right values.
  pushClocks();
  wrld->load(fin);
  if (app != nullptr) app->setLoadingProgress(70);

  if (vm != nullptr) {
    if (fin.setEntry(SaveLayout::perceptions))
      vm->loadPerc(fin);
    else
      initPerceptions();
    // A game saved without a script binding has neither entry.
    if (fin.setEntry(SaveLayout::quests)) vm->loadQuests(fin);
    if (fin.setEntry(SaveLayout::daedalus)) vm->loadVar(fin);
    // Comes after the script variables are read, so that the symbol ends up bound to the player
    // object of this world.
    if (Npc* pl = wrld->npcPlayer()) vm->setInstanceNPC("HERO", *pl);
  }
  cam->load(fin, wrld->npcPlayer());
  if (app != nullptr) app->setLoadingProgress(96);
}

GameSession::~GameSession() = default;

void GameSession::save(Serialize& fout, std::string_view name, const Vantor::Pixmap& preview) {
  Morrak* app = Morrak::inst();
  SaveGameHeader hdr;
  hdr.version   = Serialize::Version::Current;
  hdr.name      = std::string(name);
  hdr.world     = wrld != nullptr ? std::string(wrld->name()) : std::string();
  hdr.pcTime    = SaveGameHeader::localTimeNow();
  hdr.wrldTime  = wrldTime;
  hdr.playTime  = ticks;
  hdr.isMorrak2 = app != nullptr ? app->version().game : 2;

  fout.setEntry(SaveLayout::header);
  // The count is written as 16 bits because the loading constructor reads it into a uint16_t.
  fout.write(hdr, uint16_t(visitedWorlds.size()));
  for (const WorldStateStorage& w : visitedWorlds) fout.write(w.name);
  // An empty picture has nothing to encode; the slot list then shows none.
  if (!preview.isEmpty()) {
    fout.setEntry(SaveLayout::preview);
    fout.write(Serialize::ImageAs(preview, SaveLayout::previewFormat));
  }
  fout.setEntry(SaveLayout::session);
  // The remainder of the world clock is saved too, so that loading does not drop a fraction of a
  // millisecond.
  fout.write(ticks, wrldTime, wrldTimePart, hdr.world);
  if (cam != nullptr) cam->save(fout);
  if (app != nullptr) app->setLoadingProgress(5);
  for (const WorldStateStorage& w : visitedWorlds) w.save(fout);
  if (app != nullptr) app->setLoadingProgress(25);
  if (wrld != nullptr) wrld->save(fout);
  if (app != nullptr) app->setLoadingProgress(60);
  if (vm != nullptr) {
    fout.setEntry(SaveLayout::perceptions);
    vm->savePerc(fout);
    fout.setEntry(SaveLayout::quests);
    vm->saveQuests(fout);
    fout.setEntry(SaveLayout::daedalus);
    vm->saveVar(fout);
  }
  if (app != nullptr) app->setLoadingProgress(80);
}

Npc* GameSession::player() {
  return wrld != nullptr ? wrld->player() : nullptr;
}

WorldView* GameSession::view() const {
  return wrld ? wrld->view() : nullptr;
}

void GameSession::setWorld(std::unique_ptr<World>&& w) {
  // The outgoing world's state has to be captured here, as the assignment below destroys it. A
  // world already in the list is not stored again.
  if (wrld != nullptr && !isWorldKnown(wrld->name())) visitedWorlds.emplace_back(*wrld);
  wrld = std::move(w);
  pushClocks();
}

void GameSession::setCamera(std::unique_ptr<Camera>&& c) {
  cam = std::move(c);
}

void GameSession::HeroStorage::save(Npc& npc) {
  storage.clear();
  Vantor::MemWriter out(storage);
  // Read back at the next level's start and never written out.
  Serialize fout(out, Serialize::Entries::stored);
  // Selected and left empty, so it is not stored.
  fout.setEntry(SaveLayout::hero);
  npc.save(fout, 0, "/npc/");
  // Completes the archive while the writer and its storage are still there; putToWorld reads it
  // from the start.
  fout.finish();
}

void GameSession::HeroStorage::putToWorld(World& owner, std::string_view wayPoint) const {
  if (storage.empty()) return;
  Vantor::MemReader in(storage);
  Serialize fin(in);
  fin.setEntry(SaveLayout::hero);

  // A world that has a player already gets the stored state loaded into that character, and an
  // unknown way point falls back to the start point. Otherwise a blank character is made, filled
  // from the archive and then handed to the world as its player.
  if (Npc* player = owner.npcPlayer()) {
    player->load(fin, 0, "/npc/");
    const WayPoint* at = owner.findPoint(wayPoint, true);
    if (at == nullptr) at = &owner.startPoint();
    player->attachToPoint(at);
  } else {
    auto npc = std::make_unique<Npc>(owner, size_t(-1), wayPoint, NpcProcessPolicy::AiNormal);
    npc->load(fin, 0, "/npc/");
    owner.insertPlayer(std::move(npc), wayPoint);
  }

  Npc* player = owner.npcPlayer();
  if (player == nullptr) return;
  if (const WayPoint* fp = player->currentFp) {
    player->setPosition(fp->position());
    player->setDirection(fp->direction());
  }
  // The character may have been stored in the middle of a jump or fall, which must not go on in
  // the new world; the speed is cleared below for the same reason.
  if (player->isInAir()) {
    player->stopAnim("");
    player->setAnim(AnimationSolver::Idle);
  }
  player->clearSpeed();
  player->updateTransform();
}
