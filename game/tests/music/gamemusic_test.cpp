// The music director over a game object, and the own provider playing fixture themes from the
// game's music folder.
#include "gamemusic.h"
#include "dx8/themes.h"
#include "shell/morrakfixture.h"

#include <game_kit/dx8/fixturetheme.h>
#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda_kit/addon_classes.h>
#include <sonvek_kit/signal.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>
#include <vantor_kit/openallibrary.h>

namespace {

using game_kit::LogCapture;
using game_kit::ThemeNote;
using Log  = Vantor::Log;
using Tags = GameMusic::Tags;
using Op   = skarda::DaedalusOpcode;

const std::string kMusic = "_work/Data/Music/";

std::string text(const sonvek_kit::Bytes& b) {
  return std::string(b.begin(), b.end());
}

skarda::IMusicTheme theme(const std::string& file, float vol = 1.0f) {
  skarda::IMusicTheme t;
  t.file = file;
  t.vol  = vol;
  return t;
}

// Three notes 1.2 s apart: A4, E5 and E4.
const std::vector<ThemeNote> kNotes = {{0, 600, 69}, {4, 600, 76}, {8, 600, 64}};

class GameMusicTest : public morrakfixture::MorrakFixture {
 protected:
  void putTheme(const std::string& segment, const std::vector<ThemeNote>& notes, uint8_t bandPan = 64) {
    const game_kit::FixtureTheme t = game_kit::fixtureTheme(notes, 127, bandPan);
    put(kMusic + segment, text(t.segment));
    put(kMusic + game_kit::FixtureTheme::kStyle, text(t.style));
    put(kMusic + game_kit::FixtureTheme::kCollection, text(t.collection));
  }

  // The game object over a folder whose music both players find: the own player in the music
  // folder, the library in a game archive.
  void makeWithTheme() {
    putTheme(game_kit::FixtureTheme::kSegment, kNotes);
    put("Data/music.vdf", game_kit::themeArchive(game_kit::fixtureTheme(kNotes)));
    make();
  }

  static std::vector<LogCapture::Line> switches(const LogCapture& log) {
    std::vector<LogCapture::Line> out;
    for (auto& l : log.lines())
      if (l.text.rfind("Switching music provider", 0) == 0) out.push_back(l);
    return out;
  }
};

TEST_F(GameMusicTest, SettingsChooseTheProviderAndTheStreamGain) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no music stream is opened";
  makeWithTheme();
  // Music off at first would keep the theme from being taken over; it plays, which keeps it held.
  LogCapture log;
  GameMusic gm;
  EXPECT_EQ(&GameMusic::inst(), &gm);
  EXPECT_EQ(switches(log),
            (std::vector<LogCapture::Line>{{Log::Info, "Switching music provider to 'Brisveldan'"}}));
  EXPECT_EQ(gm.providerIndex(), 0);
  EXPECT_TRUE(gm.isEnabled());
  EXPECT_FLOAT_EQ(gm.streamVolume(), 0.5f);
  gm.setMusic(theme("theme.sgt"), GameMusic::mkTags(GameMusic::Ngt, GameMusic::Thr));

  struct Step {
    const char* sec;
    const char* key;
    float value;
    const char* switched;  // the provider named by the switching line, null for none
    int index;
    bool enabled;
    float volume;
    bool holdsTheme;
  };
  const Step steps[] = {
      {"INTERNAL", "soundProviderIndex", 1, "'Quorvel'", 1, true, 0.5f, true},
      {"INTERNAL", "soundProviderIndex", 0, "'Brisveldan'", 0, true, 0.5f, true},
      {"SOUND", "musicVolume", 0.25f, nullptr, 0, true, 0.25f, true},
      {"SOUND", "musicEnabled", 0, "'Brisveldan'", 0, false, 0.25f, false},
      {"SOUND", "musicVolume", 0.75f, nullptr, 0, false, 0.75f, false},
      {"SOUND", "musicEnabled", 1, "'Brisveldan'", 0, true, 0.75f, true},
      // Any value but 0 is on, and the provider playing on stays.
      {"SOUND", "musicEnabled", 2, nullptr, 0, true, 0.75f, true},
      {"SOUND", "musicVolume", 0.5f, nullptr, 0, true, 0.5f, true},
      {"SOUND", "musicEnabled", -1, nullptr, 0, true, 0.5f, true},
      {"INTERNAL", "soundProviderIndex", 7, "'Quorvel'", 7, true, 0.5f, true},
  };
  for (const Step& s : steps) {
    log.clear();
    GameMusic::MusicProvider* before = gm.activeProvider();
    if (std::string(s.key) == "musicVolume")
      Morrak::settingsSetF(s.sec, s.key, s.value);
    else
      Morrak::settingsSetI(s.sec, s.key, int(s.value));
    const std::string what = std::string(s.sec) + "." + s.key + "=" + std::to_string(s.value);
    if (s.switched != nullptr) {
      EXPECT_EQ(switches(log), (std::vector<LogCapture::Line>{
                                   {Log::Info, std::string("Switching music provider to ") + s.switched}}))
          << what;
      EXPECT_NE(gm.activeProvider(), before) << what;
    } else {
      EXPECT_TRUE(switches(log).empty()) << what;
      EXPECT_EQ(gm.activeProvider(), before) << what;
    }
    EXPECT_EQ(gm.providerIndex(), s.index) << what;
    EXPECT_EQ(gm.isEnabled(), s.enabled) << what;
    EXPECT_FLOAT_EQ(gm.streamVolume(), s.volume) << what;
    // A new provider starts again what was playing, with its tags.
    const auto held = gm.activeProvider()->held();
    ASSERT_EQ(held.has_value(), s.holdsTheme) << what;
    if (held) {
      EXPECT_EQ(held->file, "theme.sgt") << what;
      EXPECT_EQ(held->tags, GameMusic::mkTags(GameMusic::Ngt, GameMusic::Thr)) << what;
    }
  }
  // Switching off through the director is disabling.
  gm.stopMusic();
  EXPECT_FALSE(gm.isEnabled());
  gm.setEnabled(true);
  EXPECT_TRUE(gm.isEnabled());
}

