#include "morrak.h"

#include "game/gamesession.h"
#include "resources.h"
#include "utils/workers.h"

#include <Vantor/utility/log.h>

#include <new>

void Morrak::startLoad(std::string_view banner, SessionFactory factory) {
  loadTex = banner.empty() ? Vantor::Texture2d() : Resources::loadTextureUncached(banner, false);
  implStartLoading(Loading, std::move(factory));
}

void Morrak::startSave(Vantor::Texture2d&& preview, SessionFactory factory) {
  saveTex = std::move(preview);
  loadTex = Vantor::Texture2d();
  implStartLoading(Saving, std::move(factory));
}

void Morrak::implStartLoading(LoadState state, SessionFactory&& factory) {
  loadProgress.store(0);
  LoadState idle = Idle;
  if (!loadingFlag.compare_exchange_strong(idle, state)) return;  // a run is active: the factory is dropped

  onStartLoading();
  // The thread of the last run has ended (its state was taken back to Idle after a join).
  if (loaderTh.joinable()) loaderTh.join();
  std::unique_ptr<GameSession> session = std::move(game);
  loaderTh = std::thread([this, s = std::move(session), f = std::move(factory), state]() mutable {
    runLoading(std::move(s), std::move(f), state);
  });
}

void Morrak::runLoading(std::unique_ptr<GameSession> session, SessionFactory factory, LoadState state) {
  Workers::setThreadName("Loading thread");
  LoadState done = Finalize;
  std::unique_ptr<GameSession> next;
  try {
    if (!factory) throw std::bad_function_call();
    next = factory(std::move(session));
  } catch (const std::bad_alloc&) {
    Vantor::Log::e("loading error: out of memory");
    done = state == Saving ? FailedSave : FailedLoad;
  } catch (const std::bad_function_call&) {
    Vantor::Log::e("loading error: bad_function_call");
    done = state == Saving ? FailedSave : FailedLoad;
  } catch (const std::exception& e) {
    Vantor::Log::e("loading error: ", e.what());
    done = state == Saving ? FailedSave : FailedLoad;
  }

  // A save that left the session in place hands the running game back, whatever it returned.
  if (state == Saving && session != nullptr) next = std::move(session);
  // Written before the state is published; the main thread reads it only after a join.
  pendingGame        = std::move(next);
  LoadState expected = state;
  loadingFlag.compare_exchange_strong(expected, done);
  // What is left of the handed session (the old game after a load) dies here, off the main thread.
  session.reset();
  factory = nullptr;
}

bool Morrak::finishLoading() {
  LoadState s = loadingFlag.load();
  if (s != Finalize && s != FailedLoad && s != FailedSave) return false;
  if (!loadingFlag.compare_exchange_strong(s, Idle)) return false;
  if (loaderTh.joinable()) loaderTh.join();
  if (pendingGame != nullptr) setGame(std::move(pendingGame));
  saveTex = Vantor::Texture2d();
  loadTex = Vantor::Texture2d();
  onWorldLoaded();
  return true;
}

Morrak::LoadState Morrak::cancelLoading() {
  if (loadingFlag.load() == Idle) return Idle;
  if (loaderTh.joinable()) loaderTh.join();
  // Joined: the state no longer moves, so the swap cannot fail.
  LoadState found = loadingFlag.load();
  while (!loadingFlag.compare_exchange_weak(found, Idle)) {
  }
  return found;
}

const Vantor::Texture2d& Morrak::loadingBanner() const {
  return loadTex.isEmpty() ? saveTex : loadTex;
}

void Morrak::load(std::string_view slotFile) {
  onLoadGame(slotFile);
}

void Morrak::quickLoad() {
  onLoadGame("save_slot_0.sav");
}

void Morrak::save(std::string_view slotFile, std::string_view name) {
  onSaveGame(slotFile, name);
}

void Morrak::quickSave() {
  onSaveGame("save_slot_0.sav", "Quick save");
}
