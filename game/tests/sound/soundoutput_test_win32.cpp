#include "sound/soundoutput.h"

#include <game_kit/childprocess.h>
#include <game_kit/logcapture.h>
#include <vantor_kit/openallibrary.h>
#include <vantor_kit/soundwavewriter.h>

#include <Vantor/io/memreader.h>
#include <Vantor/sound/sound.h>
#include <Vantor/sound/sounddevice.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr const char* kOwnProcess = "BRISVELDAN_SOUND_WITHOUT_LIBRARY";

// Runs only in the process the test below starts: the line comes with the process's first output
// that fails to open, which any earlier test of a shared process may have been.
TEST(SoundOutputWithoutLibrary, ChildPlaysSilentlyAndNamesTheLibrary) {
  if (std::getenv(kOwnProcess) == nullptr) GTEST_SKIP() << "runs in its own process";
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

// A player without OpenAL32.dll plays silently, as on a machine without an output, and the log
// says which library is missing (under Wine, which has no OpenAL32.dll).
TEST(SoundOutputWithoutLibrary, PlaysSilentlyAndNamesTheLibrary) {
  if (std::getenv(kOwnProcess) != nullptr) GTEST_SKIP();
  if (vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "this machine has an OpenAL32.dll";
  const game_kit::ChildResult r =
      game_kit::runProgram(game_kit::thisProgram(),
                           {"--gtest_filter=SoundOutputWithoutLibrary.ChildPlaysSilentlyAndNamesTheLibrary"},
                           std::filesystem::current_path(), {{kOwnProcess, "1"}});
  EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("[  PASSED  ] 1 test"), std::string::npos) << r.out;
}

}  // namespace
