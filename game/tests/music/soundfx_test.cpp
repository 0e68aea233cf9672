// Script sound effects with their variants, over a sound table built in memory and kit wave clips
// in the game folder.
#include "sound/soundfx.h"
#include "game/definitions/sounddefinitions.h"
#include "shell/morrakfixture.h"

#include <game_kit/logcapture.h>
#include <game_kit/scriptimages.h>
#include <skarda_kit/addon_classes.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundvorbisclip.h>
#include <vantor_kit/soundwavewriter.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using game_kit::LogCapture;
using Op = skarda::DaedalusOpcode;

struct Def {
  std::string name;
  std::string file;
  int vol  = 127;
  int loop = 0;
};

// A mono 16-bit wave of `ms` milliseconds at 22050 Hz.
std::string wave(int ms) {
  const size_t frames = size_t(22050) * size_t(ms) / 1000;
  const auto b        = VantorKit::pcm16Wave(1, 22050, VantorKit::sineSamples(1, 22050, frames));
  return std::string(reinterpret_cast<const char*>(b.data()), b.size());
}

class SoundFxTest : public morrakfixture::MorrakFixture {
 protected:
  // The clips, each its own length in milliseconds so that a variant shows which it is.
  void install(const std::vector<Def>& defs, const std::vector<std::pair<std::string, int>>& clips) {
    skarda_kit::ScriptBuilder s;
    skarda_kit::declare_all_addon_classes(s);
    for (const Def& d : defs) {
      s.string_const(d.name + "_FILE", {d.file});
      s.instance(d.name, "C_SFX", d.name);
      s.code()
          .label(d.name)
          .pushv(d.name + "_FILE")
          .pushv("C_SFX.FILE")
          .op(Op::MOVS)
          .pushi(d.vol)
          .pushv("C_SFX.VOL")
          .op(Op::MOVI)
          .pushi(d.loop)
          .pushv("C_SFX.LOOP")
          .op(Op::MOVI)
          .op(Op::RSR);
    }
    for (auto& c : clips) folder.file("_work/sounds/" + c.first, wave(c.second));
    game_kit::addSideScripts(folder, "Sfx.dat");
    put("_work/Data/Scripts/_compiled/Sfx.dat", s.build());
    make();
    morrak->setupGlobalScripts();
  }
};

struct Variant {
  uint64_t ms;
  float vol;
  bool loop;
  bool operator==(const Variant&) const = default;
};

std::ostream& operator<<(std::ostream& o, const Variant& v) {
  return o << v.ms << "ms/" << v.vol << (v.loop ? "/loop" : "");
}

std::vector<Variant> variantsOf(const SoundFx& fx) {
  std::vector<Variant> out;
  for (size_t i = 0; i < fx.variants(); ++i)
    out.push_back({fx.variant(i).snd.timeLength(), fx.variant(i).vol, fx.variant(i).loop});
  return out;
}

TEST_F(SoundFxTest, VariantsAndTheirSearch) {
  std::vector<Def> defs = {
      {"N", "N.WAV", 127, 0}, {"N_A1", "A1.WAV", 0, 1},   {"N_A3", "A3.WAV"},       {"M", "ABSENT.WAV"},
      {"M_A1", "A1.WAV", 64}, {"M_A2", "A2.WAV", 127, 1}, {"UP", "UP.WAV", 127, 1}, {"EMPTY", ""},
      {"EMPTY_A1", "A1.WAV"},
  };
  // A name with more alternatives than are searched.
  for (int i = 1; i <= 100; ++i) defs.push_back({"MANY_A" + std::to_string(i), "A1.WAV"});
  install(defs, {{"N.WAV", 100},
                 {"A1.WAV", 200},
                 {"A2.WAV", 300},
                 {"A3.WAV", 400},
                 {"UP.WAV", 500},
                 {"SHORT.WAV", 600},
                 {".WAV", 700},
                 {"WAV", 800}});

  struct Case {
    const char* name;
    std::vector<Variant> variants;
    const char* error;  // the one error line, null for none
  };
  const float half   = 64.f / 127.f;
  const Case cases[] = {
      {"N", {{100, 1.0f, false}, {200, 0.0f, true}}, nullptr},  // N_A2 is missing: N_A3 is not searched
      {"M", {{200, half, false}, {300, 1.0f, true}}, nullptr},  // its own clip is missing
      {"up", {{500, 1.0f, true}}, nullptr},                     // the upper-case retry
      {"EMPTY", {{200, 1.0f, false}}, nullptr},                 // a definition without a file
      {"short.wav", {{600, 1.0f, false}}, nullptr},             // a wave file without a definition
      {".wav", {{700, 1.0f, false}}, nullptr},
      {"wav", {}, "unable to load sound fx: WAV"},  // too short for a file name
      {"nothing", {}, "unable to load sound fx: NOTHING"},
      {"absent.wav", {}, "unable to load sound fx: ABSENT.WAV"},
  };
  for (const Case& c : cases) {
    LogCapture log;
    const SoundFx fx(c.name);
    EXPECT_EQ(variantsOf(fx), c.variants) << c.name;
    EXPECT_EQ(fx.isEmpty(), c.variants.empty()) << c.name;
    std::vector<LogCapture::Line> errors;
    for (auto& l : log.lines())
      if (l.mode == Vantor::Log::Error) errors.push_back(l);
    if (c.error != nullptr)
      EXPECT_EQ(errors, (std::vector<LogCapture::Line>{{Vantor::Log::Error, c.error}})) << c.name;
    else
      EXPECT_TRUE(errors.empty()) << c.name;
  }

  const SoundFx many("MANY");
  EXPECT_EQ(many.variants(), 99u);
}

TEST_F(SoundFxTest, LoadPicksAVariantByTheSharedRandomSource) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no effect is made to pick for";
  install({{"PICK", "A1.WAV", 127, 0}, {"PICK_A1", "A2.WAV", 64, 1}, {"PICK_A2", "A3.WAV", 0, 0}},
          {{"A1.WAV", 100}, {"A2.WAV", 200}, {"A3.WAV", 300}});
  const SoundFx fx("PICK");
  ASSERT_EQ(fx.variants(), 3u);
  SoundOutput dev;

  std::srand(12345);
  std::vector<size_t> expected;
  for (int i = 0; i < 12; ++i) expected.push_back(size_t(std::rand()) % 3);
  std::srand(12345);
  for (size_t want : expected) {
    bool looped                   = !fx.variant(want).loop;
    const Vantor::SoundEffect eff = fx.load(dev, looped);
    ASSERT_FALSE(eff.isEmpty());
    EXPECT_FLOAT_EQ(eff.volume(), fx.variant(want).vol);
    EXPECT_EQ(looped, fx.variant(want).loop);
    EXPECT_EQ(eff.timeLength(), fx.variant(want).snd.timeLength());
    EXPECT_TRUE(eff.isFinished() || eff.currentTime() == 0);  // made, not started
  }

  // A silent effect gives an empty effect and leaves the flag alone.
  const SoundFx silent{Vantor::Sound()};
  EXPECT_TRUE(silent.isEmpty());
  for (bool before : {false, true}) {
    bool looped = before;
    EXPECT_TRUE(silent.load(dev, looped).isEmpty());
    EXPECT_EQ(looped, before);
  }
  // A clip without a definition: one variant at full gain, not looping.
  const SoundFx clip{Resources::loadSoundBuffer("A2.WAV")};
  EXPECT_EQ(variantsOf(clip), (std::vector<Variant>{{200, 1.0f, false}}));
}

}  // namespace
