#include "../shell/morrakfixture.h"

#include <game/gamesession.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Counts the signals the interface would get.
struct ExitListener {
  int exits = 0;
  void onExit() { ++exits; }
};

class GameSessionExit : public morrakfixture::MorrakFixture {};

// The session destroys itself inside its own tick; the sanitizer reports any later use of it.
TEST_F(GameSessionExit, TickTakesTheSessionOutAndTellsTheInterface) {
  make();
  ExitListener l;
  morrak->onSessionExit.bind(&l, &ExitListener::onExit);
  auto s = std::make_unique<GameSession>();
  s->setWorld(std::make_unique<World>("EXIT.ZEN"));
  GameSession* raw = s.get();
  morrak->setGame(std::move(s));

  raw->tick(16);
  EXPECT_EQ(morrak->gameSession(), raw) << "no exit asked for";
  EXPECT_EQ(l.exits, 0);
  raw->exitSession();
  raw->tick(16);
  EXPECT_EQ(morrak->gameSession(), nullptr);
  EXPECT_EQ(l.exits, 1);
  morrak->onSessionExit.ubind(&l, &ExitListener::onExit);
}

}  // namespace
