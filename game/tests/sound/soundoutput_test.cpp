#include "sound/soundoutput.h"

#include <game_kit/logcapture.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/soundproducer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace {

// The test runs on OpenAL Soft's silent driver, which has one output: any other name finds none.
constexpr const char* kNoOutput = "no such output";
const std::string kMissing      = "no sound output, playing without sound: No device";

class Tone final : public Vantor::SoundProducer {
 public:
  explicit Tone(bool& destroyed) : Vantor::SoundProducer(22050, 1), destroyed(destroyed) {}
  ~Tone() override { destroyed = true; }
  void renderSound(int16_t* out, size_t count) override { std::fill(out, out + count, int16_t(1000)); }

 private:
  bool& destroyed;
};

size_t missingLines(const game_kit::LogCapture& log) {
  const auto lines = log.lines();
  return size_t(
      std::count(lines.begin(), lines.end(), game_kit::LogCapture::Line{Vantor::Log::Error, kMissing}));
}

// Without an output every screen that asks for sound gets a silent one, and the log says why once
// until an output opens again.
TEST(SoundOutput, MissingOutputPlaysSilentlyAndSaysWhyOnce) {
  // Without the library no output opens at all (SoundOutputWithoutLibrary covers that machine).
  if (!vantor_kit::openAlLibraryPresent())
    GTEST_SKIP() << "no OpenAL32.dll here: no output opens to go missing";
  const std::vector<uint8_t> wav = VantorKit::pcm16Wave(1, 22050, std::vector<int16_t>(64, 1000));
  Vantor::MemReader reader(wav.data(), wav.size());
  const Vantor::Sound clip(reader);
  {
    SoundOutput open;
    ASSERT_TRUE(open.isOpen());
    EXPECT_FALSE(open.load(clip).isEmpty());
  }

  game_kit::LogCapture log;
  {
    SoundOutput game(kNoOutput), menu(kNoOutput);
    EXPECT_FALSE(game.isOpen());
    EXPECT_EQ(game.device(), nullptr);
    EXPECT_TRUE(game.load(clip).isEmpty());
    bool destroyed                              = false;
    std::unique_ptr<Vantor::SoundProducer> tone = std::make_unique<Tone>(destroyed);
    EXPECT_TRUE(menu.load(std::move(tone)).isEmpty());
    EXPECT_NE(tone, nullptr) << "no stream took the producer";
    EXPECT_FALSE(destroyed);
    game.setGlobalVolume(0.5f);
    game.setListenerPosition({1, 2, 3});
    game.setListenerDirection({0, 0, 1}, {0, 1, 0});
  }
  EXPECT_EQ(missingLines(log), 1u);

  {
    SoundOutput back;
    ASSERT_TRUE(back.isOpen());
  }
  SoundOutput again(kNoOutput);
  EXPECT_FALSE(again.isOpen());
  EXPECT_EQ(missingLines(log), 2u) << "an output that went missing again is reported again";
}

}  // namespace
