#include "gamesession.h"

#include "camera.h"
#include "game/gamescript.h"
#include "game/savelayout.h"
#include "game/serialize.h"
#include "morrak.h"
#include "world/objects/npc.h"
#include "world/waypoint.h"
#include "world/world.h"

#include <Vantor/io/memreader.h>
#include <Vantor/io/memwriter.h>

#include <memory>

GameSession::GameSession() = default;

GameSession::GameSession(std::string world) : worldFile(std::move(world)), cam(std::make_unique<Camera>()) {
  Morrak* app = Morrak::inst();
  // A session made without the game object (a tool, a check) holds the camera and the name only.
  if (app == nullptr) return;
  app->setLoadingProgress(0);
  setupSettings();
  wrldTime = 28800000;
  vm       = std::make_unique<GameScript>(*this);
  initPerceptions();
  setWorld(std::make_unique<World>(*this, worldFile, true, [app](int p) { app->setLoadingProgress(int(p * 0.55)); }));
  vm->initDialogs();
  app->setLoadingProgress(70);
  if (!app->isBenchmarkMode()) wrld->createPlayer(app->defaultPlayer());
  initScripts(true);
  wrld->triggerOnStart(true);
  cam->reset(wrld->npcPlayer());
  app->setLoadingProgress(96);
  ticks = 1;
  pushClocks();
}

GameSession::GameSession(Serialize& /*fin*/) {
  // The game's own entries come with the session's save code; the archive itself was opened and
  // checked by the reader.
}

GameSession::~GameSession() = default;

void GameSession::save(Serialize& /*fout*/, std::string_view /*name*/, const Vantor::Pixmap& /*preview*/) {
  // Nothing of the game is stored yet; the writer's finish() still makes a complete archive.
}

WorldView* GameSession::view() const {
  return wrld ? wrld->view() : nullptr;
}

void GameSession::setWorld(std::unique_ptr<World>&& w) {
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
  Serialize fout(out);
  // Selected and left empty, so it is not stored.
  fout.setEntry(SaveLayout::hero);
  npc.save(fout, 0, "/npc/");
  fout.finish();
}

void GameSession::HeroStorage::putToWorld(World& owner, std::string_view wayPoint) const {
  if (storage.empty()) return;
  Vantor::MemReader in(storage);
  Serialize fin(in);
  fin.setEntry(SaveLayout::hero);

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
  if (player->isInAir()) {
    player->stopAnim("");
    player->setAnim(Npc::Anim::Idle);
  }
  player->clearSpeed();
  player->updateTransform();
}
