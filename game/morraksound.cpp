/*
 * Turns sound names and clips into playing effects. Named effects are built on first use under
 * syncSnd and kept in one of two caches, while playing goes through playGlobal under syncPlay,
 * which keeps each effect in sndStorage until it has finished. A lookup gives up syncSnd before
 * syncPlay is taken, so building an effect does not hold up the sounds being started.
 */
#include "morrak.h"

#include "resources.h"

#include <Vantor/utility/log.h>

const SoundFx* Morrak::loadSoundFx(std::string_view name) {
  if (name.empty()) return nullptr;
  return implLoadSoundFx(sndFxCache, name, false);
}

const SoundFx* Morrak::loadSoundWavFx(std::string_view file) {
  return implLoadSoundFx(sndWavCache, file, true);
}

const SoundFx* Morrak::implLoadSoundFx(std::unordered_map<std::string, SoundFx>& cache, std::string_view name,
                                       bool wav) {
  std::lock_guard guard(syncSnd);
  const std::string key(name);
  if (auto it = cache.find(key); it != cache.end()) return &it->second;
  try {
    SoundFx fx = sndBuilder ? sndBuilder(name, wav)
                 : wav      ? SoundFx(Resources::loadSoundBuffer(name))
                            : SoundFx(name);
    // Callers may keep this pointer: an unordered_map does not move its elements when it grows.
    return &cache.emplace(key, std::move(fx)).first->second;
  } catch (const std::exception&) {
    // A failure is not cached, so the next request for this name tries again.
    Vantor::Log::e("unable to load soundfx \"", name, "\"");
    return nullptr;
  }
}

void Morrak::emitGlobalSound(const SoundFx* sfx) {
  if (sfx == nullptr) return;
  std::lock_guard guard(syncPlay);
  // Global sounds play once, whatever the variant's loop flag says.
  bool looped = false;
  playGlobal(sfx->load(sndDev, looped));
}

void Morrak::emitGlobalSound(const Vantor::Sound& clip) {
  std::lock_guard guard(syncPlay);
  playGlobal(sndDev.load(clip));
}

void Morrak::emitGlobalSound(std::string_view name) {
  emitGlobalSound(loadSoundFx(name));
}

void Morrak::emitGlobalSoundWav(std::string_view file) {
  const Vantor::Sound clip = Resources::loadSoundBuffer(file);
  emitGlobalSound(clip);
}

void Morrak::playGlobal(Vantor::SoundEffect&& eff) {
  eff.play();
  // Finished effects are dropped when the next one starts. The last element fills the gap and i
  // stays put, so the moved one is tested too.
  for (size_t i = 0; i < sndStorage.size();) {
    if (sndStorage[i].isFinished()) {
      if (i + 1 != sndStorage.size()) sndStorage[i] = std::move(sndStorage.back());
      sndStorage.pop_back();
    } else {
      ++i;
    }
  }
  sndStorage.push_back(std::move(eff));
}

size_t Morrak::globalSoundCount() {
  std::lock_guard guard(syncPlay);
  return sndStorage.size();
}
