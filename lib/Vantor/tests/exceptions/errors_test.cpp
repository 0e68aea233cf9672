/*
 * Pins down the texts and identities of the engine's errors: the messages of its three error
 * categories, and the what() texts and base classes of its exceptions. Texts are compared
 * literally, so rewording a message fails here. The error enums convert to std::error_code, which
 * pairs a value with a category, and the tests check both halves.
 */
#include <Vantor/exceptions/errors.h>
#include <Vantor/exceptions/exception.h>

#include <gtest/gtest.h>

#include <string>

using namespace Vantor;

namespace {

// One row per category. outOfRange is a value the category does not know, so an enum that grows to
// include it needs a higher number here.
struct CategoryCase {
  const std::error_category& category;
  const char* name;
  int first;
  int outOfRange;
  const char* firstMessage;
};

TEST(ErrorCategories, NamesMessagesAndUnknownCodes) {
  const CategoryCase cases[] = {
      {SystemErrCategory::instance(), "Vantor.SystemApi.Error", 0, 5, "Unable to register window class"},
      {GraphicsErrCategory::instance(), "Vantor.AbstractGraphicsApi.Error", 0, 15, "No device"},
      {SoundErrCategory::instance(), "Vantor.SoundDevice.Error", 0, 2, "No device"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_STREQ(c.category.name(), c.name);
    EXPECT_EQ(c.category.message(c.first), c.firstMessage);
    EXPECT_EQ(c.category.message(c.outOfRange), "(unrecognized error)");
    EXPECT_EQ(c.category.message(-1), "(unrecognized error)");
  }
}

// The misspelt words are part of the expected texts and have to match the categories letter by
// letter.
TEST(ErrorCategories, KeepTheEnginesOwnSpelling) {
  EXPECT_EQ(GraphicsErrCategory::instance().message(int(GraphicsErrc::UnsupportedTextureFormat)),
            "Usage of texture format whitch is not supported by device");
  EXPECT_EQ(GraphicsErrCategory::instance().message(int(GraphicsErrc::UnsupportedExtension)),
            "Extension is not suported");
  EXPECT_EQ(GraphicsErrCategory::instance().message(int(GraphicsErrc::InvalidAccelerationStructure)),
            "Invalid acceleration structure");
  EXPECT_EQ(SoundErrCategory::instance().message(int(SoundErrc::InvalidChannelsCount)),
            "Sound channels count must be 1 or 2");
  EXPECT_EQ(SystemErrCategory::instance().message(int(SystemErrc::UnableToSaveAsset)), "Unable to save asset");
}

TEST(ErrorCategories, SystemErrorCarriesMessageAndCategory) {
  try {
    // The enum converts to an error_code by itself. No extra text is given, so what() is the bare
    // message.
    throw std::system_error(SystemErrc::UnableToOpenFile);
  } catch (const std::system_error& e) {
    EXPECT_STREQ(e.what(), "Unable to open file");
    EXPECT_STREQ(e.code().category().name(), "Vantor.SystemApi.Error");
    EXPECT_EQ(e.code(), SystemErrc::UnableToOpenFile);
  }
}

TEST(ErrorCategories, SameValueInOtherCategoryIsAnotherError) {
  std::error_code sound    = SoundErrc::NoDevice;
  std::error_code graphics = GraphicsErrc::NoDevice;
  EXPECT_EQ(sound.value(), graphics.value());
  EXPECT_EQ(sound.message(), graphics.message());
  // Value and message are the same for both, and only the category tells them apart.
  EXPECT_NE(sound, graphics);
  // Categories compare by address, so instance() has to return the same object each time.
  EXPECT_EQ(&SoundErrCategory::instance(), &SoundErrCategory::instance());
}

TEST(EngineExceptions, WhatTexts) {
  EXPECT_STREQ(DeviceLostException().what(), "device is lost");
  EXPECT_STREQ(DeviceLostException().log(), "");
  EXPECT_STREQ(DeviceLostException("gpu hang").what(), "gpu hang");
  DeviceLostException withLog("gpu hang", "fault at 0x1000");
  EXPECT_STREQ(withLog.log(), "fault at 0x1000");
  // A copy has to keep its text, since throwing an object by name copies it.
  DeviceLostException copy = withLog;
  EXPECT_STREQ(copy.what(), "gpu hang");
  EXPECT_STREQ(SwapchainSuboptimal().what(), "swapchain no longer matches the surface properties");
  EXPECT_STREQ(IncompleteFboException().what(), "inconsistent framebuffer dimensions");
  EXPECT_STREQ(ConcurentRecordingException().what(), "the command buffer is already in recording state");
  EXPECT_STREQ(BadTextureCastException("Cannot cast swapchain image to Texture2d").what(),
               "Cannot cast swapchain image to Texture2d");
}

// Throws a copy of e under its static type and tells which handler takes it. The system_error
// handler comes first because std::exception, its base, would catch it too.
template <class E>
bool caughtAsSystemError(const E& e) {
  try {
    throw e;
  } catch (const std::system_error&) {
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

TEST(EngineExceptions, CaughtByTheirBases) {
  try {
    throw BadTextureCastException("x");
  } catch (const std::bad_cast& e) {
    EXPECT_STREQ(e.what(), "x");
  }
  // False means caught as a std::exception that is no system_error, so handlers for error codes do
  // not take these.
  EXPECT_FALSE(caughtAsSystemError(DeviceLostException()));
  EXPECT_FALSE(caughtAsSystemError(SwapchainSuboptimal()));
  EXPECT_FALSE(caughtAsSystemError(IncompleteFboException()));
  EXPECT_FALSE(caughtAsSystemError(ConcurentRecordingException()));
}

}  // namespace