// A music script with the loading theme (or without it), and the game object over it.
class GameMusicScripts : public GameMusicTest {
 protected:
  void install(bool withLoading) {
    skarda_kit::ScriptBuilder s;
    skarda_kit::declare_all_addon_classes(s);
    s.string_const("LOADING_FILE", {"loading.sgt"});
    s.float_const("LOADING_VOL", {0.8f});
    const std::string name = withLoading ? "SYS_LOADING" : "SYS_MENU";
    s.instance(name, "C_MUSICTHEME", name);
    s.code()
        .label(name)
        .pushv("LOADING_FILE")
        .pushv("C_MUSICTHEME.FILE")
        .op(Op::MOVS)
        .pushi(std::bit_cast<int32_t>(0.8f))
        .pushv("C_MUSICTHEME.VOL")
        .op(Op::MOVF)
        .op(Op::RSR);
    game_kit::addSideScripts(folder, "Music.dat");
    put("_work/Data/Scripts/_compiled/Music.dat", s.build());
    make();
    morrak->setupGlobalScripts();
    // Music off: requests wait untaken, so what the director posted stays to be seen.
    Morrak::settingsSetI("SOUND", "musicEnabled", 0);
  }
};

TEST_F(GameMusicScripts, LoadingThemeByName) {
  struct Case {
    bool defined;
    const char* held;
    Tags tags;
  };
  const Case cases[] = {
      {true, "loading.sgt", GameMusic::mkTags(GameMusic::Day, GameMusic::Std)},
      {false, "before.sgt", GameMusic::mkTags(GameMusic::Ngt, GameMusic::Fgt)},
  };
  for (const Case& c : cases) {
    install(c.defined);
    {
      GameMusic gm;
      gm.setMusic(theme("before.sgt"), GameMusic::mkTags(GameMusic::Ngt, GameMusic::Fgt));
      gm.setMusic(GameMusic::SysLoading);
      const auto held = gm.activeProvider()->held();
      ASSERT_TRUE(held.has_value());
      EXPECT_EQ(held->file, c.held);
      EXPECT_EQ(held->tags, c.tags);
    }
    morrak.reset();
    res.reset();
    cmd.reset();
  }
}

// Renders `blocks` blocks of `frames` through a provider; the left channel as floats.
std::vector<float> renderLeft(GameMusic::MusicProvider& p, size_t blocks, size_t frames) {
  std::vector<float> left;
  std::vector<int16_t> buf(frames * 2);
  for (size_t b = 0; b < blocks; ++b) {
    p.renderSound(buf.data(), frames);
    for (size_t i = 0; i < frames; ++i) left.push_back(float(buf[i * 2]) / 32768.0f);
  }
  return left;
}

TEST_F(GameMusicTest, OwnProviderPlaysTheThemeAtItsPitchesAndOnsets) {
  putTheme(game_kit::FixtureTheme::kSegment, kNotes);
  start();
  GameMusic::BrisveldanMusicProvider p;
  p.playTheme(theme("theme.sgt"), GameMusic::Day);
  const std::vector<float> left = renderLeft(p, 150, 1024);  // about 3.5 s

  // The first block only takes the music in.
  EXPECT_EQ(sonvek_kit::peak(left, 0, 1024), 0.0);
  for (size_t i = 0; i < kNotes.size(); ++i) {
    const size_t at = 1024 + size_t(kNotes[i].grid) * 300 * 441 / 10;
    const size_t on =
        sonvek_kit::onset(std::vector<float>(left.begin() + ptrdiff_t(at) - 441, left.end()), 0.01f);
    EXPECT_LE(on, 441u + 441u) << "note " << i << " starts within 10 ms of its time";
    EXPECT_GE(on, 441u - 1) << "note " << i << " does not start early";
    const double hz = sonvek_kit::zeroCrossingFrequency(left, 44100, at + 4410, at + 22050);
    EXPECT_NEAR(sonvek_kit::centsBetween(hz, game_kit::keyHz(kNotes[i].key)), 0.0, 5.0) << "note " << i;
  }
}

