// What the listener hears of characters and usable objects: the sounds of their animations, the
// ground under a character's feet and its voice, each played by the world's sound where it rises.
#include "../mesh/animfixtures.h"
#include "../shell/morrakfixture.h"

#include "graphics/mesh/animation.h"
#include "sound/worldsound.h"
#include "world/objects/interactive.h"
#include "world/objects/npc.h"
#include "world/world.h"

#include <game_kit/heardsounds.h>
#include <skarda/addon/npc.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using Heard = game_kit::HeardSounds::Heard;

// One recorder serves a whole test, while each row builds its own Stage and asks only for that
// world's sounds, so rows do not hear each other.
class ObjectSounds : public morrakfixture::MorrakFixture {
 protected:
  void SetUp() override {
    MorrakFixture::SetUp();
    // The recorder is installed on the object that make creates, so the order of these two calls
    // is fixed.
    make();
    heard.install(*morrak);
  }

  // A level whose listener stands at the origin, a character in it and a usable object.
  struct Stage {
    // Declared first because the character is constructed from it; members are built in this order
    // and destroyed in reverse, so the world outlives both.
    World w{"SND.ZEN"};
    Npc npc{w, size_t(-1), ""};
    Interactive mob;
    Stage() {
      w.sound().plPos = {0, 0, 0};
      // The character gets an empty script record by hand; the voice rows write their number into
      // it.
      npc.hnpc        = std::make_shared<skarda::INpc>();
      npc.setPosition({100, 0, 50});
      // The object is constructed without a world, so it is linked here for its sounds to have
      // somewhere to play.
      mob.world = &w;
      mob.setPosition({-300, 20, 0});
    }
  };

  game_kit::HeardSounds heard;
};

// The sound events of an animation step reach the character and the object it plays on.
TEST_F(ObjectSounds, SoundsOnCharacterAndUsableObject) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world plays no sound to hear";
  // Twenty frames at ten a second put a frame every 100 ms, so the events on frames 3 and 4 fall
  // at 300 and 400 ms.
  auto s = animfix::sequence(20, 10.f);
  s.data->sfx.push_back({3, "DOOR", 700, false});
  // This event becomes the footstep: the name is completed with the ground, and as this level has
  // none, STEP is heard as STEP_UNDEF.
  s.data->gfx.push_back({4, "STEP", 900, false});

  struct Row {
    const char* what;
    bool withNpc, withMob, inAir;
    // A function and not a list, because the expected places are read from a Stage that exists
    // only once the row runs.
    std::function<std::vector<Heard>(const Stage&)> expect;
  };
  const Row rows[] = {
      {"both: the character at its root height, its step at its feet and of the ground, the object at its place",
       true, true, false,
       [](const Stage& st) {
         return std::vector<Heard>{{"DOOR", st.npc.centerPosition(), 700},
                                   {"DOOR", st.mob.position(), 700},
                                   {"STEP_UNDEF", st.npc.position(), 900}};
       }},
      {"a character in the air makes no step", true, false, true,
       [](const Stage& st) { return std::vector<Heard>{{"DOOR", st.npc.centerPosition(), 700}}; }},
      {"the object alone never steps", false, true, false,
       [](const Stage& st) { return std::vector<Heard>{{"DOOR", st.mob.position(), 700}}; }},
      {"neither: silence", false, false, false, [](const Stage&) { return std::vector<Heard>{}; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Stage st;
    // Being in the air takes away only the step; the DOOR sound of the same animation is still
    // heard.
    if (r.inAir) st.npc.mvAlgo.setState(MoveAlgo::InAir);
    // The step runs from 200 to 600 ms of an animation begun at 0, which takes in both events
    // once.
    s.processSfx(200, 0, 600, r.withNpc ? &st.npc : nullptr, r.withMob ? &st.mob : nullptr);
    EXPECT_EQ(heard.playing(st.w.sound()), r.expect(st));
  }
}

TEST_F(ObjectSounds, WhatTheListenerHearsOfACharacter) {
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: the world plays no sound to hear";
  struct Row {
    const char* what;
    // The number fills the %d of the name, so 3 turns SVM_%d_AARGH into SVM_3_AARGH, and 0 means
    // that no cry is made at all.
    int32_t voice;
    std::function<void(Stage&)> act;
    std::function<std::vector<Heard>(const Stage&)> expect;
  };
  const std::vector<Row> rows = {
      {"a pain cry in the character's voice", 3, [](Stage& st) { st.npc.emitSoundSVM("SVM_%d_AARGH"); },
       [](const Stage& st) { return std::vector<Heard>{{"SVM_3_AARGH", st.npc.centerPosition(), 2500}}; }},
      {"a voice cries once while its cry lasts", 3,
       [](Stage& st) {
         st.npc.emitSoundSVM("SVM_%d_DEAD");
         // The first cry is still playing, so this one is dropped instead of being laid over it.
         st.npc.emitSoundSVM("SVM_%d_DEAD");
       },
       [](const Stage& st) { return std::vector<Heard>{{"SVM_3_DEAD", st.npc.centerPosition(), 2500}}; }},
      {"a character without voice is silent", 0, [](Stage& st) { st.npc.emitSoundSVM("SVM_%d_AARGH"); },
       [](const Stage&) { return std::vector<Heard>{}; }},
      {"the splash of a jump into water", 0,
       [](Stage& st) { st.npc.emitSoundEffect("CS_INTRO_WATERSPLASH.WAV", 2500, false); },
       [](const Stage& st) {
         return std::vector<Heard>{{"CS_INTRO_WATERSPLASH.WAV", st.npc.centerPosition(), 2500}};
       }},
      {"a sound beyond the listener's hearing is not made", 0,
       [](Stage& st) {
         // At 100000 from the listener, a sound that carries 800 is dropped when emitted, so
         // nothing is left to list.
         st.npc.setPosition({100000, 0, 0});
         st.npc.emitSoundGround("STEP", 800, false);
       },
       [](const Stage&) { return std::vector<Heard>{}; }},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.what);
    Stage st;
    // Set before the action runs, as the cry's name is built from it at that moment.
    st.npc.hnpc->voice = r.voice;
    r.act(st);
    EXPECT_EQ(heard.playing(st.w.sound()), r.expect(st));
  }
}

}  // namespace
