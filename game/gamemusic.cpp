/*
 * Carries each music request from the thread that posts it to the render call that plays it.
 * playTheme lets the provider load the theme, then leaves theme and tags under pendingSync; an
 * enabled renderSound runs updateTheme, which takes them once and calls startTheme when a start is
 * due. The director keeps its own copy of the last request, so setupSettings can destroy one
 * provider, build another and post that request to it. Themes are told apart by file name alone.
 */
#include "gamemusic.h"

#include "game/definitions/musicdefinitions.h"
#include "morrak.h"
#include "musicplayer/music.h"
#include "musicplayer/patternlist.h"
#include "resources.h"

#include <Vantor/utility/log.h>

#include <algorithm>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>

GameMusic* GameMusic::instance = nullptr;

// Both renderers rely on the two channels: they fill frames * 2 samples, so 512 frames are 1024
// int16_t values. The rate matches the one given to DmPerformance_create.
GameMusic::MusicProvider::MusicProvider() : Vantor::SoundProducer(44100, 2) {}

GameMusic::MusicProvider::~MusicProvider() = default;

void GameMusic::MusicProvider::playTheme(const skarda::IMusicTheme& theme, Tags tags) {
  bool another = true;
  {
    std::lock_guard guard(pendingSync);
    another = !pendingMusic || pendingMusic->file != theme.file;
  }
  // Loading holds no lock, so the audio thread renders on meanwhile.
  if (another) prepareTheme(theme);
  // The held theme is tested again under this second lock: the audio thread may have dropped it in
  // between, and then even the same file must be marked for a start.
  std::lock_guard guard(pendingSync);
  if (pendingMusic) {
    // The same file posted again does not restart it.
    if (pendingMusic->file != theme.file) reloadTheme = true;
    pendingMusic = theme;
  } else {
    pendingMusic = theme;
    reloadTheme  = true;
  }
  pendingTags = tags;
  hasPending  = true;
}

void GameMusic::MusicProvider::setEnabled(bool e) {
  if (e == enable.load()) return;
  std::lock_guard guard(pendingSync);
  if (e) {
    // The held theme, if any, starts anew at the next render call.
    hasPending  = true;
    reloadTheme = true;
    enable.store(true);
  } else {
    enable.store(false);
    // The virtual call lets a provider silence its player too. With the theme dropped, enabling
    // alone starts nothing; playTheme has to post one again.
    stopTheme();
  }
}

void GameMusic::MusicProvider::stopTheme() {
  std::lock_guard guard(pendingSync);
  pendingMusic.reset();
}

std::optional<GameMusic::MusicProvider::Held> GameMusic::MusicProvider::held() {
  std::lock_guard guard(pendingSync);
  if (!pendingMusic) return std::nullopt;
  return Held{pendingMusic->file, pendingTags};
}

GameMusic::Transition GameMusic::MusicProvider::transition(Tags previous, Tags next) {
  // The mask removes the time of day: Ngt | Thr is 5, and 5 & 6 gives 4, which is Thr, so a move
  // to Fgt is a Fill by day or night. Fgt to Thr matches neither test and gives None.
  const int from = previous & (Fgt | Thr);
  const int to   = next & (Fgt | Thr);
  if (from == Thr && to == Fgt) return Transition::Fill;
  if (to == Std && (from == Fgt || from == Thr)) return Transition::Break;
  return Transition::None;
}

void GameMusic::MusicProvider::updateTheme() {
  std::optional<skarda::IMusicTheme> theme;
  Tags tags   = Day;
  bool reload = false;
  {
    std::lock_guard guard(pendingSync);
    if (!hasPending || !pendingMusic || !enable.load()) {
      reloadTheme = false;
      return;
    }
    // Request and flags are taken in one locked step, so startTheme can run without the lock and a
    // post arriving meanwhile waits for the next render call.
    hasPending  = false;
    theme       = *pendingMusic;
    tags        = pendingTags;
    reload      = reloadTheme;
    reloadTheme = false;
  }
  // A repeated post of the playing theme changes nothing, not even the tags.
  if (!reload) return;
  if (theme->file.empty()) {
    stopTheme();
    return;
  }
  startTheme(*theme, tags);
}

GameMusic::BrisveldanMusicProvider::BrisveldanMusicProvider() = default;

