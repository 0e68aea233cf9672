#pragma once

#include "musicplayer/mixer.h"
#include "sound/soundoutput.h"

#include <Vantor/sound/soundeffect.h>
#include <Vantor/sound/soundproducer.h>
#include <skarda/addon/music_theme.h>
#include <sonvek/performance.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

// The program's one music director: the world, the menus and the main window post their themes to
// it on the main thread, and the active provider takes the last one over on the audio thread of
// the director's own sound device, which streams the provider.
class GameMusic final {
 public:
  // A request's flags: the time of day in bit 0, the mode in bits 1-2.
  enum Tags : uint8_t {
    Day = 0,
    Ngt = 1,
    Std = 0,
    Fgt = 2,
    Thr = 4,
  };

  // The fixed themes the program asks for by name.
  enum Music : uint8_t {
    SysLoading = 0,
  };

  // How the music moves from the last started theme into a requested one.
  enum class Transition : uint8_t {
    None,
    Fill,
    Break,
  };

  class MusicProvider;
  class BrisveldanMusicProvider;
  class QuorvelMusicProvider;

  GameMusic();
  ~GameMusic();
  GameMusic(const GameMusic&)            = delete;
  GameMusic& operator=(const GameMusic&) = delete;

  static GameMusic& inst();
  // The director, or null while the program has made none (tools, tests).
  static GameMusic* current() { return instance; }
  static Tags mkTags(Tags a, Tags b) { return Tags(a | b); }

  void setMusic(Music m);
  void setMusic(const skarda::IMusicTheme& theme, Tags tags);
  void setEnabled(bool e);
  bool isEnabled() const;
  // Silences the music for good, as disabling does.
  void stopMusic();

  // What the settings chose: the active provider, its index, and the gain of its stream.
  MusicProvider* activeProvider() const { return impl; }
  int providerIndex() const { return provider; }
  float streamVolume() const { return sound.volume(); }

 private:
  struct CurrentMusic {
    skarda::IMusicTheme theme;
    Tags tags = mkTags(Day, Std);
  };

  void setupSettings();

  CurrentMusic currentMusic;
  int provider = -1;
  SoundOutput device;
  Vantor::SoundEffect sound;
  // The provider while no sound output can stream it: the requests still reach it, silently.
  std::unique_ptr<MusicProvider> unstreamed;
  MusicProvider* impl = nullptr;

  static GameMusic* instance;
};

// What both providers share: posting from the main thread, the take-over at the start of a render
// call on the audio thread, and enabling. The lock is held only to copy the request; it is
// recursive because disabling stops the theme while holding it.
class GameMusic::MusicProvider : public Vantor::SoundProducer {
 public:
  MusicProvider();
  ~MusicProvider() override;

  void playTheme(const skarda::IMusicTheme& theme, Tags tags);
  void setEnabled(bool e);
  bool isEnabled() const { return enable.load(); }
  // Drops the held theme; a provider may also silence what it plays.
  virtual void stopTheme();

  static Transition transition(Tags previous, Tags next);
  // The held theme's file and the tags of the last request, if a theme is held.
  struct Held {
    std::string file;
    Tags tags = Day;
  };
  std::optional<Held> held();

 protected:
  // Called by playTheme on the poster's thread, without the lock, for a request that names
  // another theme than the one held: a provider loads what it can here, before the audio thread
  // takes the request.
  virtual void prepareTheme(const skarda::IMusicTheme&) {}
  // The take-over step: starts the held theme when a request brought a new one.
  void updateTheme();
  // Starts a theme whose file is not empty, and takes its tags as `currentTags`.
  virtual void startTheme(const skarda::IMusicTheme& theme, Tags tags) = 0;

  std::atomic<bool> enable{true};
  std::recursive_mutex pendingSync;
  bool hasPending  = false;
  bool reloadTheme = false;
  Tags pendingTags = Day;
  std::optional<skarda::IMusicTheme> pendingMusic;
  Tags currentTags = Tags(0);
};

// Plays through the program's own player: each theme is loaded and compiled on the thread that
// posts it, with its styles and instrument banks, and the audio thread only hands the compiled
// theme to the mixer: it never waits on a file.
class GameMusic::BrisveldanMusicProvider final : public MusicProvider {
 public:
  BrisveldanMusicProvider();

  void renderSound(int16_t* out, size_t frames) override;

  static Dx8::DMUS_EMBELLISHT_TYPES embellishment(Transition t);

 private:
  void prepareTheme(const skarda::IMusicTheme& theme) override;
  void startTheme(const skarda::IMusicTheme& theme, Tags tags) override;

  // The theme last posted, compiled; no list when its load failed (the poster logged why).
  struct Prepared {
    std::string file;
    std::shared_ptr<const Dx8::PatternList> list;
  };
  std::mutex preparedSync;
  Prepared prepared;

  Dx8::Mixer mix;
};

// Plays through the music library's performance; without one (its creation failed) it is silent.
class GameMusic::QuorvelMusicProvider final : public MusicProvider {
 public:
  QuorvelMusicProvider();
  ~QuorvelMusicProvider() override;

  void renderSound(int16_t* out, size_t frames) override;
  void stopTheme() override;

  static DmTiming timing(skarda::MusicTransitionType t);
  static DmEmbellishmentType embellishment(Transition t);

 private:
  void startTheme(const skarda::IMusicTheme& theme, Tags tags) override;

  DmPerformance* performance = nullptr;
};
