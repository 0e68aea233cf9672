#include <Vantor/exceptions/errors.h>
#include <Vantor/sound/openal.h>
#include <vantor_kit/openallibrary.h>

#include <gtest/gtest.h>

#include <string>
#include <system_error>

using Vantor::Detail::OpenAl;

namespace {

// Without the player's OpenAL32.dll the sound layer fails the way it does on a machine without an
// output, so every caller's silent path takes over, and the message says which library is missing.
// The failure is remembered: the next device asks again and gets the same error, not a table half
// filled.
TEST(OpenAlWithoutLibrary, EveryCallIsTheNoDeviceErrorNamingTheLibrary) {
  if (vantor_kit::openAlLibraryPresent()) GTEST_SKIP() << "this machine has an OpenAL32.dll";
  for (const char* attempt : {"first", "second"}) {
    SCOPED_TRACE(attempt);
    try {
      OpenAl::get();
      ADD_FAILURE() << "a table without a library";
    } catch (const std::system_error& e) {
      EXPECT_EQ(e.code(), std::error_code(Vantor::SoundErrc::NoDevice));
      EXPECT_STREQ(e.code().category().name(), "Vantor.SoundDevice.Error");
      EXPECT_EQ(std::string(e.what()), "OpenAL32.dll not found: No device");
    }
  }
}

}  // namespace