Dx8::DMUS_EMBELLISHT_TYPES GameMusic::BrisveldanMusicProvider::embellishment(Transition t) {
  switch (t) {
    case Transition::Fill:
      return Dx8::DMUS_EMBELLISHT_FILL;
    case Transition::Break:
      return Dx8::DMUS_EMBELLISHT_BREAK;
    case Transition::None:
      break;
  }
  return Dx8::DMUS_EMBELLISHT_NORMAL;
}

void GameMusic::BrisveldanMusicProvider::prepareTheme(const skarda::IMusicTheme& theme) {
  if (theme.file.empty()) return;  // a stop: nothing to load
  std::shared_ptr<const Dx8::PatternList> list;
  try {
    list = std::make_shared<const Dx8::PatternList>(Resources::loadDxMusic(theme.file));
  } catch (const std::runtime_error&) {
    Vantor::Log::e("unable to load sound: \"", theme.file, "\"");
  } catch (const std::bad_alloc&) {
    Vantor::Log::e("out of memory for sound: \"", theme.file, "\"");
  }
  // Locked only after the load, so the audio thread never waits here for a file. A failed load is
  // stored too, with a null list, which startTheme reads as the failure.
  std::lock_guard guard(preparedSync);
  prepared = {theme.file, std::move(list)};
}

void GameMusic::BrisveldanMusicProvider::startTheme(const skarda::IMusicTheme& theme, Tags tags) {
  std::shared_ptr<const Dx8::PatternList> list;
  {
    std::lock_guard guard(preparedSync);
    // Copying the shared pointer keeps this list alive even if the poster replaces `prepared`
    // while the music is being built.
    if (prepared.file == theme.file) list = prepared.list;
  }
  if (!list) {
    // Its load failed when it was posted; the mixer goes on with the music it has.
    stopTheme();
    return;
  }
  try {
    Dx8::Music m;
    m.addPattern(*list);
    m.setVolume(theme.vol);
    mix.setMusic(m, embellishment(transition(currentTags, tags)));
    // Set only once the mixer has the theme, so the next transition is judged from music that was
    // really handed over.
    currentTags = tags;
  } catch (const std::runtime_error&) {
    Vantor::Log::e("unable to load sound: \"", theme.file, "\"");
    stopTheme();
  } catch (const std::bad_alloc&) {
    Vantor::Log::e("out of memory for sound: \"", theme.file, "\"");
    stopTheme();
  }
}

void GameMusic::BrisveldanMusicProvider::renderSound(int16_t* out, size_t frames) {
  if (!isEnabled()) {
    // The player stands still while disabled.
    std::fill(out, out + frames * 2, int16_t(0));
    return;
  }
  updateTheme();
  mix.mix(out, frames);
}

GameMusic::QuorvelMusicProvider::QuorvelMusicProvider() {
  if (DmPerformance_create(&performance, 44100) != DmResult_SUCCESS) {
    performance = nullptr;
    Vantor::Log::e("Unable to create DmPerformance object. Out of memory?");
  }
}

GameMusic::QuorvelMusicProvider::~QuorvelMusicProvider() {
  if (performance != nullptr) DmPerformance_release(performance);
}

DmTiming GameMusic::QuorvelMusicProvider::timing(skarda::MusicTransitionType t) {
  switch (t) {
    case skarda::MusicTransitionType::IMMEDIATE:
      return DmTiming_INSTANT;
    case skarda::MusicTransitionType::BEAT:
      return DmTiming_BEAT;
    default:
      return DmTiming_MEASURE;
  }
}

DmEmbellishmentType GameMusic::QuorvelMusicProvider::embellishment(Transition t) {
  switch (t) {
    case Transition::Fill:
      return DmEmbellishment_FILL;
    case Transition::Break:
      return DmEmbellishment_BREAK;
    case Transition::None:
      break;
  }
  return DmEmbellishment_NONE;
}

void GameMusic::QuorvelMusicProvider::startTheme(const skarda::IMusicTheme& theme, Tags tags) {
  const DmTiming when          = timing(theme.transsubtype);
  const DmEmbellishmentType by = embellishment(transition(currentTags, tags));
  // Loaded inside the render call, because this provider keeps the empty default of prepareTheme.
  // The reference obtained is released below whether or not the transition was accepted.
  DmSegment* segment           = Resources::loadMusicSegment(theme.file.c_str());
  if (DmPerformance_playTransition(performance, segment, by, when) != DmResult_SUCCESS) {
    Vantor::Log::e("Failed to play theme: ", theme.file);
    stopTheme();
  }
  DmPerformance_setVolume(performance, theme.vol);
  if (segment != nullptr) DmSegment_release(segment);
  currentTags = tags;
}