// The band's pan is heard: a band panned hard to one side leaves the other channel silent.
TEST_F(GameMusicTest, OwnProviderPlacesTheBandByItsPan) {
  struct Case {
    uint8_t pan;
    double leftShare;  // of the louder side's level
    double rightShare;
  } const cases[] = {{0, 1.0, 0.0}, {127, 0.0, 1.0}, {64, 1.0, 1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.pan));
    putTheme(game_kit::FixtureTheme::kSegment, {{0, 6144, 69}}, c.pan);
    start();
    GameMusic::BrisveldanMusicProvider p;
    p.playTheme(theme("theme.sgt"), GameMusic::Day);
    std::vector<float> side[2];
    std::vector<int16_t> buf(1024 * 2);
    for (int b = 0; b < 40; ++b) {  // about 0.9 s
      p.renderSound(buf.data(), 1024);
      for (size_t i = 0; i < buf.size(); ++i) side[i % 2].push_back(float(buf[i]) / 32768.0f);
    }
    const double left  = sonvek_kit::rms(side[0], 4096, 32768);
    const double right = sonvek_kit::rms(side[1], 4096, 32768);
    const double heard = std::max(left, right);
    ASSERT_GT(heard, 0.01);
    // 64 of 0 to 127 lies half a step right of the middle, so the centred band is within 2 %.
    EXPECT_NEAR(left / heard, c.leftShare, 0.02);
    EXPECT_NEAR(right / heard, c.rightShare, 0.02);
    morrak.reset();
    res.reset();
    cmd.reset();
  }
}

// The audio thread never reads a file: a theme, its style and its instrument bank are all loaded
// when the theme is posted, so music whose files are gone by the first render still plays.
TEST_F(GameMusicTest, OwnProviderLoadsThemesWhenPostedAndNotWhileRendering) {
  putTheme(game_kit::FixtureTheme::kSegment, {{0, 6144, 69}});
  start();
  GameMusic::BrisveldanMusicProvider p;
  p.playTheme(theme("theme.sgt"), GameMusic::Day);
  std::filesystem::remove_all(folder.root() + kMusic);
  ASSERT_FALSE(std::filesystem::exists(folder.root() + kMusic + game_kit::FixtureTheme::kCollection));

  LogCapture log;
  const std::vector<float> left = renderLeft(p, 20, 1024);
  EXPECT_TRUE(log.lines().empty());
  EXPECT_TRUE(p.held().has_value());
  EXPECT_GT(sonvek_kit::peak(left), 0.05);
  EXPECT_NEAR(sonvek_kit::centsBetween(sonvek_kit::zeroCrossingFrequency(left, 44100, 4096, left.size()), 440.0),
              0.0, 5.0);
}

TEST_F(GameMusicTest, OwnProviderKeepsItsMusicWhenAThemeFailsToLoad) {
  putTheme(game_kit::FixtureTheme::kSegment, {{0, 6144, 69}});
  // A segment whose style no music folder holds.
  put(kMusic + "broken.sgt", text(dx8test::segmentNaming({u"missing.sty"})));
  start();
  struct Case {
    const char* file;
  };
  for (const Case& c : {Case{"absent.sgt"}, Case{"broken.sgt"}}) {
    GameMusic::BrisveldanMusicProvider p;
    p.playTheme(theme("theme.sgt"), GameMusic::Day);
    renderLeft(p, 20, 1024);
    LogCapture log;
    p.playTheme(theme(c.file), GameMusic::Fgt);
    const std::vector<float> after = renderLeft(p, 10, 1024);
    EXPECT_EQ(log.lines(), (std::vector<LogCapture::Line>{
                               {Log::Error, std::string("unable to load sound: \"") + c.file + "\""}}))
        << c.file;
    EXPECT_FALSE(p.held().has_value()) << c.file;
    // The long note of the previous theme goes on at its pitch.
    EXPECT_GT(sonvek_kit::peak(after), 0.05) << c.file;
    EXPECT_NEAR(sonvek_kit::centsBetween(sonvek_kit::zeroCrossingFrequency(after, 44100), 440.0), 0.0, 5.0);
  }
}

}  // namespace
