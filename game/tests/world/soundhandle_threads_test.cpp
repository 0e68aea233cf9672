#include <sound/worldsound.h>
#include <world/objects/npc.h>
#include <world/objects/sound.h>
#include <world/world.h>

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Also built into the ThreadSanitizer program: level objects on two threads make single-instance
// sounds of the same names in one world sound. A handle looks its name up under the world sound's
// lock and registers what it made under it; the effects here stand for clips the device made,
// which a world built in code has none of.
namespace {

void makeSounds(World& w, int rounds) {
  WorldSound& ws = w.sound();
  for (int i = 0; i < rounds; ++i) {
    const std::string name = "SFX_" + std::to_string(i % 4);
    Sound s(w, Sound::T_Regular, name, {float(i % 100), 0, 0}, 0, true);
    EXPECT_TRUE(s.isEmpty()) << "no game to load the definition from";
    auto made = std::make_shared<WorldSound::Effect>();
    std::lock_guard guard(ws.sync);
    ws.freeSlot[name] = made;
    ws.effect.push_back(made);
    ws.initSlot(*made);
  }
}

TEST(SoundHandleThreads, TwoThreadsMakeSoundsOfTheSameNames) {
  World w("SND.ZEN");
  w.sound().plPos = {0, 0, 0};
  std::thread other([&] { makeSounds(w, 1000); });
  makeSounds(w, 1000);
  other.join();

  WorldSound& ws = w.sound();
  EXPECT_EQ(ws.effect.size(), 2000u);
  EXPECT_EQ(ws.freeSlot.size(), 4u);
  // None of them plays: the next tick drops them all from the list.
  Npc player(w, size_t(-1), "");
  ws.tick(player);
  EXPECT_TRUE(ws.effect.empty());
}

}  // namespace
