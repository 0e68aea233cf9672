/*
 * Passes the session's text and dialogue requests to the script that script() picks, the session's
 * own before one the world brought along. Without a script the answers are empty, 0 or false, so
 * callers need no check of their own. Opening the dialogue window goes to the game object instead.
 */
#include "gamesession.h"

#include "game/gamescript.h"
#include "morrak.h"
#include "world/world.h"

GameScript* GameSession::script() const {
  if (vm != nullptr) return vm.get();
  // A world put in from outside may bring a script of its own.
  return wrld != nullptr ? wrld->script() : nullptr;
}

std::string_view GameSession::messageFromSvm(std::string_view id, int voice) const {
  const GameScript* gs = script();
  return gs != nullptr ? gs->messageFromSvm(id, voice) : std::string_view();
}

std::string_view GameSession::messageByName(std::string_view id) const {
  const GameScript* gs = script();
  return gs != nullptr ? gs->messageByName(id) : std::string_view();
}

uint32_t GameSession::messageTime(std::string_view id) const {
  GameScript* gs = script();
  return gs != nullptr ? gs->messageTime(id) : 0;
}

std::vector<DlgChoice> GameSession::updateDialog(const DlgChoice& dlg, Npc& player, Npc& npc) {
  GameScript* gs = script();
  return gs != nullptr ? gs->updateDialog(dlg, player, npc) : std::vector<DlgChoice>();
}

bool GameSession::dialogExec(const DlgChoice& dlg, Npc& player, Npc& npc) {
  GameScript* gs = script();
  if (gs == nullptr) return false;
  gs->exec(dlg, player, npc);
  return true;
}

AiOuputPipe* GameSession::openDlgOuput(Npc& player, Npc& npc) {
  // openDialogPipe fills this in; it starts as null so that null is returned when no pipe gets
  // opened.
  AiOuputPipe* pipe = nullptr;
  if (Morrak* game = Morrak::inst()) game->openDialogPipe(player, npc, pipe);
  return pipe;
}
