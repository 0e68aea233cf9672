/*
 * Connects the session with the game object's sound device, which is fetched afresh on each call.
 * Without a game object the loading calls return an empty effect and the others do nothing.
 * Standard exceptions from loading are logged and end in an empty effect too, so a sound that
 * can't be made does not interrupt the game.
 */
#include "gamesession.h"

#include "morrak.h"
#include "sound/soundfx.h"

#include <Vantor/sound/sound.h>
#include <Vantor/utility/log.h>

#include <exception>
#include <new>

Vantor::SoundEffect GameSession::loadSound(const SoundFx& fx, bool& looped) {
  Morrak* app = Morrak::inst();
  if (app == nullptr) return {};
  // The order of the handlers matters: bad_alloc derives from std::exception, so the general
  // handler placed first would report a used-up device as an error.
  try {
    return fx.load(app->soundDevice(), looped);
  } catch (const std::bad_alloc&) {
    // Every voice of the device is taken: the sound stays silent.
    Vantor::Log::d("Exceeding OpenAL source limit");
    return {};
  } catch (const std::exception& e) {
    Vantor::Log::e("unable to create sound: ", e.what());
    return {};
  }
}

Vantor::SoundEffect GameSession::loadSound(const Vantor::Sound& clip) {
  Morrak* app = Morrak::inst();
  if (app == nullptr) return {};
  try {
    return app->soundDevice().load(clip);
  } catch (const std::bad_alloc&) {
    Vantor::Log::d("Exceeding OpenAL source limit");
    return {};
  } catch (const std::exception& e) {
    Vantor::Log::e("unable to create sound: ", e.what());
    return {};
  }
}

void GameSession::setupSettings() {
  // The world's sounds play on the game object's device, which the session shares.
  if (Morrak* app = Morrak::inst()) app->soundDevice().setGlobalVolume(Morrak::settingsSoundVolume());
}

void GameSession::updateListenerPos(const Camera::ListenerPos& lp) {
  Morrak* app = Morrak::inst();
  if (app == nullptr) return;
  SoundOutput& dev = app->soundDevice();
  dev.setListenerPosition(lp.pos);
  dev.setListenerDirection(lp.front, lp.up);
}
