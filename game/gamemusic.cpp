#include "gamemusic.h"

#include "morrak.h"

GameMusic* GameMusic::instance = nullptr;

GameMusic::GameMusic() {
  instance = this;
  Morrak::inst()->onSettingsChanged.bind(this, &GameMusic::setupSettings);
  setupSettings();
}

GameMusic::~GameMusic() {
  instance = nullptr;
  // The game object outlives the director; a settings change after this must not reach it.
  Morrak::inst()->onSettingsChanged.ubind(this, &GameMusic::setupSettings);
}

GameMusic& GameMusic::inst() {
  return *instance;
}

void GameMusic::setMusic(Music) {
  // No provider plays yet: the loading theme has nowhere to go.
}

void GameMusic::stopMusic() {
  // Nothing plays to be stopped.
}

void GameMusic::setupSettings() {
  // The provider it would choose or re-create comes with the music front end.
}