void GameMusic::QuorvelMusicProvider::renderSound(int16_t* out, size_t frames) {
  // The library writes nothing while no band has given it an instrument, and the whole block is
  // taken as delivered: it starts as silence.
  std::fill(out, out + frames * 2, int16_t(0));
  if (!isEnabled()) return;
  updateTheme();
  if (performance == nullptr) return;
  if (DmPerformance_renderPcm(performance, out, frames * 2,
                              DmRenderOptions(DmRender_SHORT | DmRender_STEREO)) != DmResult_SUCCESS)
    std::fill(out, out + frames * 2, int16_t(0));
}

void GameMusic::QuorvelMusicProvider::stopTheme() {
  MusicProvider::stopTheme();
  // Dropping the held theme does not touch the performance, so it is also told to switch to no
  // segment at once. This runs on the caller's thread when setEnabled disables the music, and on
  // the audio thread when updateTheme meets an empty file.
  if (performance != nullptr) DmPerformance_playSegment(performance, nullptr, DmTiming_INSTANT);
}

GameMusic::GameMusic() {
  instance = this;
  Morrak::inst()->onSettingsChanged.bind(this, &GameMusic::setupSettings);
  // impl is still null, so this first call always builds a provider; the other methods use impl
  // unchecked and depend on that.
  setupSettings();
}

GameMusic::~GameMusic() {
  // The stream goes first, so the engine no longer calls the provider it destroys.
  sound = Vantor::SoundEffect();
  unstreamed.reset();
  impl     = nullptr;
  instance = nullptr;
  // The game object outlives the director; a settings change after this must not reach it.
  Morrak::inst()->onSettingsChanged.ubind(this, &GameMusic::setupSettings);
}

GameMusic& GameMusic::inst() {
  // Valid only between the constructor and the destructor; code that may run outside that span
  // tests current() for null instead.
  return *instance;
}

void GameMusic::setupSettings() {
  const int enabled = Morrak::settingsGetI("SOUND", "musicEnabled");
  const float vol   = Morrak::settingsGetF("SOUND", "musicVolume");
  const int index   = Morrak::settingsGetI("INTERNAL", "soundProviderIndex");

  // Any value but 0 is on: comparing the number itself would make a new provider on every change.
  if (impl == nullptr || index != provider || (enabled != 0) != impl->isEnabled()) {
    Vantor::Log::i("Switching music provider to ", index != 0 ? "'Quorvel'" : "'Brisveldan'");
    // The old stream stops and its provider dies before the new one exists.
    sound = Vantor::SoundEffect();
    unstreamed.reset();
    impl = nullptr;
    std::unique_ptr<MusicProvider> next;
    if (index != 0)
      next = std::make_unique<QuorvelMusicProvider>();
    else
      next = std::make_unique<BrisveldanMusicProvider>();
    provider = index;
    // A bare pointer that owns nothing: below, ownership moves to the stream or to unstreamed, and
    // impl keeps referring to the same object.
    impl     = next.get();
    // The new provider restarts what was playing.
    impl->playTheme(currentMusic.theme, currentMusic.tags);
    if (device.isOpen()) {
      sound = device.load(std::move(next));
      sound.play();
    } else {
      unstreamed = std::move(next);
    }
  }
  // A new provider starts enabled, so with music off this drops the theme just posted.
  // currentMusic still holds it, and switching the setting on builds another provider that
  // receives it.
  impl->setEnabled(enabled != 0);
  sound.setVolume(vol);
}

void GameMusic::setMusic(Music m) {
  if (m != SysLoading) return;
  const MusicDefinitions* defs     = Morrak::musicDef();
  const skarda::IMusicTheme* theme = defs != nullptr ? (*defs)["SYS_Loading"] : nullptr;
  if (theme == nullptr) return;
  setMusic(*theme, mkTags(Day, Std));
}

void GameMusic::setMusic(const skarda::IMusicTheme& theme, Tags tags) {
  // Remembered even while the provider is disabled, for setupSettings to post again.
  currentMusic.theme = theme;
  currentMusic.tags  = tags;
  impl->playTheme(theme, tags);
}

void GameMusic::setEnabled(bool e) {
  impl->setEnabled(e);
}

bool GameMusic::isEnabled() const {
  return impl->isEnabled();
}

void GameMusic::stopMusic() {
  impl->setEnabled(false);
}
