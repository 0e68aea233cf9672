#include "soundalaccess.h"

#include <Vantor/exceptions/errors.h>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <cstring>
#include <string>
#include <system_error>
#include <thread>

using namespace Vantor;
using SoundTests::onContext;
namespace al  = SoundTests::al;
namespace alc = SoundTests::alc;

namespace {

void expectNoDevice(const std::function<void()>& fn) {
  try {
    fn();
    ADD_FAILURE() << "no error";
  } catch (const std::system_error& e) {
    EXPECT_EQ(e.code(), std::error_code(SoundErrc::NoDevice));
    EXPECT_STREQ(e.code().category().name(), "Vantor.SoundDevice.Error");
    EXPECT_STREQ(e.what(), "No device");
  }
}

}  // namespace

TEST(SoundDeviceSharing, OnePhysicalDeviceWhileAnyLives) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  {
    SoundDevice first;
    // The name of a later device is not looked at while one is open.
    SoundDevice second("no such output");
    EXPECT_NE(SoundDeviceAccess::context(first), SoundDeviceAccess::context(second));
    EXPECT_EQ(onContext(first, [] { return alc::getContextsDevice(alc::getThreadContext()); }),
              onContext(second, [] { return alc::getContextsDevice(alc::getThreadContext()); }));
  }
  // All gone: the next device opens anew, so now the bad name fails...
  expectNoDevice([] { SoundDevice bad("no such output"); });
  // ...and releasing what it took leaves the way open for a good one.
  { SoundDevice byListedName(SoundDevice::devices().at(0).name); }
  SoundDevice byDefault("");
}

TEST(SoundDeviceContext, SettingsPerDeviceAndNoCurrentContextLeft) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  SoundDevice a;
  SoundDevice b;
  // OpenAL is told to log errors only, unless the environment says otherwise.
  ASSERT_NE(std::getenv("ALSOFT_LOGLEVEL"), nullptr);
  onContext(a, [] {
    EXPECT_EQ(al::getInteger(AL_DISTANCE_MODEL), AL_LINEAR_DISTANCE);
    ALfloat meters = 0;
    al::getListenerf(0x20004, &meters);  // AL_METERS_PER_UNIT
    EXPECT_FLOAT_EQ(meters, 100.f);
    return 0;
  });

  // Each device set from its own thread at the same time: the calls land in the right context.
  std::thread ta([&] {
    for (int i = 0; i < 200; ++i) {
      a.setListenerPosition(Vec3(1, 2, 3));
      a.setListenerDirection(Vec3(0, 0, -1), Vec3(0, 1, 0));
      a.setGlobalVolume(0.25f);
    }
  });
  std::thread tb([&] {
    for (int i = 0; i < 200; ++i) {
      b.setListenerPosition(-4, -5, -6);
      b.setListenerDirection(1, 0, 0, 0, 0, 1);
      b.setGlobalVolume(0.75f);
    }
  });
  ta.join();
  tb.join();

  struct Expect {
    SoundDevice* dev;
    std::array<float, 3> position;
    std::array<float, 6> orientation;
    float gain;
  };
  const Expect expected[] = {{&a, {1, 2, 3}, {0, 0, -1, 0, 1, 0}, 0.25f},
                             {&b, {-4, -5, -6}, {1, 0, 0, 0, 0, 1}, 0.75f}};
  for (const auto& e : expected) {
    onContext(*e.dev, [&] {
      std::array<float, 3> p{};
      al::getListener3f(AL_POSITION, &p[0], &p[1], &p[2]);
      std::array<float, 6> o{};
      al::getListenerfv(AL_ORIENTATION, o.data());
      ALfloat gain = 0;
      al::getListenerf(AL_GAIN, &gain);
      EXPECT_EQ(p, e.position);
      EXPECT_EQ(o, e.orientation);
      EXPECT_FLOAT_EQ(gain, e.gain);
      return 0;
    });
  }
  EXPECT_EQ(alc::getThreadContext(), nullptr);
  EXPECT_EQ(alc::getCurrentContext(), nullptr);

  // A thread that has a context of its own gets it back, untouched, after a device's calls.
  alc::setThreadContext(static_cast<ALCcontext*>(SoundDeviceAccess::context(b)));
  a.setGlobalVolume(0.5f);
  EXPECT_EQ(alc::getThreadContext(), SoundDeviceAccess::context(b));
  ALfloat gainB = 0;
  al::getListenerf(AL_GAIN, &gainB);
  EXPECT_FLOAT_EQ(gainB, 0.75f);
  alc::setThreadContext(nullptr);
  EXPECT_FLOAT_EQ(onContext(a,
                            [] {
                              ALfloat g = 0;
                              al::getListenerf(AL_GAIN, &g);
                              return g;
                            }),
                  0.5f);

  a.suspend();
  a.process();
  EXPECT_EQ(alc::getCurrentContext(), nullptr);
}

TEST(SoundDeviceList, NamesInOpenAlOrder) {
  if (SoundTests::noOpenAl()) GTEST_SKIP() << SoundTests::kNoOpenAl;
  const auto listed = SoundDevice::devices();
  ASSERT_FALSE(listed.empty());
  EXPECT_STREQ(listed[0].name, "No Output");  // the null output's one device

  const std::string longName(300, 'x');
  std::string list =
      std::string("first") + '\0' + longName + '\0' + std::string(255, 'y') + '\0' + "last" + '\0';
  list += '\0';
  const auto parsed = SoundDeviceAccess::parse(list.c_str());
  ASSERT_EQ(parsed.size(), 4u);
  EXPECT_STREQ(parsed[0].name, "first");
  EXPECT_EQ(std::string(parsed[1].name), std::string(255, 'x'));  // cut to fit with its NUL
  EXPECT_EQ(std::string(parsed[2].name), std::string(255, 'y'));
  EXPECT_STREQ(parsed[3].name, "last");
  EXPECT_TRUE(SoundDeviceAccess::parse(nullptr).empty());
  EXPECT_TRUE(SoundDeviceAccess::parse("\0").empty());
}
