#include "sound/soundoutput.h"

#include <game_kit/logcapture.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/sounddevice.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// A player without OpenAL32.dll plays silently, as on a machine without an output, and the log
// says which library is missing. The line comes with the process's first output that fails to
// open, so this runs on its own (under Wine, which has no OpenAL32.dll):
//   --gtest_filter=SoundOutputWithoutLibrary.*
TEST(SoundOutputWithoutLibrary, PlaysSilentlyAndNamesTheLibrary) {
  if (vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "this machine has an OpenAL32.dll";
  game_kit::LogCapture log;
  SoundOutput output;
  EXPECT_FALSE(output.isOpen());
  const std::vector<uint8_t> wav = VantorKit::pcm16Wave(1, 22050, std::vector<int16_t>(64, 1000));
  Vantor::MemReader reader(wav.data(), wav.size());
  const Vantor::Sound clip(reader);
  EXPECT_TRUE(output.load(clip).isEmpty());
  output.setGlobalVolume(0.5f);
  EXPECT_TRUE(log.has(Vantor::Log::Error,
                      "no sound output, playing without sound: OpenAL32.dll not found: No device"));
  EXPECT_TRUE(Vantor::SoundDevice::devices().empty());
}

}  // namespace
